/*
 * Runs the whole application on fakes and checks the status menu it offers: its rows in order, its
 * dots and check marks, and what the entries do when their actions are called. A test first calls
 * launched(), which fills the settings and the keyring before the application starts, then answers
 * the requests waiting in the fake transport, often through read(). After each step the menu is
 * asked for again and compared as short rows or searched by title. Effects are looked for in the
 * fakes for browsers, login, dialogs and settings. The last test needs no application and checks
 * only the texts for a failed save.
 */
#include "core/model/fleet_writer.h"
#include "logic/app_delegate.h"
#include "logic/setting_keys.h"
#include "tests/logic/menu_rows.h"
#include "tests/support/fakes.h"
#include "tests/support/first_hub.h"
#include "tests/support/fleet_builder.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

// Used both as the hub's setting and as the key of its token, so the two must stay the same; the
// pages opened from the menu start with it as well.
const std::string hubAddress = "https://box.lan:8490";

class MenuTest : public ::testing::Test, protected FakeRig {
protected:
    // Starts the application as a user would find it. A paired start needs both the address in the
    // settings and a token under that address in the keyring, and both must be there before
    // launch(). Launching also sends the first requests, for the fleet when paired and for the
    // update manifest, so a test can answer those without asking first.
    AppDelegate& launched(bool paired) {
        if (paired) {
            settings.values[std::string(SettingKeys::hub)] = hubAddress;
            keychain.tokens[hubAddress] = "tok";
        }
        app = std::make_unique<AppDelegate>(services());
        app->launch();
        return *app;
    }

    // Asks for the fleet and answers at once with status 200. The fleet travels as JSON, so what
    // the menu shows has passed through the parsing of a reply. The helper returns void because
    // ASSERT_TRUE needs that.
    void read(const Fleet& fleet) {
        app->read();
        ASSERT_TRUE(transport->answer("/api/v1/fleet?",
                                      TransportResponse{200, FleetWriter::toJson(fleet)}));
    }

    // Empty until launched() fills it, which read() counts on.
    std::unique_ptr<AppDelegate> app;
};

TEST_F(MenuTest, WithoutAPairing) {
    launched(false);
    // The menu is compared whole, so an entry that needs a hub, such as "Check now" or "Forget
    // this hub", would fail the test if it showed up here.
    EXPECT_EQ(rows(status.menu()),
              (std::vector<std::string>{"Not paired with a hub yet (off)", "-", "Open at login [ ]",
                                        "-", "Pair with a hub…", "-", "About Morrowlamp",
                                        "Check for updates…", "Quit Morrowlamp ^q"}));
}

TEST_F(MenuTest, PairedWithTroubleAndAnOlderSnapshot) {
    launched(true);
    // Answers the read that the launch itself started, so there is no app->read() before it.
    transport->answer("/api/v1/fleet?",
                      TransportResponse{200, FleetWriter::toJson(fleet(
                                                 {reachable("web1", {problem("bad", "disk full")}),
                                                  down("db1", "refused")}))});
    // This read fails twice, and the menu then shows the trouble and, below it, the problems of
    // the read that succeeded. db1 is expected above web1 although the fleet lists web1 first.
    app->read();
    transport->answer("/api/v1/fleet?", TransportFailure{"timeout"});
    timers.advance(1s); // tried again at once, and only then said
    transport->answer("/api/v1/fleet?", TransportFailure{"timeout"});
    EXPECT_EQ(rows(status.menu()), (std::vector<std::string>{"Morrowlamp · hub (off)",
                                                             "The hub does not answer (off)",
                                                             "2 problems (off)",
                                                             "Last read 12:34:56 (off)",
                                                             "-",
                                                             "db1: does not answer",
                                                             "web1: disk full",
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
                                                             "Quit Morrowlamp ^q"}));
    // Index 5 is db1's line: the heading, the trouble, the count, the time of the last read and a
    // separator take 0 to 4. The rows leave images out, so the dot is checked here.
    const auto menu = status.menu();
    EXPECT_EQ(menu[5].image, MenuEntry::Image::redDot);
}

TEST_F(MenuTest, PairedAndAllInOrder) {
    launched(true);
    // The locked server c is down, yet it is neither a problem nor part of the number: three
    // agents give "2 servers, all in order".
    read(fleet({reachable("a"), reachable("b"), locked(down("c"))}));
    const auto all = rows(status.menu());
    // Only the first five rows are compared. With no trouble and no problems the separator comes
    // fourth, and the commands follow it directly.
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 5),
              (std::vector<std::string>{"Morrowlamp · hub (off)", "2 servers, all in order (off)",
                                        "Last read 12:34:56 (off)", "-", "Open the hub ^o"}));
}

