// The status menu as the pure function builds it from a state made by hand: no
// application around it.
#include "logic/status_menu.h"
#include "tests/logic/menu_rows.h"
#include "tests/support/fleet_builder.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

// Each test fills a MenuState, has `statusMenu` build the entries, compares them as lines of text,
// and runs the actions of some. An action reaches its command through a function the fixture
// supplies, and the Recorder writes the command down as one line with its hub and value. A single
// comparison of `said` thus checks which commands ran, for which hub and in what order. `state`
// must be filled before `menu()` is called.
const std::string home = "https://home.lan";
const std::string work = "https://work.lan";

// What the menu's entries asked for, one line each.
class Recorder : public MenuCommands {
public:
    void openUpdate() override { said.push_back("openUpdate"); }
    void openServer(const std::string& hub, const std::string& server) override {
        said.push_back("openServer " + hub + " " + server);
    }
    void openHub(const std::string& hub) override { said.push_back("openHub " + hub); }
    void checkNow() override { said.push_back("checkNow"); }
    void checkHub(const std::string& hub) override { said.push_back("checkHub " + hub); }
    void unlock() override { said.push_back("unlock"); }
    // No id stands for the system's own browser and is written as `system`.
    void chooseBrowser(const std::optional<std::string>& id) override {
        said.push_back("chooseBrowser " + id.value_or("system"));
    }
    void setNotify(const std::string& hub, const std::string& key, bool wanted) override {
        said.push_back("setNotify " + hub + " " + key + (wanted ? " on" : " off"));
    }
    // Written in seconds, so a choice of 5 minutes reads as 300.
    void setHold(const std::string& hub, std::chrono::seconds hold) override {
        said.push_back("setHold " + hub + " " + std::to_string(hold.count()));
    }
    void toggleLogin() override { said.push_back("toggleLogin"); }
    void showPair() override { said.push_back("showPair"); }
    void forget(const std::string& hub) override { said.push_back("forget " + hub); }
    // The duration is left out of the line, so a test reading `said` cannot tell one length of
    // mute from another.
    void mute(const std::string& hub, const std::string& server, MuteFor) override {
        said.push_back("mute " + hub + " " + server);
    }
    void unmute(const std::string& hub, const std::string& server) override {
        said.push_back("unmute " + hub + " " + server);
    }
    void about() override { said.push_back("about"); }
    void checkUpdatesNow() override { said.push_back("checkUpdatesNow"); }
    void quit() override { said.push_back("quit"); }

    std::vector<std::string> said;
};

// A hub's choices: the kinds `wanted` picks, told at once.
NotifyChoices::Choices choicesWhere(const std::function<bool(const NotificationKind&)>& wanted) {
    // `hold` keeps its default here; a test that wants another sets it afterwards.
    NotifyChoices::Choices out;
    for (const auto& kind : NotificationKind::all()) {
        // One flag for each kind, in the order of `NotificationKind::all()`: a flag is tied to its
        // kind by position alone.
        out.wanted.push_back(wanted(kind) ? char{1} : char{0});
    }
    return out;
}

// A paired hub with nothing muted, flapping or chosen; the tests add those to the copy they get
// back.
HubSection section(const std::string& hub, const std::string& name, const Fleet& fleet) {
    HubSection out;
    out.hub = hub;
    out.name = name;
    out.paired = true;
    out.fleet = std::make_shared<const Fleet>(fleet);
    return out;
}

// Looks at one level only, so calls are nested to reach a submenu, and gives the first entry with
// that title. The reference points into `menu`, which must outlive it; the tests therefore keep
// the built menu in a local. Titles carry no shortcut or check mark: `Check now`, not `Check now
// ^r`.
const MenuEntry& find(const std::vector<MenuEntry>& menu, const std::string& title) {
    const auto found = std::find_if(menu.begin(), menu.end(),
                                    [&](const MenuEntry& e) { return e.title == title; });
    if (found == menu.end()) {
        // There is no entry to refer to, so a wrong title ends the test with its name in the
        // message.
        throw std::logic_error("no entry " + title);
    }
    return *found;
}

