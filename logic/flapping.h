#pragma once

#include "services/clock.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace morrowlamp {

// Which of one hub's servers keep changing: one whose state changed `changesToFlap`
// times within `window` flaps, is told of once as flapping, and then not again until it
// has held still for `stillFor`. Each hub has its own; the caller gives the time of each
// change, so this decides and does nothing.
class Flapping {
public:
    static constexpr std::size_t changesToFlap = 5;
    static constexpr std::chrono::minutes window{10};
    static constexpr std::chrono::minutes stillFor{10};

    enum class Verdict {
        tell,   // an ordinary change: told as the user chose
        starts, // the change that makes the server flap: told of once, as flapping
        quiet,  // the server flaps: not told
    };

    // The server's state changed at `now` (its changes of one read count as one).
    Verdict changed(std::string_view server, Clock::TimePoint now);
    // Whether the server flaps at `now`.
    bool flaps(std::string_view server, Clock::TimePoint now) const;
    // Its changes within the window before its last.
    std::size_t changes(std::string_view server) const;
    // Every server that flaps at `now`.
    std::vector<std::string> flapping(Clock::TimePoint now) const;
    // The server left the fleet, or its hub was forgotten.
    void forget(std::string_view server);

private:
    struct Server {
        std::deque<Clock::TimePoint> changes; // within the window, oldest first
        bool flapping = false;
    };
    // Servers that have been still long enough are forgotten, so that a large fleet
    // whose servers each change now and then holds no record of them all.
    void prune(Clock::TimePoint now);

    std::map<std::string, Server, std::less<>> servers_;
    std::size_t pruneAt_ = 64;
};

} // namespace morrowlamp
