#pragma once

#include "core/model/fleet.h"
#include "core/text/l10n.h"
#include "core/updates/latest.h"
#include "logic/hub_section.h"
#include "logic/keyring_trouble.h"
#include "logic/mute_list.h"
#include "logic/notification_kind.h"
#include "services/browsers.h"
#include "services/menu_entry.h"
#include "services/settings_store.h"
#include "services/status_view.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {

// What the status menu's entries do. The application carries them out; the menu's
// entries reach it through a target that gives none once it is gone.
class MenuCommands {
public:
    virtual ~MenuCommands() = default;
    virtual void openUpdate() = 0;
    // `hub`: the paired hub's address the entry belongs to.
    virtual void openServer(const std::string& hub, const std::string& server) = 0;
    virtual void openHub(const std::string& hub) = 0;
    // Every hub, or the one.
    virtual void checkNow() = 0;
    virtual void checkHub(const std::string& hub) = 0;
    // Asks the secret store to unlock (it prompts the user).
    virtual void unlock() = 0;
    virtual void chooseBrowser(const std::optional<std::string>& id) = 0;
    // `key`: the kind's settings key; for the hub alone.
    virtual void setNotify(const std::string& hub, const std::string& key, bool wanted) = 0;
    virtual void setHold(const std::string& hub, std::chrono::seconds hold) = 0;
    virtual void toggleLogin() = 0;
    virtual void showPair() = 0;
    virtual void forget(const std::string& hub) = 0;
    virtual void mute(const std::string& hub, const std::string& server, MuteFor choice) = 0;
    virtual void unmute(const std::string& hub, const std::string& server) = 0;
    virtual void about() = 0;
    virtual void checkUpdatesNow() = 0;
    virtual void quit() = 0;
};

// The application's state as the status menu shows it.
struct MenuState {
    // The hubs in pairing order; with none paired, one not paired yet.
    std::vector<HubSection> hubs;
    // The settings file, when it is there but cannot be read: nothing is saved meanwhile.
    std::optional<std::string> settingsUnreadable;
    // Why the last save of the settings failed, until one lands: what was changed since
    // lasts only until the program quits.
    std::optional<SettingsStore::SaveTrouble> saveTrouble;
    // The last change of "Open at login" could not be written.
    bool loginUnsaved = false;
    // No notification service answers.
    bool notificationsUnshown = false;
    std::optional<Latest> update;
    std::optional<std::string> browser; // the chosen browser's id
    std::vector<BrowserEntry> browsers;
    bool openAtLogin = false;
    // When "until tomorrow morning" would end this very morning (it is chosen before
    // then): that time as shown, and the choice says it.
    std::optional<std::string> morningToday;
    // The recent changes, newest first: each with its title as shown ("14:02 · db1 is
    // down") and what a click opens.
    struct Recent {
        std::string title;
        std::string hub;
        std::string server;
    };
    std::vector<Recent> recent;
};

// Lines of problems the menu shows; the rest are counted in an entry that opens the hub.
inline constexpr std::size_t shownLines = 12;

// The status menu, built afresh from the state each time the panel asks for it. Pure:
// the entries' actions reach the commands through `target`, which gives none once
// the application is gone. With one hub, its state stands at the top; with several,
// each has a section under a heading, and the commands common to all come once.
std::vector<MenuEntry> statusMenu(const MenuState& state, const L10n& text,
                                  const std::function<MenuCommands*()>& target);

// How many of each hub's lines the menu shows, when `total` in all can be: every hub
// as many as it has up to an equal share, and what the others leave goes to those with
// more; a rounding's spare line goes to the hub paired first.
std::vector<std::size_t> fairShares(const std::vector<std::size_t>& counts, std::size_t total);

// The menu's line for a save of the settings that failed.
std::string saveTroubleText(const SettingsStore::SaveTrouble& trouble, const L10n& text);
} // namespace morrowlamp
