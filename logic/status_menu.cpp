/*
 * Builds the status menu as a list of entries from a snapshot of the state: the title and any
 * troubles first, then the problem lines of the one hub or a section for each of several, then the
 * commands. addLines notes the servers it shows in a list from which muteMenu makes its submenu,
 * so the hubs' lines have to be added before it. The entries change nothing while they are built:
 * their actions ask the target for the commands when chosen. The state must hold at least one
 * section, since the first is read without a check.
 */
#include "logic/status_menu.h"

#include "core/model/unicode_text.h"
#include "logic/notify_choices.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace morrowlamp {

namespace {

// A row that tells something and does nothing. Callers that hang a submenu on it set enabled back
// to true themselves.
MenuEntry info(std::string title) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.enabled = false;
    return entry;
}

// The shortcut stays empty unless the caller names one. Checkable rows start here too and get
// their check mark from the caller afterwards.
MenuEntry command(std::string title, std::function<void()> action, std::string shortcut = {}) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.action = std::move(action);
    entry.enabled = true;
    entry.shortcut = std::move(shortcut);
    return entry;
}

} // namespace

namespace {

// Reads as the entries' builder does: an action that reaches the commands while the
// application is there.
using Act = std::function<std::function<void()>(std::function<void(MenuCommands&)>)>;

// A server a shown line names, which the "Mute a server" submenu offers.
struct Offered {
    // Goes along with the mute, since two hubs may have servers of the same name.
    std::string hub;
    std::string title; // the server, after its hub's name when there are several
    // The name as the line holds it, not as shown in the title: this is what mute() receives.
    std::string server;
};

// The first `count` problem lines of a hub, then the entry counting the rest, then its
// muted servers, each of which unmutes it. The servers of the lines shown go to `offered`.
void addLines(std::vector<MenuEntry>& out, std::vector<Offered>& offered, const HubSection& hub,
              std::size_t count, bool several, const L10n& text, const Act& act) {
    const auto t = [&text](std::string_view key, const L10n::Values& values = {}) {
        return text.t(key, values);
    };
    // Taken once, so that the rows and the count of the rest speak of the same list.
    const auto lines = hub.lines();
    for (std::size_t i = 0; i < std::min(lines.size(), count); ++i) {
        const Line& line = lines[i];
        std::string title = UnicodeText::shown(line.server) + ": " + lineDetail(line, text);
        // Compared with UnicodeText::equal, as in the search for duplicates below, so that one
        // rule says when two names are the same.
        if (std::any_of(hub.flapping.begin(), hub.flapping.end(), [&line](const auto& flapping) {
                return UnicodeText::equal(flapping, line.server);
            })) {
            title = followedBy(std::move(title), t("keeps changing"));
        }
        // The action outlives this call and the lines do not, so it holds its own copies of the
        // address and the server.
        auto entry = command(std::move(title),
                             act([address = hub.hub, server = line.server](MenuCommands& app) {
                                 app.openServer(address, server);
                             }));
        // Yellow is for a warning; the other verdicts get red. The description tells the red rows
        // apart: a server that does not answer, or a bad one.
        entry.image =
            line.verdict == Verdict::warn ? MenuEntry::Image::yellowDot : MenuEntry::Image::redDot;
        // The dot's colour, in words.
        entry.description = line.verdict == Verdict::down   ? t("does not answer")
                            : line.verdict == Verdict::warn ? t("warning")
                                                            : t("bad");
        out.push_back(std::move(entry));
        // A server with two lines is offered once. One of the same name under another hub is a
        // separate offer, because the hub is compared too. The search stays short, as the whole
        // menu shows at most shownLines lines.
        if (std::none_of(offered.begin(), offered.end(), [&](const Offered& known) {
                return known.hub == hub.hub && UnicodeText::equal(known.server, line.server);
            })) {
            offered.push_back({hub.hub,
                               several ? followedBy(hub.name, UnicodeText::shown(line.server))
                                       : UnicodeText::shown(line.server),
                               line.server});
        }
    }
    // With 15 lines and a count of 12 the entry says 3 more; with 12 or fewer lines there is no
    // entry. The test also keeps the unsigned subtraction from wrapping round. With a count of 0
    // no line is shown and the entry counts them all.
    if (lines.size() > count) {
        out.push_back(
            command(t("and {n} more…", {{"n", std::to_string(lines.size() - count)}}),
                    act([address = hub.hub](MenuCommands& app) { app.openHub(address); })));
    }
    // Listed in full whatever the count is, since muted servers take no share of the lines. They
    // are not added to the offered servers either.
    for (const auto& muted : hub.muted) {
        // Greyed by its dot: a menu entry that can be chosen cannot be greyed itself.
        auto entry = command(
            muted.until ? t("{server}: muted until {time}",
                            {{"server", UnicodeText::shown(muted.server)}, {"time", *muted.until}})
                        : t("{server}: muted until it is fine again",
                            {{"server", UnicodeText::shown(muted.server)}}),
            act([address = hub.hub, server = muted.server](MenuCommands& app) {
                app.unmute(address, server);
            }));
        entry.image = MenuEntry::Image::greyDot;
        entry.description = t("muted; choose to unmute");
        out.push_back(std::move(entry));
    }
}

// "Mute a server": each server of the lines shown, with how long.
MenuEntry muteMenu(const std::vector<Offered>& offered,
                   const std::optional<std::string>& morningToday, const L10n& text,
                   const Act& act) {
    auto entry = info(text.t("Mute a server"));
    entry.enabled = true;
    // Made once for all the servers, as the titles do not depend on them. Each title is paired
    // with its MuteFor, so that a row's action carries the choice itself and not its place in the
    // list.
    const std::pair<MuteFor, std::string> choices[] = {
        {MuteFor::oneHour, text.t("for {n} hours", {{"n", "1"}})},
        {MuteFor::fourHours, text.t("for {n} hours", {{"n", "4"}})},
        {MuteFor::tomorrowMorning, morningToday ? text.t("until {time}", {{"time", *morningToday}})
                                                : text.t("until tomorrow morning")},
        {MuteFor::untilFine, text.t("until it is fine again")},
    };
    for (const auto& server : offered) {
        auto row = info(server.title);
        row.enabled = true;
        for (const auto& [choice, title] : choices) {
            row.submenu.push_back(
                command(title, act([hub = server.hub, name = server.server, picked = choice](
                                       MenuCommands& app) { app.mute(hub, name, picked); })));
        }
        entry.submenu.push_back(std::move(row));
    }
    return entry;
}

// "Notify me of": the kinds, each checked as the user chose it for the hub.
MenuEntry notifyMenu(const HubSection& section, const L10n& text, const Act& act) {
    auto entry = info(text.t("Notify me of"));
    entry.enabled = true;
    for (const auto& kind : NotificationKind::all()) {
        // The choice as it stood when the menu was built. The row sends the opposite of what it
        // shows, so a menu left open still asks for what its check mark promised, even if the
        // choice changed meanwhile.
        const bool on = section.choices.wants(kind);
        auto row = command(text.t(kind.menuRow),
                           act([hub = section.hub, key = std::string(kind.settingKey),
                                on](MenuCommands& app) { app.setNotify(hub, key, !on); }));
        row.checkable = true;
        row.checked = on;
        entry.submenu.push_back(std::move(row));
    }
    return entry;
}

// "Notify when a change lasts": at once, or after the hub's change has lasted a while.
MenuEntry holdMenu(const HubSection& hub, const L10n& text, const Act& act) {
    auto entry = info(text.t("Notify when a change lasts"));
    entry.enabled = true;
    // Matched to NotifyChoices::holds by position. The assertion compares the lengths alone, so a
    // change of order there has to be made here too, or a title would name the wrong time.
    const char* rows[] = {"At once", "1 minute", "5 minutes"};
    static_assert(std::size(rows) == NotifyChoices::holds.size());
    for (std::size_t i = 0; i < NotifyChoices::holds.size(); ++i) {
        const auto hold = NotifyChoices::holds[i];
        auto row = command(text.t(rows[i]), act([address = hub.hub, hold](MenuCommands& app) {
                               app.setHold(address, hold);
                           }));
        row.checkable = true;
        // A hold that is not among NotifyChoices::holds leaves every row unchecked.
        row.checked = hub.choices.hold == hold;
        entry.submenu.push_back(std::move(row));
    }
    return entry;
}

// The lines before the sections while the keyring keeps tokens from the program.
void addKeyring(std::vector<MenuEntry>& out, const MenuState& state, const L10n& text,
                const Act& act) {
    const auto& first = state.hubs.front();
    const bool several = state.hubs.size() > 1;
    // However many hubs are in trouble, they share one line, which names them together.
    std::optional<KeyringTrouble> trouble;
    std::string names;
    for (const auto& hub : state.hubs) {
        if (hub.keyring) {
            // Locked wins over any other trouble, as it is the one that brings the unlock entry
            // below. Once found it stays: if the second of three hubs is locked, the third cannot
            // replace it. Otherwise a later hub's trouble takes the place of an earlier one's.
            trouble = trouble == KeyringTrouble::locked ? trouble : hub.keyring;
            if (!names.empty()) {
                names += ", ";
            }
            // A lone hub goes by its address; several go by their names, joined as in "web, lab".
            names += several ? hub.name : hub.hub;
        }
    }
    if (!trouble) {
        return;
    }
    // Before any pairing the lone section has no hub to name, so the text is then asked for
    // without names.
    const bool paired = first.paired || several;
    out.push_back(
        info(keyringTroubleText(*trouble, paired ? std::optional(names) : std::nullopt, text)));
    if (trouble == KeyringTrouble::locked) {
        out.push_back(
            command(text.t("Unlock the keyring…"), act([](MenuCommands& app) { app.unlock(); })));
    }
}

} // namespace

