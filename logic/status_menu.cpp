#include "logic/status_menu.h"

#include <algorithm>
#include <utility>

namespace morrowlamp {

namespace {

MenuEntry info(std::string title) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.enabled = false;
    return entry;
}

MenuEntry command(std::string title, std::function<void()> action, std::string shortcut = {}) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.action = std::move(action);
    entry.enabled = true;
    entry.shortcut = std::move(shortcut);
    return entry;
}

} // namespace

std::vector<MenuEntry> statusMenu(const MenuState& state, const L10n& text,
                                  const std::function<MenuCommands*()>& target) {
    const auto act = [&target](auto work) {
        return [target, work] {
            if (MenuCommands* commands = target()) {
                work(*commands);
            }
        };
    };
    const auto t = [&text](std::string_view key, const L10n::Values& values = {}) {
        return text.t(key, values);
    };
    const bool hub = state.paired;
    const Fleet* fleet = state.fleet.get();
    std::vector<MenuEntry> out;

    if (fleet != nullptr) {
        out.push_back(info("Morrowlamp · " + fleet->hub.name));
    } else {
        out.push_back(info(hub ? "Morrowlamp" : t("Not paired with a hub yet")));
    }
    if (state.update) {
        auto entry =
            command(t("Morrowlamp {version} is available…", {{"version", state.update->version}}),
                    act([](MenuCommands& app) { app.openUpdate(); }));
        entry.image = MenuEntry::Image::download;
        out.push_back(std::move(entry));
    }
    // Before any pairing too: the token will need the keyring.
    if (state.keyring == KeyringTrouble::locked) {
        out.push_back(
            info(hub ? t("The keyring is locked: unlock it to watch {hub}", {{"hub", state.hub}})
                     : t("The keyring is locked: unlock it before pairing with a hub")));
        out.push_back(
            command(t("Unlock the keyring…"), act([](MenuCommands& app) { app.unlock(); })));
    } else if (state.keyring == KeyringTrouble::absent) {
        out.push_back(info(hub ? t("No keyring is running: start one (GNOME Keyring, KeePassXC "
                                   "or KWallet) to watch {hub}",
                                   {{"hub", state.hub}})
                               : t("No keyring is running: start one (GNOME Keyring, KeePassXC "
                                   "or KWallet) before pairing with a hub")));
    }
    if (state.settingsUnreadable) {
        out.push_back(
            info(t("The settings in {path} cannot be read: nothing is saved until they can",
                   {{"path", *state.settingsUnreadable}})));
    }
    if (state.trouble) {
        out.push_back(info(*state.trouble));
    }
    if (fleet != nullptr) {
        const auto lines = fleet->lines();
        out.push_back(info(
            lines.empty()
                ? t("{n} servers, all in order", {{"n", std::to_string(fleet->shown().size())}})
                : t("{n} problems", {{"n", std::to_string(lines.size())}})));
        if (state.lastRead) {
            out.push_back(info(t("Last read {time}", {{"time", *state.lastRead}})));
        }
        if (!lines.empty()) {
            out.push_back(MenuEntry::line());
        }
        for (std::size_t i = 0; i < std::min(lines.size(), shownLines); ++i) {
            const Line& line = lines[i];
            const std::string detail =
                line.verdict == Verdict::down ? t("does not answer") : line.text;
            auto entry =
                command(line.server + ": " + detail,
                        act([server = line.server](MenuCommands& app) { app.openServer(server); }));
            entry.image = line.verdict == Verdict::warn ? MenuEntry::Image::yellowDot
                                                        : MenuEntry::Image::redDot;
            // The dot's colour, in words.
            entry.description = line.verdict == Verdict::down   ? t("does not answer")
                                : line.verdict == Verdict::warn ? t("warning")
                                                                : t("bad");
            out.push_back(std::move(entry));
        }
        if (lines.size() > shownLines) {
            out.push_back(
                command(t("and {n} more…", {{"n", std::to_string(lines.size() - shownLines)}}),
                        act([](MenuCommands& app) { app.openHub(); })));
        }
    }
    out.push_back(MenuEntry::line());
    if (hub) {
        out.push_back(
            command(t("Open the hub"), act([](MenuCommands& app) { app.openHub(); }), "o"));
        out.push_back(command(t("Check now"), act([](MenuCommands& app) { app.checkNow(); }), "r"));

        auto browsersEntry = info(t("Open pages in"));
        browsersEntry.enabled = true;
        auto system = command(t("The system's browser"),
                              act([](MenuCommands& app) { app.chooseBrowser(std::nullopt); }));
        system.checkable = true;
        system.checked = !state.browser.has_value();
        browsersEntry.submenu.push_back(std::move(system));
        browsersEntry.submenu.push_back(MenuEntry::line());
        for (const auto& browser : state.browsers) {
            auto entry = command(
                browser.name, act([id = browser.id](MenuCommands& app) { app.chooseBrowser(id); }));
            entry.checkable = true;
            entry.checked = state.browser == browser.id;
            entry.image = MenuEntry::Image::application;
            entry.icon = browser.icon;
            browsersEntry.submenu.push_back(std::move(entry));
        }
        out.push_back(std::move(browsersEntry));

        auto notifyEntry = info(t("Notify me of"));
        notifyEntry.enabled = true;
        for (const auto& kind : NotificationKind::all()) {
            const bool on = state.notifying(kind);
            auto entry = command(t(kind.menuRow),
                                 act([key = std::string(kind.settingKey), on](MenuCommands& app) {
                                     app.toggleNotify(key, on);
                                 }));
            entry.checkable = true;
            entry.checked = on;
            notifyEntry.submenu.push_back(std::move(entry));
        }
        out.push_back(std::move(notifyEntry));
    }
    auto login = command(t("Open at login"), act([](MenuCommands& app) { app.toggleLogin(); }));
    login.checkable = true;
    login.checked = state.openAtLogin;
    out.push_back(std::move(login));
    out.push_back(MenuEntry::line());
    out.push_back(command(hub ? t("Pair with another hub…") : t("Pair with a hub…"),
                          act([](MenuCommands& app) { app.showPair(); })));
    if (hub) {
        out.push_back(command(t("Forget this hub"), act([](MenuCommands& app) { app.forget(); })));
    }
    out.push_back(MenuEntry::line());
    out.push_back(command(t("About Morrowlamp"), act([](MenuCommands& app) { app.about(); })));
    out.push_back(
        command(t("Check for updates…"), act([](MenuCommands& app) { app.checkUpdatesNow(); })));
    out.push_back(command(t("Quit Morrowlamp"), act([](MenuCommands& app) { app.quit(); }), "q"));
    return out;
}

} // namespace morrowlamp