class StatusMenuTest : public ::testing::Test {
protected:
    std::vector<MenuEntry> menu() {
        // The function is handed over, not its result: it reads `gone` each time it is called,
        // which may be long after the menu was built.
        return statusMenu(state, text, [this] { return gone ? nullptr : &commands; });
    }

    const L10n text = L10n::init("en", {});
    MenuState state;
    Recorder commands;
    bool gone = false;
};

// One hub: its lines (a flapping one says so, a muted one after them), the hub's
// commands among the common ones, its choices checked as they stand.
TEST_F(StatusMenuTest, OneHubStandsAtTheTopWithItsChoices) {
    // Three servers have something wrong, yet the menu counts 2 problems: `db1` is down and `web1`
    // has a bad one, while the warning on `mail` is muted and left out.
    auto hub = section(home, "home",
                       fleet({down("db1"), reachable("web1", {problem("bad", "disk full")}),
                              reachable("mail", {problem("warn", "queue")})}));
    hub.muted = {{"mail", "15:00"}};
    hub.flapping = {"db1"};
    // All kinds but warnings, so `New warnings` is the one box left unchecked below.
    hub.choices =
        choicesWhere([](const NotificationKind& kind) { return kind.settingKey != "notify.warn"; });
    // Matches the second of the three holds offered, which is then the only one checked.
    hub.choices.hold = 1min;
    state.hubs = {hub};
    const auto shown = menu();
    EXPECT_EQ(rows(shown), (std::vector<std::string>{
                               "Morrowlamp · home (off)",
                               "2 problems (off)",
                               "-",
                               "db1: does not answer · keeps changing",
                               "web1: disk full",
                               "mail: muted until 15:00",
                               "-",
                               "Open the hub ^o",
                               "Check now ^r",
                               "Mute a server >",
                               "Open pages in >",
                               "Notify me of >",
                               "Notify when a change lasts >",
                               "Recent changes >",
                               "Open at login [ ]",
                               "-",
                               "Pair with another hub…",
                               "Forget this hub",
                               "-",
                               "About Morrowlamp",
                               "Check for updates…",
                               "Quit Morrowlamp ^q",
                           }));
    EXPECT_EQ(rows(find(shown, "Notify me of").submenu),
              (std::vector<std::string>{"Servers that stop answering [x]", "New bad problems [x]",
                                        "New warnings [ ]", "Resolved problems [x]",
                                        "What the hub did on its own [x]"}));
    EXPECT_EQ(rows(find(shown, "Notify when a change lasts").submenu),
              (std::vector<std::string>{"At once [ ]", "1 minute [x]", "5 minutes [ ]"}));

    // Each entry asks its command, for this hub, with the value wanted.
    find(find(shown, "Notify me of").submenu, "New warnings").action();
    // A checked entry asks for the opposite of what it shows: this one is on, so it asks for off,
    // where the unchecked `New warnings` asked for on.
    find(find(shown, "Notify me of").submenu, "New bad problems").action();
    find(find(shown, "Notify when a change lasts").submenu, "5 minutes").action();
    find(shown, "db1: does not answer · keeps changing").action();
    // The line of a muted server lifts the mute, where the line of any other server here opens it.
    find(shown, "mail: muted until 15:00").action();
    find(shown, "Forget this hub").action();
    EXPECT_EQ(commands.said,
              (std::vector<std::string>{"setNotify " + home + " notify.warn on",
                                        "setNotify " + home + " notify.bad off",
                                        "setHold " + home + " 300", "openServer " + home + " db1",
                                        "unmute " + home + " mail", "forget " + home}));
}

