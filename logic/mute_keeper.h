#pragma once

#include "core/model/fleet.h"
#include "core/text/l10n.h"
#include "logic/hubs.h"
#include "logic/mute_list.h"
#include "services/clock.h"
#include "services/notifier.h"
#include "services/timers.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morrowlamp {

// The muted servers as the application keeps them: muted and unmuted at the user's word,
// ended on time or by a read of their hub, and said once when one ends while its
// server still needs attention.
class MuteKeeper : public QObject {
    Q_OBJECT

public:
    struct Needs {
        Timers& timers;
        const Clock& clock;
        const L10n& text;
        // The paired hubs: each keeps its own mutes, and what it last read.
        Hubs& hubs;
        // A mute that ran out while its server still needs attention, to tell of.
        std::function<void(WatchedHub& hub, Notification notice)> tell;
        std::function<void()> redraw;
    };

    // The key of a notification's "Mute for 1 hour" button.
    static constexpr std::string_view muteAction = "mute-hour";

    explicit MuteKeeper(Needs needs, QObject* parent = nullptr);

    // Waits for the first mute to end.
    void start() { schedule(); }
    void mute(const std::string& hub, const std::string& server, MuteFor choice);
    void unmute(const std::string& hub, const std::string& server);
    // A read of the hub: its servers gone, or fine again, end their mutes, and mutes
    // that ran out meanwhile end.
    void read(const std::string& hub, const Fleet& fleet);
    // The mutes as the settings hold them now: another copy of the program changed them,
    // or a hub went.
    void reload();

    // The "Mute for 1 hour" button, for a notification about one server.
    Notification::Action button() const;
    // The hub's mutes; none for a hub not paired.
    const MuteList* of(const std::string& hub) const;
    // The server's mute on the hub, if it is muted.
    const Mute* find(const std::string& hub, std::string_view server) const;
    bool muted(const std::string& hub, std::string_view server) const {
        return find(hub, server) != nullptr;
    }

private:
    // Mutes whose time is up end: those of a server that still needs attention say so.
    // A mute of a hub not read yet waits for its read.
    void end();
    void schedule();

    Needs needs_;
    std::shared_ptr<TimerHandle> timer_; // at the next mute's end
};

} // namespace morrowlamp
