#pragma once

#include "core/model/fleet.h"
#include "services/clock.h"
#include "services/settings_store.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morrowlamp {

// A server the user asked to be left out for a while: no notifications of it, and
// neither the eye nor the counts take it in.
struct Mute {
    std::string hub;    // the paired hub's address
    std::string server; // its name on that hub
    // When it ends by itself; none: once the server has no problems left.
    std::optional<Clock::TimePoint> until;

    bool operator==(const Mute&) const = default;
};

// How long a mute the user chose lasts.
enum class MuteFor { oneHour, fourHours, tomorrowMorning, untilFine };

// One hub's muted servers, kept in the settings under "mutes" so that they last across
// restarts: one string each, "<end> <hub> <server>", the end in seconds since the epoch
// or "fine". An address holds no space, so the server is the rest, whatever its name.
// Every hub's are in that one list, as a version that knows one hub reads it: each
// hub's list writes its own entries there, where they stood, and leaves the others'.
class MuteList {
public:
    // `hub`: the paired hub's address; none for a pairing yet to come, which mutes
    // nothing.
    MuteList(SettingsStore& settings, std::optional<std::string> hub);
    MuteList(const MuteList&) = delete;
    MuteList& operator=(const MuteList&) = delete;

    // The hub's mutes as the settings hold them now (another copy of the program
    // changed them).
    void reload();
    // The hub is now paired at `hub`: the mutes of that address are read, in place of
    // any of another.
    void belongTo(std::string hub);
    const std::optional<std::string>& hub() const noexcept { return hub_; }

    // The end of a mute chosen at `now`: an hour or four from now, the next 08:00 of the
    // local time, or none.
    static std::optional<Clock::TimePoint> endOf(MuteFor choice, Clock::TimePoint now);
    // Whether that 08:00 is today's: chosen before it, "until tomorrow morning" ends this
    // very morning.
    static bool morningIsToday(Clock::TimePoint now);

    // What a change made of the list: nothing, a change the settings kept, or one they
    // did not (it holds until the program ends).
    enum class Outcome { unchanged, saved, unsaved };
    // Mutes the server until `until` (none: until it is fine), or changes how long it
    // stays muted; unchanged only without a hub.
    Outcome add(std::string server, std::optional<Clock::TimePoint> until);
    // Unmutes it; unchanged when it was not muted.
    Outcome remove(std::string_view server);
    // Every mute goes, as the hub does.
    Outcome clear();

    const Mute* find(std::string_view server) const;
    bool muted(std::string_view server) const { return find(server) != nullptr; }
    // In the order they were made.
    const std::vector<Mute>& all() const noexcept { return mutes_; }

    // Those whose time is up at `now`, taken out of the list.
    std::vector<Mute> takeEnded(Clock::TimePoint now);
    // The earliest end after `now`.
    std::optional<Clock::TimePoint> nextEnd(Clock::TimePoint now) const;
    // After a read of the hub at `now`: a server gone from its fleet in every read for
    // `goneFor` takes its mute with it (a hub that restarts may list no servers for a
    // while), and one muted until fine that has no problems left is unmuted.
    void settle(const Fleet& fleet, Clock::TimePoint now);
    static constexpr std::chrono::minutes goneFor{10};

    static std::string encode(const Mute& mute);
    static std::optional<Mute> decode(std::string_view stored);

private:
    Outcome save();

    SettingsStore& settings_;
    std::optional<std::string> hub_;
    std::vector<Mute> mutes_;
    // Since when each muted server has been missing from the hub's reads.
    std::map<std::string, Clock::TimePoint, std::less<>> missingSince_;
};

} // namespace morrowlamp
