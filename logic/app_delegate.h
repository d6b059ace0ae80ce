#pragma once

#include "core/hub/hub_client.h"
#include "core/model/change.h"
#include "core/model/fleet.h"
#include "core/text/l10n.h"
#include "core/updates/latest.h"
#include "logic/announcer.h"
#include "logic/fleet_watch.h"
#include "logic/hubs.h"
#include "logic/long_poll.h"
#include "logic/mute_keeper.h"
#include "logic/notification_kind.h"
#include "logic/pairing.h"
#include "logic/pairing_flow.h"
#include "logic/recent_changes.h"
#include "logic/status_menu.h"
#include "logic/status_presenter.h"
#include "logic/update_checker.h"
#include "logic/watched_hub.h"
#include "services/app_services.h"
#include "services/dialogs.h"
#include "services/menu_entry.h"
#include "services/status_view.h"

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {

// The application: it wires the paired hubs (each with its pairing and its watch), the
// update checker, the status item (through its presenter, which answers the menu) and the
// notifications together. Every operation runs on the event loop's thread. Timers, the
// wake signal and network answers reach it through callbacks that hold it weakly (a
// QPointer), so that none outlives it.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(AppServices services, QObject* parent = nullptr);

    // Start-up, in order: the icon, the notification clicks, the wake signal, the
    // 30-second read timer, pairing or watching, the quiet update check, the update timer.
    void launch();
    // The program was started again, or first started, with `--hub` or without (see
    // PairingFlow::activate). Before launch, it waits for launch.
    // `activationToken`: what the desktop gave that start for bringing a window to the
    // front.
    void activate(const std::optional<std::string>& hub, const std::string& activationToken = {});

    // The 30-second read, of every hub.
    void read();
    // Another copy of the program (another session of the user) saved the settings: the
    // hubs it paired or forgot, and its mutes, are taken over.
    void settingsChanged();

    // Notifications: of `from`'s changes, named after it when several hubs are paired.
    // `afterAbsence`: found at once by the first read after a wake or an absence, and
    // summed up from two on. Each hub within its budget: beyond, its changes fold into
    // one summary, posted when the budget allows.
    void notify(WatchedHub& from, const ChangeList& changes, bool afterAbsence = false);
    // A click on any notification: its server's page, the download, or the hub's own page;
    // or on its "Mute for 1 hour" button.
    void notificationClicked(const std::map<std::string, std::string>& payload,
                             const std::string& action = "default",
                             const std::string& activationToken = {});

    // The muted servers, each hub's.
    const MuteKeeper& mutes() const noexcept { return mutes_; }
    // The eye and the menu, and the menu's commands.
    StatusPresenter& status() noexcept { return presenter_; }
    void quit();

    // The pairing window, and what follows a pairing.
    PairingFlow& pairing() noexcept { return pairing_; }
    UpdateChecker& updates() noexcept { return updates_; }

    // The hubs in pairing order; with none paired, one not paired yet.
    const std::vector<std::unique_ptr<WatchedHub>>& hubs() const noexcept { return hubs_.all(); }
    // The paired hub at `address`, if any.
    WatchedHub* hubAt(const std::string& address) const { return hubs_.at(address); }

    static constexpr std::chrono::seconds readInterval{30};

private:
    AppServices services_;
    // The pairing window belongs to the dialogs, which keep the newest one; nothing
    // here needs more than to open it.
    const L10n text_;
    SettingsStore& settings_;
    std::shared_ptr<TimerHandle> timer_;
    // The launch guard: what comes before launch waits for it.
    bool launched_ = false;
    // A --hub given before launch, taken once the pairing's state is known, and the
    // token that came with it.
    std::optional<std::string> offeredHub_;
    std::string offeredToken_;
    UpdateChecker updates_;
    MuteKeeper mutes_;
    NotifyChoices choices_;
    Announcer announcer_;
    Hubs hubs_;
    StatusPresenter presenter_;
    PairingFlow pairing_;
};

} // namespace morrowlamp