TEST_F(MenuTest, ShowsTwelveLinesThenHowManyMore) {
    launched(true);
    // The two sides of the limit: twelve problems fit exactly, and the thirteenth is the first to
    // be summed up.
    for (const int count : {12, 13}) {
        std::vector<Fleet::Draft::Agent> agents;
        for (int i = 0; i < count; ++i) {
            agents.push_back(reachable("s" + std::to_string(100 + i), {problem("warn", "w")}));
        }
        // The second pass reads into the same application, so its thirteen agents must replace the
        // twelve before them and not add to them.
        read(fleet(agents));
        const auto menu = status.menu();
        int lines = 0;
        std::string more;
        for (const auto& entry : menu) {
            // A warning's line is known by its yellow dot. The closing "and 1 more…" must not
            // carry one, or thirteen would be counted.
            lines += entry.image == MenuEntry::Image::yellowDot ? 1 : 0;
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the title begins with "and ".
            if (entry.title.rfind("and ", 0) == 0) {
                more = entry.title;
            }
        }
        EXPECT_EQ(lines, 12);
        EXPECT_EQ(more, count == 13 ? "and 1 more…" : "");
    }
}

// A line's dot says its severity by colour; its description says it in words.
TEST_F(MenuTest, ProblemLinesSayTheirSeverityInWords) {
    launched(true);
    // One server for each severity. The reason "refused" is not expected in the menu: both the
    // line and its description say "does not answer".
    read(fleet({reachable("web1", {problem("warn", "load")}),
                reachable("db1", {problem("bad", "disk")}), down("mail", "refused")}));
    std::map<std::string, std::string> described;
    for (const auto& entry : status.menu()) {
        // Entries without an image are the commands and headings. No update is offered in this
        // test, so its download image cannot slip in among the three problem lines.
        if (entry.image != MenuEntry::Image::none) {
            described[entry.title] = entry.description;
        }
    }
    EXPECT_EQ(described,
              (std::map<std::string, std::string>{{"mail: does not answer", "does not answer"},
                                                  {"db1: disk", "bad"},
                                                  {"web1: load", "warning"}}));
}

TEST_F(MenuTest, TheSubmenusCarryTheirCheckMarks) {
    launched(true);
    // Set after the launch, as are the settings below, so the marks come out right only if the
    // menu is built from the state of the moment. Beta stands before Alpha to show that the given
    // order is kept.
    browsers.entries = {{"beta.desktop", "Beta", "/b", "web-browser"},
                        {"alpha.desktop", "Alpha", "/a", "web-browser"}};
    settings.values["notify.warn"] = false;
    // A value of the wrong type counts as not set: the text "yes" leaves "New bad problems" at its
    // default, which is on, while the false above turns the warnings off.
    settings.values["notify.bad"] = std::string("yes");
    // Asks for the menu anew at each call and returns a copy of the entry. A title that is not
    // there gives an empty entry, whose submenu has no rows, so the comparison fails.
    const auto find = [&](const std::string& title) {
        for (auto& entry : status.menu()) {
            if (entry.title == title) {
                return entry;
            }
        }
        return MenuEntry{};
    };
    EXPECT_EQ(rows(find("Open pages in").submenu),
              (std::vector<std::string>{"The system's browser [x]", "-", "Beta [ ]", "Alpha [ ]"}));
    EXPECT_EQ(rows(find("Notify me of").submenu),
              (std::vector<std::string>{"Servers that stop answering [x]", "New bad problems [x]",
                                        "New warnings [ ]", "Resolved problems [x]",
                                        "What the hub did on its own [x]"}));

    // The separator counts too: the system's browser is 0, the separator 1, Beta 2 and Alpha 3.
    // What is stored is the desktop entry's name, not the title shown.
    find("Open pages in").submenu[3].action(); // Alpha
    EXPECT_EQ(settings.string(SettingKeys::browser), "alpha.desktop");
    // A stored browser that is not in the list leaves every row unmarked; the mark does not fall
    // back to the system's browser.
    settings.values["browser"] = std::string("gone.desktop");
    EXPECT_EQ(rows(find("Open pages in").submenu),
              (std::vector<std::string>{"The system's browser [ ]", "-", "Beta [ ]", "Alpha [ ]"}));
    // Choosing the system's browser takes the setting away instead of writing a value for it.
    find("Open pages in").submenu[0].action();
    EXPECT_FALSE(settings.string(SettingKeys::browser));

    find("Notify me of").submenu[2].action(); // "New warnings" was off
    EXPECT_EQ(settings.boolean("notify.warn"), true);
    find("Notify me of").submenu[0].action(); // never written, shown on: turns off
    EXPECT_EQ(settings.boolean("notify.down"), false);
}