// Several hubs: a section under each heading, whose submenu holds the hub's own
// commands and choices; the common commands once.
TEST_F(StatusMenuTest, SeveralHubsEachHaveTheirOwnChoices) {
    auto first = section(home, "home", fleet({reachable("web1")}));
    auto second = section(work, "work", fleet({down("db1")}));
    // No hold is set for this hub, so `At once` is expected to be checked for it.
    first.choices =
        choicesWhere([](const NotificationKind& kind) { return kind.settingKey != "notify.down"; });
    second.choices = choicesWhere([](const NotificationKind&) { return true; });
    second.choices.hold = 5min;
    state.hubs = {first, second};
    const auto shown = menu();
    const auto all = rows(shown);
    // `rows` lists one level, so the zero shows that the choices have moved out of the top level
    // and into each hub's submenu.
    EXPECT_EQ(std::count(all.begin(), all.end(), "Notify me of >"), 0);
    // Counted with its shortcut: the common entry has `^r`, while the hubs' own `Check now`
    // entries have none.
    EXPECT_EQ(std::count(all.begin(), all.end(), "Check now ^r"), 1);
    // The heading's title includes the hub's state, so it changes with the fleet: one server down
    // gives `work · 1 problem`.
    for (const auto& [heading, down, hold] :
         {std::tuple{"home · all in order", "Servers that stop answering [ ]", "At once [x]"},
          std::tuple{"work · 1 problem", "Servers that stop answering [x]", "5 minutes [x]"}}) {
        SCOPED_TRACE(heading);
        const auto& own = find(shown, heading).submenu;
        EXPECT_EQ(rows(own),
                  (std::vector<std::string>{"Open the hub", "Check now", "Notify me of >",
                                            "Notify when a change lasts >", "Forget this hub"}));
        const auto kinds = rows(find(own, "Notify me of").submenu);
        EXPECT_EQ(kinds.front(), down);
        const auto holds = rows(find(own, "Notify when a change lasts").submenu);
        // Only the checked hold is looked for; the first test covers the full list.
        EXPECT_NE(std::find(holds.begin(), holds.end(), hold), holds.end());
    }
    // Both hubs have an entry with this title, so the recorded line must name `work`. It was
    // checked, hence off.
    find(find(find(shown, "work · 1 problem").submenu, "Notify me of").submenu,
         "Servers that stop answering")
        .action();
    // Inside a section this asks `checkHub` for the one hub, not `checkNow`.
    find(find(shown, "home · all in order").submenu, "Check now").action();
    EXPECT_EQ(commands.said, (std::vector<std::string>{"setNotify " + work + " notify.down off",
                                                       "checkHub " + home}));
}

// Before any pairing: the pairing's entry, and no hub's commands.
TEST_F(StatusMenuTest, NotPairedOffersThePairingAlone) {
    // Before a pairing the state still holds one section, left at its defaults, rather than an
    // empty list.
    HubSection none;
    state.hubs = {none};
    const auto shown = menu();
    EXPECT_EQ(rows(shown),
              (std::vector<std::string>{"Not paired with a hub yet (off)", "-", "Open at login [ ]",
                                        "-", "Pair with a hub…", "-", "About Morrowlamp",
                                        "Check for updates…", "Quit Morrowlamp ^q"}));
    find(shown, "Pair with a hub…").action();
    EXPECT_EQ(commands.said, std::vector<std::string>{"showPair"});
}

// An entry chosen once the application is gone does nothing.
TEST_F(StatusMenuTest, AnEntryOfAMenuOutlivingItsCommandsDoesNothing) {
    state.hubs = {section(home, "home", fleet({reachable("web1")}))};
    const auto shown = menu();
    // Set after the menu is built, so the entries must ask for the commands when chosen. The
    // Recorder itself still exists: an entry that had kept a pointer to it would leave a line in
    // `said`.
    gone = true;
    find(shown, "Quit Morrowlamp").action();
    find(shown, "Check now").action();
    EXPECT_TRUE(commands.said.empty());
}

} // namespace
} // namespace morrowlamp
