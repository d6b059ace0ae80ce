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

// The servers muted, kept in the settings under "mutes" so that they last across
// restarts: one string each, "<end> <hub> <server>", the end in seconds since the epoch
// or "fine". An address holds no space, so the server is the rest, whatever its name.
class MuteList {
public:
    explicit MuteList(SettingsStore& settings);

    // The mutes as the settings hold them now (another copy of the program changed them).
    void reload();

    // The end of a mute chosen at `now`: an hour or four from now, the next 08:00 of the
    // local time, or none.
    static std::optional<Clock::TimePoint> endOf(MuteFor choice, Clock::TimePoint now);
    // Whether that 08:00 is today's: chosen before it, "until tomorrow morning" ends this
    // very morning.
    static bool morningIsToday(Clock::TimePoint now);

    // What a change made of the list: nothing, a change the settings kept, or one they
    // did not (it holds until the program ends).
    enum class Outcome { unchanged, saved, unsaved };
    // Mutes the server, or changes how long it stays muted: never unchanged.
    Outcome add(Mute mute);
    // Unmutes it; unchanged when it was not muted.
    Outcome remove(const std::string& hub, const std::string& server);
    // Every mute of the hub goes, as the hub does.
    void removeHub(const std::string& hub);

    const Mute* find(const std::string& hub, std::string_view server) const;
    bool muted(const std::string& hub, std::string_view server) const {
        return find(hub, server) != nullptr;
    }
    // The mutes of one hub, in the order they were made.
    std::vector<Mute> of(const std::string& hub) const;
    const std::vector<Mute>& all() const noexcept { return mutes_; }

    // Those whose time is up at `now` and that are `ready` to end, taken out of the list.
    std::vector<Mute> takeEnded(Clock::TimePoint now,
                                const std::function<bool(const Mute&)>& ready);
    // The earliest end after `now`.
    std::optional<Clock::TimePoint> nextEnd(Clock::TimePoint now) const;
    // After a read of the hub at `now`: a server gone from its fleet in every read for
    // `goneFor` takes its mute with it (a hub that restarts may list no servers for a
    // while), and one muted until fine that has no problems left is unmuted.
    void settle(const std::string& hub, const Fleet& fleet, Clock::TimePoint now);
    static constexpr std::chrono::minutes goneFor{10};

    static std::string encode(const Mute& mute);
    static std::optional<Mute> decode(std::string_view stored);

private:
    bool save();

    SettingsStore& settings_;
    std::vector<Mute> mutes_;
    // Since when each muted server has been missing from its hub's reads, by hub and
    // server.
    std::map<std::pair<std::string, std::string>, Clock::TimePoint> missingSince_;
};

} // namespace morrowlamp
