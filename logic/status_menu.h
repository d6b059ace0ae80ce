#pragma once

#include "core/model/fleet.h"
#include "core/text/l10n.h"
#include "core/updates/latest.h"
#include "logic/notification_kind.h"
#include "services/browsers.h"
#include "services/menu_entry.h"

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
    virtual void openServer(const std::string& server) = 0;
    virtual void openHub() = 0;
    virtual void checkNow() = 0;
    // Asks the secret store to unlock (it prompts the user).
    virtual void unlock() = 0;
    virtual void chooseBrowser(const std::optional<std::string>& id) = 0;
    // `checked`: the row's state when the menu was built.
    virtual void toggleNotify(const std::string& key, bool checked) = 0;
    virtual void toggleLogin() = 0;
    virtual void showPair() = 0;
    virtual void forget() = 0;
    virtual void about() = 0;
    virtual void checkUpdatesNow() = 0;
    virtual void quit() = 0;
};

// The secret store keeping the token from the program: locked, or not running.
enum class KeyringTrouble { locked, absent };

// The application's state as the status menu shows it.
struct MenuState {
    bool paired = false;
    std::string hub; // the paired hub's address
    std::optional<KeyringTrouble> keyring;
    // The settings file, when it is there but cannot be read: nothing is saved meanwhile.
    std::optional<std::string> settingsUnreadable;
    std::shared_ptr<const Fleet> fleet;
    std::optional<std::string> trouble;
    std::optional<Latest> update;
    std::optional<std::string> lastRead; // the time of the last read, as shown
    std::optional<std::string> browser;  // the chosen browser's id
    std::vector<BrowserEntry> browsers;
    std::function<bool(const NotificationKind&)> notifying;
    bool openAtLogin = false;
};

// Lines of problems the menu shows; the rest are counted in an entry that opens the hub.
inline constexpr std::size_t shownLines = 12;

// The status menu, built afresh from the state each time the panel asks for it. Pure:
// the entries' actions reach the commands through `target`, which gives none once
// the application is gone.
std::vector<MenuEntry> statusMenu(const MenuState& state, const L10n& text,
                                  const std::function<MenuCommands*()>& target);

} // namespace morrowlamp