// Serves the hubs from the fewest lines to the most. Counts of 10, 2 and 9 with a total of 12: the
// hub with 2 takes 2 of its 4, the one with 9 takes 5 of the remaining 10, the one with 10 takes
// the last 5, so the shares are 5, 2 and 5. No counts give no shares, and a total above the sum
// gives each hub its full count.
std::vector<std::size_t> fairShares(const std::vector<std::size_t>& counts, std::size_t total) {
    std::vector<std::size_t> order(counts.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // The fewest first, so that what they leave goes to the others; among equals, the
    // last paired first, so that the spare lines go to the first.
    std::sort(order.begin(), order.end(), [&counts](std::size_t a, std::size_t b) {
        // Two indexes are never equal, so there are no ties left and the order is fixed, though
        // std::sort is not stable.
        return counts[a] != counts[b] ? counts[a] < counts[b] : a > b;
    });
    std::vector<std::size_t> shares(counts.size(), 0);
    std::size_t left = total;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Divides what is left by the hubs still to serve, this one included, so the divisor is at
        // least 1 and a share is never more than what is left. Five hubs of 10 lines and a total
        // of 12 get 2, 2, 2, 3 and 3 in sorted order, which is 3, 3, 2, 2, 2 in pairing order.
        const std::size_t share = std::min(counts[order[i]], left / (order.size() - i));
        shares[order[i]] = share;
        left -= share;
    }
    // In the order of the counts given, not in the sorted order.
    return shares;
}

