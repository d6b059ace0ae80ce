#pragma once

#include "core/text/l10n.h"
#include "logic/announcer.h"
#include "logic/hubs.h"
#include "logic/mute_keeper.h"
#include "logic/notification_target.h"
#include "logic/notify_choices.h"
#include "logic/recent_changes.h"
#include "logic/status_menu.h"
#include "logic/update_checker.h"
#include "services/app_services.h"
#include "services/menu_entry.h"
#include "services/status_view.h"

#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {

// What the status item shows, and what its menu does: the eye's look and the menu's
// state from the hubs, their mutes and recent changes, the update and the settings, in
// one model (`state`) that every view of it reads; and each command of the menu, sent
// to its owner. It owns the choice of browser and opens the pages.
class StatusPresenter : public QObject, public MenuCommands {
    Q_OBJECT

public:
    struct Needs {
        const AppServices& services;
        const L10n& text;
        Hubs& hubs;
        MuteKeeper& mutes;
        Announcer& announcer;
        NotifyChoices& choices;
        UpdateChecker& updates;
        // What the application does itself: the pairing window, and quitting.
        std::function<void()> showPair;
        // The pairing window, for the hub again.
        std::function<void(const std::string& hub, const std::string& activationToken)> openPairing;
        std::function<void()> quit;
    };

    explicit StatusPresenter(Needs needs, QObject* parent = nullptr);

    // From now on the eye and the menu show on `view`.
    void show(StatusView& view);
    // The status window, in front: at a launch of the running program, and wherever no
    // panel shows the eye once a hub is paired.
    void present(const std::string& activationToken);
    // A pairing holds: where no panel shows the eye, the window shows what it reads.
    void paired();
    // The eye, redrawn (and with it the menu, which the view asks for).
    void draw();
    // Each hub as the menu and the eye show it.
    std::vector<HubSection> sections() const;
    // Everything the menu says.
    MenuState state() const;
    std::vector<MenuEntry> menu();
    // A click on a notification, or on its "Mute for 1 hour" button: what its target
    // names, opened with the token the notification service gave.
    void clicked(const NotificationTarget& target, const std::string& action,
                 const std::string& activationToken);
    // Settings that could not be read at start are said once: in a notification, and on
    // standard error for a terminal.
    void tellUnreadSettings();

    // Pages and browsers. Without a token of its own, a page takes the one the panel gave
    // for the click that asked for it.
    void open(const std::string& url, const std::string& activationToken = {});
    // A server's page, or the hub's own for none, on `hub` or else the first paired hub;
    // needs the address only.
    std::optional<std::string> pageOf(const std::optional<std::string>& server,
                                      const std::optional<std::string>& hub = std::nullopt) const;
    // The token that brings up what the user asked for: the one given, else the panel's.
    std::string tokenFor(const std::string& given) const;

    // The menu's commands.
    void openUpdate() override { needs_.updates.openUpdate(); }
    void openServer(const std::string& hub, const std::string& server) override;
    void openHub(const std::string& hub) override;
    void checkNow() override;
    void checkHub(const std::string& hub) override;
    void unlock() override { needs_.hubs.unlock(); }
    void chooseBrowser(const std::optional<std::string>& id) override;
    void setNotify(const std::string& hub, const std::string& key, bool wanted) override;
    void setHold(const std::string& hub, std::chrono::seconds hold) override;
    void toggleLogin() override;
    void showPair() override { needs_.showPair(); }
    void forget(const std::string& hub) override;
    void mute(const std::string& hub, const std::string& server, MuteFor choice) override {
        needs_.mutes.mute(hub, server, choice);
    }
    void unmute(const std::string& hub, const std::string& server) override {
        needs_.mutes.unmute(hub, server);
    }
    void about() override;
    void checkUpdatesNow() override { needs_.updates.check(false); }
    void quit() override { needs_.quit(); }

private:
    // No panel showed the eye within its grace: the user is told once (until a panel
    // shows it again), and the window shows what the menu would.
    void unseen();
    // A panel shows the eye.
    void seen();
    // Where no panel shows the eye, a hub's trouble goes to a notification as it starts:
    // once each time, naming the hub and what to do.
    void tellTrouble(const std::vector<HubSection>& sections);

    Needs needs_;
    StatusView* view_ = nullptr;
    bool unseen_ = false;
    std::map<std::string, std::string> troubles_; // each hub's, by address, as last drawn
    bool loginUnsaved_ = false;                   // the last change of "Open at login" did not land
};

} // namespace morrowlamp
