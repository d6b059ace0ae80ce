#pragma once

#include "services/clock.h"
#include "services/settings_store.h"
#include "services/timers.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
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

// One hub's last changes (its last 20), newest first, so that a notification missed is
// not a change lost; each hub keeps its own, so a hub that churns cannot push a quiet
// one's out. Every hub's are in the settings under "recent", four strings each (the
// time in seconds since the epoch, the hub, the server and the title), newest first,
// as a version that knows one hub reads them: each hub writes its own there and leaves
// the others'. So they outlast a restart, or a kill: writes wait a second, so that a
// busy fleet writes the file once for many reads, and no longer, so that what the
// menu showed is what the file keeps.
class RecentChanges {
public:
    static constexpr std::size_t kept = 20;
    // A server's name longer than this is not kept: its row opens the hub's page, and a
    // hub of endless names cannot grow the settings file.
    static constexpr std::size_t longestServer = 1024;
    static constexpr std::chrono::seconds saveDelay{1};

    // `hub`: the paired hub's address; none for a pairing yet to come, which keeps
    // nothing.
    RecentChanges(SettingsStore& settings, Timers& timers, std::optional<std::string> hub);
    ~RecentChanges();
    RecentChanges(const RecentChanges&) = delete;
    RecentChanges& operator=(const RecentChanges&) = delete;

    // The hub is now paired at `hub`: that address's changes are read, in place of any
    // of another.
    void belongTo(std::string hub);
    const std::optional<std::string>& hub() const noexcept { return hub_; }

    // `changes` in the order they happened: the last becomes the newest.
    void add(std::vector<RecentChange> changes);
    // Every change goes, as the hub does.
    void clear();
    // What waits to be written is not: another copy of the program forgot the hub.
    void drop();
    const std::deque<RecentChange>& all() const noexcept { return changes_; }

    // Writes now what waits to be written, if anything does.
    void flush();

    // The changes of several hubs as one list, newest first.
    static std::vector<RecentChange> merged(const std::vector<const RecentChanges*>& hubs);

private:
    void reload();
    // The newest `kept`, the rest dropped.
    void trim();
    void saveLater();
    void save();

    SettingsStore& settings_;
    Timers& timers_;
    std::optional<std::string> hub_;
    std::deque<RecentChange> changes_;
    std::shared_ptr<TimerHandle> saving_;
};

} // namespace morrowlamp