TEST_F(MenuTest, CommandsDoWhatTheySay) {
    launched(true);
    read(fleet({reachable("web1", {problem("bad", "x")})}));
    // Finds the first entry whose title begins with the prefix, because a server's line goes on
    // with its problem. The message about a failed change begins with a quotation mark, so "Open
    // at login" still finds the command and not the message.
    const auto find = [&](const std::string& prefix) {
        for (auto& entry : status.menu()) {
            if (entry.title.rfind(prefix, 0) == 0) {
                return entry;
            }
        }
        return MenuEntry{};
    };
    // A problem's line leads to that server's own page on the hub, while "Open the hub" leads to
    // the address itself; the order of the two calls is the order checked below.
    find("web1:").action();
    find("Open the hub").action();
    ASSERT_EQ(browsers.opened.size(), 2U);
    EXPECT_EQ(browsers.opened[0].first, hubAddress + "/agents/web1/");
    EXPECT_EQ(browsers.opened[1].first, hubAddress);

    find("Open at login").action();
    EXPECT_TRUE(login.on);
    // The entry is on by now, so this second call tries to turn it off. The attempt fails with one
    // beep, and the mark must stay because login is still on.
    login.fails = true;
    find("Open at login").action();
    EXPECT_EQ(dialogs.beeps, 1);
    // Said until a change lands, and the mark shows the entry as it is.
    const std::string unsaved = "\"Open at login\" could not be changed: its entry in the "
                                "autostart folder could not be written.";
    // The whole message serves as the prefix. Comparing the title with it as well catches both a
    // missing entry, whose title is empty, and one with words added at the end.
    EXPECT_EQ(find(unsaved).title, unsaved);
    EXPECT_TRUE(find("Open at login").checked);
    login.fails = false;
    find("Open at login").action();
    EXPECT_FALSE(login.on);
    // The change that succeeded takes the message away, so find() comes back with an empty entry.
    EXPECT_TRUE(find(unsaved).title.empty());

    find("About").action();
    ASSERT_EQ(dialogs.abouts.size(), 1U);
    EXPECT_EQ(dialogs.abouts[0].version, "1.2.0");
    EXPECT_EQ(dialogs.abouts[0].terms, "Terms of use and licence");

    // The launch and the read above have already made requests, so the count is taken first and
    // only the one more is checked.
    const auto reads = transport->count("/api/v1/fleet?");
    find("Check now").action();
    EXPECT_EQ(transport->count("/api/v1/fleet?"), reads + 1);

    // Forgetting takes effect at once: the hub loses its client, and the menu is back to the first
    // row of an application never paired.
    find("Forget this hub").action();
    EXPECT_FALSE(firstHub(*app).client());
    EXPECT_EQ(rows(status.menu()).front(), "Not paired with a hub yet (off)");
}

TEST_F(MenuTest, AnOfferedUpdateHasItsEntry) {
    launched(false);
    // The launch asks for the manifest by itself, even without a hub. 2.0 is above the 1.2.0 that
    // the About window reports, so it is offered.
    transport->answer("/linux/latest.json",
                      TransportResponse{200, R"({"version":"2.0","url":"https://example.org/2"})"});
    const auto menu = status.menu();
    // The size is checked before the entry is reached by index. The offer stands second, right
    // below the line about the pairing.
    ASSERT_GE(menu.size(), 2U);
    EXPECT_EQ(menu[1].title, "Morrowlamp 2.0 is available…");
    EXPECT_EQ(menu[1].image, MenuEntry::Image::download);
    menu[1].action();
    ASSERT_EQ(browsers.opened.size(), 1U);
    EXPECT_EQ(browsers.opened[0].second, std::nullopt);
}

// A save that failed says why in words the user can act on, in each language.
TEST(SaveTroubleText, NamesTheCauseInEveryLanguage) {
    using Kind = SettingsStore::SaveTrouble::Kind;
    // Only two of the texts name the file, for a denied write and for a cause not known more
    // closely. With a full or read-only disk the path is passed in but must not appear.
    const std::string path = "/home/ana/.config/app/settings.json";
    const struct {
        Kind kind;
        const char* en;
        const char* it;
    } cases[] = {
        {Kind::full,
         "Morrowlamp could not save its settings: the disk is full. Changes last until you quit.",
         "Morrowlamp non riesce a salvare le impostazioni: il disco è pieno. Le modifiche valgono "
         "fino alla chiusura."},
        {Kind::readOnly,
         "Morrowlamp could not save its settings: the disk is read-only. Changes last until you "
         "quit.",
         "Morrowlamp non riesce a salvare le impostazioni: il disco è di sola lettura. Le "
         "modifiche valgono fino alla chiusura."},
        {Kind::denied,
         "Morrowlamp could not save its settings: /home/ana/.config/app/settings.json cannot be "
         "written. Changes last until you quit.",
         "Morrowlamp non riesce a salvare le impostazioni: /home/ana/.config/app/settings.json "
         "non è scrivibile. Le modifiche valgono fino alla chiusura."},
        {Kind::other,
         "Morrowlamp could not save its settings in /home/ana/.config/app/settings.json. Changes "
         "last until you quit.",
         "Morrowlamp non riesce a salvare le impostazioni in /home/ana/.config/app/settings.json. "
         "Le modifiche valgono fino alla chiusura."},
    };
    // English and Italian are compared word for word. For Polish it is enough that the text
    // differs from the English, which shows that a translation exists for each kind.
    for (const auto& c : cases) {
        EXPECT_EQ(saveTroubleText({c.kind, path}, L10n::init("en", {})), c.en);
        EXPECT_EQ(saveTroubleText({c.kind, path}, L10n::init("it", {})), c.it);
        EXPECT_NE(saveTroubleText({c.kind, path}, L10n::init("pl", {})), c.en);
    }
}

} // namespace
} // namespace morrowlamp