std::string saveTroubleText(const SettingsStore::SaveTrouble& trouble, const L10n& text) {
    using Kind = SettingsStore::SaveTrouble::Kind;
    switch (trouble.kind) {
    case Kind::full:
        return text.t("Morrowlamp could not save its settings: the disk is full. Changes last "
                      "until you quit.");
    case Kind::readOnly:
        return text.t("Morrowlamp could not save its settings: the disk is read-only. Changes "
                      "last until you quit.");
    case Kind::denied:
        return text.t("Morrowlamp could not save its settings: {path} cannot be written. "
                      "Changes last until you quit.",
                      {{"path", trouble.path}});
    // Leaves the switch for the general text below it, which names the path but no cause.
    case Kind::other:
        break;
    }
    return text.t("Morrowlamp could not save its settings in {path}. Changes last until you quit.",
                  {{"path", trouble.path}});
}

std::vector<MenuEntry> statusMenu(const MenuState& state, const L10n& text,
                                  const std::function<MenuCommands*()>& target) {
    // Holds the target by reference, but each action made from it takes a copy, so the actions
    // stay usable after statusMenu has returned. The copy is called at the click and not while
    // building, as the answer may have changed in between.
    const Act act = [&target](std::function<void(MenuCommands&)> work) {
        return [target, work = std::move(work)] {
            if (MenuCommands* commands = target()) {
                work(*commands);
            }
        };
    };
    const auto t = [&text](std::string_view key, const L10n::Values& values = {}) {
        return text.t(key, values);
    };
    const HubSection& first = state.hubs.front();
    const bool several = state.hubs.size() > 1;
    // Decides which commands appear further down. Several hubs count as paired, whatever the first
    // one says.
    const bool hub = first.paired || several;
    // Borrowed from the state, and good for as long as the state is. It is null both with several
    // hubs and with one that has no fleet, and either way the title goes without a hub's name.
    const Fleet* fleet = several ? nullptr : first.fleet.get();
    std::vector<MenuEntry> out;
    std::vector<Offered> offered;

    if (fleet != nullptr) {
        out.push_back(info("Morrowlamp · " + first.name));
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
    addKeyring(out, state, text, act);
    if (state.settingsUnreadable) {
        out.push_back(
            info(t("The settings in {path} cannot be read: nothing is saved until they can",
                   {{"path", *state.settingsUnreadable}})));
    }
    if (state.saveTrouble) {
        out.push_back(info(saveTroubleText(*state.saveTrouble, text)));
    }
    if (state.loginUnsaved) {
        out.push_back(info(t("\"Open at login\" could not be changed: its entry in the "
                             "autostart folder could not be written.")));
    }
    if (state.notificationsUnshown) {
        out.push_back(info(t("Notifications cannot be shown: no notification service is running")));
    }
    if (!several) {
        // Does not depend on the fleet: a hub with both shows its trouble first and then the lines
        // of that fleet.
        if (first.trouble) {
            out.push_back(info(*first.trouble));
        }
        if (fleet != nullptr) {
            const auto lines = first.lines();
            // Counts all the problems, including those past shownLines: with 15 the row says 15
            // while 12 are listed below it.
            out.push_back(info(
                lines.empty()
                    ? t("{n} servers, all in order", {{"n", std::to_string(fleet->shown().size())}})
                    : t("{n} problems", {{"n", std::to_string(lines.size())}})));
            if (first.lastRead) {
                out.push_back(info(t("Last read {time}", {{"time", *first.lastRead}})));
            }
            // With neither problems nor muted servers addLines adds nothing, and this separator
            // would stand right next to the one before the commands.
            if (!lines.empty() || !first.muted.empty()) {
                out.push_back(MenuEntry::line());
            }
            addLines(out, offered, first, shownLines, false, text, act);
        }
    } else {
        // A hub's share depends on what the others leave, so the lines of all of them are counted
        // before the first section is added.
        std::vector<std::size_t> counts;
        counts.reserve(state.hubs.size());
        for (const auto& section : state.hubs) {
            counts.push_back(section.lines().size());
        }
        const auto shares = fairShares(counts, shownLines);
        for (std::size_t i = 0; i < state.hubs.size(); ++i) {
            const auto& section = state.hubs[i];
            out.push_back(MenuEntry::line());
            // The heading opens the hub's own commands.
            auto heading = info(hubHeading(section, text));
            heading.enabled = true;
            const auto address = section.hub;
            heading.submenu.push_back(command(
                t("Open the hub"), act([address](MenuCommands& app) { app.openHub(address); })));
            heading.submenu.push_back(command(
                t("Check now"), act([address](MenuCommands& app) { app.checkHub(address); })));
            heading.submenu.push_back(notifyMenu(section, text, act));
            heading.submenu.push_back(holdMenu(section, text, act));
            heading.submenu.push_back(command(
                t("Forget this hub"), act([address](MenuCommands& app) { app.forget(address); })));
            out.push_back(std::move(heading));
            if (section.trouble) {
                out.push_back(info(*section.trouble));
            }
            if (section.fleet && section.lastRead) {
                out.push_back(info(t("Last read {time}", {{"time", *section.lastRead}})));
            }
            if (section.fleet) {
                // The shares are in the order of state.hubs, so the same index serves both.
                addLines(out, offered, section, shares[i], true, text, act);
            }
        }
    }
    out.push_back(MenuEntry::line());
    if (hub) {
        // With several hubs their headings carry this command, and then no entry has its shortcut.
        if (!several) {
            out.push_back(command(
                t("Open the hub"),
                act([address = first.hub](MenuCommands& app) { app.openHub(address); }), "o"));
        }
        out.push_back(command(t("Check now"), act([](MenuCommands& app) { app.checkNow(); }), "r"));
        // Empty when no problem line was shown, and the submenu would then have no rows.
        if (!offered.empty()) {
            out.push_back(muteMenu(offered, state.morningToday, text, act));
        }

        auto browsersEntry = info(t("Open pages in"));
        browsersEntry.enabled = true;
        auto system = command(t("The system's browser"),
                              act([](MenuCommands& app) { app.chooseBrowser(std::nullopt); }));
        system.checkable = true;
        // No chosen browser means the system's, both for this check mark and for the action, which
        // passes none on.
        system.checked = !state.browser.has_value();
        browsersEntry.submenu.push_back(std::move(system));
        browsersEntry.submenu.push_back(MenuEntry::line());
        for (const auto& browser : state.browsers) {
            auto entry = command(
                browser.name, act([id = browser.id](MenuCommands& app) { app.chooseBrowser(id); }));
            entry.checkable = true;
            // Compared by id. If the chosen browser is not among those listed, no row is checked,
            // the system's included.
            entry.checked = state.browser == browser.id;
            entry.image = MenuEntry::Image::application;
            entry.icon = browser.icon;
            browsersEntry.submenu.push_back(std::move(entry));
        }
        out.push_back(std::move(browsersEntry));

        if (!several) {
            out.push_back(notifyMenu(first, text, act));
            out.push_back(holdMenu(first, text, act));
        }

        auto recentEntry = info(t("Recent changes"));
        recentEntry.enabled = true;
        for (const auto& change : state.recent) {
            // Kept in the settings: a file from before may hold a title as the hub sent it.
            recentEntry.submenu.push_back(
                command(UnicodeText::shown(change.title, UnicodeText::unbounded),
                        act([hub = change.hub, server = change.server](MenuCommands& app) {
                            if (server.empty()) {
                                app.openHub(hub); // a server's name too long to keep
                            } else {
                                app.openServer(hub, server);
                            }
                        })));
        }
        if (state.recent.empty()) {
            recentEntry.submenu.push_back(info(t("No changes yet")));
        }
        out.push_back(std::move(recentEntry));
    }
    // From here on the entries appear before any pairing too, but for the one that forgets a hub.
    auto login = command(t("Open at login"), act([](MenuCommands& app) { app.toggleLogin(); }));
    login.checkable = true;
    login.checked = state.openAtLogin;
    out.push_back(std::move(login));
    out.push_back(MenuEntry::line());
    out.push_back(command(hub ? t("Pair with another hub…") : t("Pair with a hub…"),
                          act([](MenuCommands& app) { app.showPair(); })));
    // With several hubs this command is under their headings, where it is plain which one goes.
    if (hub && !several) {
        out.push_back(command(t("Forget this hub"), act([address = first.hub](MenuCommands& app) {
                                  app.forget(address);
                              })));
    }
    out.push_back(MenuEntry::line());
    out.push_back(command(t("About Morrowlamp"), act([](MenuCommands& app) { app.about(); })));
    out.push_back(
        command(t("Check for updates…"), act([](MenuCommands& app) { app.checkUpdatesNow(); })));
    out.push_back(command(t("Quit Morrowlamp"), act([](MenuCommands& app) { app.quit(); }), "q"));
    return out;
}

} // namespace morrowlamp
