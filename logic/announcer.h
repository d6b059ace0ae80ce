#pragma once

#include "core/model/change_list.h"
#include "core/text/l10n.h"
#include "logic/announcements.h"
#include "logic/change_hold.h"
#include "logic/flapping.h"
#include "logic/mute_keeper.h"
#include "logic/notification_budget.h"
#include "logic/notification_kind.h"
#include "logic/notify_choices.h"
#include "logic/recent_changes.h"
#include "services/clock.h"
#include "services/notifier.h"
#include "services/settings_store.h"

#include <cstddef>
#include <optional>
#include <string>

namespace morrowlamp {

// What the user is told of the hubs' changes: each change kept among its hub's recent
// changes, the kinds the user wants, the mutes, the summary rule, each hub's budget,
// the hub's name before the title when several hubs are paired, and its address in the
// payload for the click. It decides nothing about the hubs themselves; the caller says
// how the hub is named.
class Announcer {
public:
    struct Needs {
        SettingsStore& settings;
        Notifier& notifier;
        // Whether the notification service can place the program: nothing goes to it
        // otherwise.
        bool identified = false;
        const Clock& clock;
        const L10n& text;
        MuteKeeper& mutes;
        NotifyChoices& choices;
        // The paired hubs: how each is named, and which is first.
        const Hubs& hubs;
    };

    // The hub a batch came from: its address (none for a pairing not kept yet), its
    // name before each title when several hubs are paired, its budget, its snapshot
    // after the read that found the changes, whether it is the hub paired first, and
    // what it knows of its servers that keep changing and of its changes held.
    struct From {
        std::optional<std::string> hub;
        std::optional<std::string> named;
        NotificationBudget& budget;
        const Fleet* fleet = nullptr;
        bool first = true;
        Flapping* flapping = nullptr;
        ChangeHold* held = nullptr;
        // Its last changes, which every change joins.
        RecentChanges* recent = nullptr;
    };

    explicit Announcer(Needs needs);

    // The hub as its notifications come from it: named when several hubs are paired,
    // with its budget, snapshot, servers that keep changing and changes held.
    From from(WatchedHub& hub) const;

    // What the user wants told of the hub.
    NotifyChoices::Choices choicesOf(const From& from) const;

    // Of `from`'s changes (`afterAbsence`: found at once by the first read after a wake
    // or an absence, and summed up from two on). Each hub within its budget: beyond, its
    // changes fold into one summary, posted when the budget allows (`folded`).
    void notify(const From& from, const ChangeList& changes, bool afterAbsence = false);
    void folded(const From& from, std::size_t changes);
    // Of `from`'s changes that were held and lasted (ChangeHold).
    void lasted(const From& from, std::vector<Change> changes);
    // One notification of the program's own.
    void post(const Notification& notification) const;
    // The notification service went, or came back with `dropped` notifications lost
    // meanwhile: then one notification counts what could not be shown.
    void availability(bool shown, std::size_t dropped);
    // Whether notifications can be shown, as far as is known.
    bool shows() const noexcept { return shows_; }
    // One of `from`'s notifications: with its hub in the payload, with its mute button
    // when it is about a server, named after its hub when several are paired, and
    // spent from its budget.
    void postFrom(const From& from, Notification notification);

private:
    // The kinds wanted from the hub, asked once.
    static WantedKind wantedBy(NotifyChoices::Choices choices);
    // How many changes the notifications `told` stand for, counted only when they
    // cannot all go one by one.
    std::size_t countOf(const From& from, const std::vector<Notification>& told,
                        const std::function<std::size_t()>& count) const;
    // Posts them within the hub's budget, or counts them when none can be shown.
    void deliver(const From& from, std::vector<Notification> told, std::size_t changes);

    Needs needs_;
    bool shows_ = true;
    std::size_t missed_ = 0; // changes not told while no notification service answered
};

} // namespace morrowlamp
