#pragma once

#include "services/clock.h"
#include "services/settings_store.h"
#include "services/timers.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace morrowlamp {

// One change the user was told of, or would have been had its kind been on or its
// server not muted.
struct RecentChange {
    Clock::TimePoint when;
    std::string hub;    // the paired hub's address
    std::string server; // what a click opens
    std::string title;  // as its notification said it

    bool operator==(const RecentChange&) const = default;
};

// The last changes of each hub (its last 20), newest first, so that a notification
// missed is not a change lost, and a hub that churns cannot push a quiet one's out.
// They are kept in the settings under "recent", four strings each (the time in seconds
// since the epoch, the hub, the server and the title), so that they outlast a restart,
// or a kill: writes wait a second, so that a busy fleet writes the file once for many
// reads, and no longer, so that what the menu showed is what the file keeps.
class RecentChanges {
public:
    static constexpr std::size_t kept = 20;
    // A server's name longer than this is not kept: its row opens the hub's page, and a
    // hub of endless names cannot grow the settings file.
    static constexpr std::size_t longestServer = 1024;
    static constexpr std::chrono::seconds saveDelay{1};

    RecentChanges(SettingsStore& settings, Timers& timers);
    ~RecentChanges();
    RecentChanges(const RecentChanges&) = delete;
    RecentChanges& operator=(const RecentChanges&) = delete;

    // `changes` in the order they happened: the last becomes the newest.
    void add(std::vector<RecentChange> changes);
    // Those of a hub forgotten go with it.
    void removeHub(const std::string& hub);
    const std::deque<RecentChange>& all() const noexcept { return changes_; }

    // Writes now what waits to be written, if anything does.
    void flush();

private:
    // Each hub's newest `kept`, the rest dropped.
    void trim();
    void saveLater();
    void save();

    SettingsStore& settings_;
    Timers& timers_;
    std::deque<RecentChange> changes_;
    std::shared_ptr<TimerHandle> saving_;
};

} // namespace morrowlamp
