// A Polish and an Italian user never meet English: every text the application shows
// (the menu in each state, notifications of every kind, alerts, the About window, the
// pairing's outcomes) is walked and checked against the table's English.
#include "core/model/fleet_writer.h"
#include "logic/app_delegate.h"
#include "logic/pair_failure.h"
#include "logic/setting_keys.h"
#include "tests/support/fakes.h"
#include "tests/support/fleet_builder.h"
#include "tests/support/untranslated.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

// Also the key under which the fake keychain holds the token, so the setting and the token must
// name the same address.
const std::string hubAddress = "https://box.lan:8490";
// The closing question mark keeps this from matching the long poll's path, /api/v1/fleet/wait.
const std::string fleetPath = "/api/v1/fleet?";
const std::string manifestPath = "/linux/latest.json";

// The parameter is a language tag. One fixture is made for each language, so the fakes, the app
// and the count of texts seen start afresh with it.
class Languages : public ::testing::TestWithParam<const char*>, protected FakeRig {
protected:
    // Built from the same tag the app is launched with, so what is shown is checked against the
    // table the app should have used.
    L10n text() const { return L10n::init(GetParam(), {}); }

    // Prepares the fakes first and launches after. It only adds: with false it leaves a hub and
    // token from an earlier call in place. The fakes outlive each app, so whatever a test set on
    // them carries over to the next launch.
    AppDelegate& launched(bool paired) {
        if (paired) {
            settings.values[std::string(SettingKeys::hub)] = hubAddress;
            keychain.tokens[hubAddress] = "tok";
        }
        auto with = services();
        with.preferredLanguages = {GetParam()};
        // The previous app, if there is one, is destroyed by this assignment, before the new one
        // launches.
        app = std::make_unique<AppDelegate>(std::move(with));
        app->launch();
        return *app;
    }

    // The app must ask before the fake can answer, so the order of the two steps matters. A failed
    // ASSERT in a helper leaves only the helper; the test goes on.
    void read(const Fleet& fleet) {
        app->read();
        ASSERT_TRUE(
            transport->answer(fleetPath, TransportResponse{200, FleetWriter::toJson(fleet)}));
    }

    // What the menu shows now, its submenus too.
    void noteMenu(const std::string& state) { noteEntries(state, status.menu()); }
    // Walks depth first: an entry's title, its description if it has one, then its submenu. An
    // empty submenu ends the recursion.
    void noteEntries(const std::string& state, const std::vector<MenuEntry>& entries) {
        for (const auto& entry : entries) {
            note(state + ", menu", entry.title);
            if (!entry.description.empty()) {
                note(state + ", menu description", entry.description);
            }
            noteEntries(state, entry.submenu);
        }
    }
    void noteNotifications(const std::string& state) {
        for (const auto& posted : notifier.posted) {
            note(state + ", notification", posted.title);
            note(state + ", notification", posted.body);
            for (const auto& action : posted.actions) {
                note(state + ", notification button", action.label);
            }
        }
        // Emptied so that the next call reports only what came after this one, under its own state
        // name. The test also counts on it where it expects exactly one notification.
        notifier.posted.clear();
    }

    // Counts the text before checking it, and fails without stopping, so one run lists every
    // English text with the place it was shown.
    void note(const std::string& where, const std::string& shown) {
        ++seen;
        if (const auto english = untranslated(shown, text())) {
            ADD_FAILURE() << where << ": \"" << shown << "\" is English (\"" << *english << "\")";
        }
    }

    std::unique_ptr<AppDelegate> app;
    // How many texts were checked. The test compares it with a floor at its end, since a walk over
    // empty menus would find no English either.
    int seen = 0;
};

TEST_P(Languages, NoEnglishAnywhereTheUserLooks) {
    // Not paired; settings that could not be read.
    settings.unreadAtStart =
        SettingsStore::Unread{SettingsStore::Unread::Kind::unreadable, "/home/ana/settings.json"};
    launched(false);
    noteMenu("not paired");
    noteNotifications("unreadable settings");
    app->status().about();
    ASSERT_EQ(dialogs.abouts.size(), 1U);
    note("about", dialogs.abouts[0].tagline);
    note("about", dialogs.abouts[0].legal);
    note("about", dialogs.abouts[0].terms);

    // The keyring keeps the token: locked, then not running.
    settings.unreadAtStart = SettingsStore::Unread{SettingsStore::Unread::Kind::setAside,
                                                   "/home/ana/settings.json.broken"};
    keychain.unusable = Keychain::Found::locked;
    launched(true);
    noteMenu("keyring locked");
    noteNotifications("settings set aside");
    keychain.unusable = Keychain::Found::unavailable;
    launched(true);
    noteMenu("no keyring");
    // The same, before any pairing.
    settings.values.clear();
    launched(false);
    noteMenu("no keyring, not paired");
    keychain.unusable = Keychain::Found::locked;
    launched(false);
    noteMenu("keyring locked, not paired");
    keychain.unusable.reset();

    // Watching: every kind of change, one by one and in summary; the menu with more
    // lines than it shows.
    launched(true);
    read(fleet(
        {reachable("web1"), reachable("db1", {problem("warn", "lag")}), down("mail", "refused")}));
    noteNotifications("paired");
    std::vector<Fleet::Draft::Agent> many;
    for (int i = 0; i < 14; ++i) {
        many.push_back(reachable("s" + std::to_string(i), {problem("bad", "disk")}, "bad"));
    }
    many.push_back(down("web1"));
    many.push_back(reachable("mail"));
    read(fleet(many));
    noteNotifications("fourteen changes");
    noteMenu("many problems");
    // Muted for a while and until fine; a mute that runs out.
    app->status().mute(hubAddress, "s0", MuteFor::oneHour);
    app->status().mute(hubAddress, "s1", MuteFor::untilFine);
    noteMenu("muted servers");
    clock.time += 1h;
    timers.advance(1h);
    read(fleet(many));
    ASSERT_EQ(notifier.posted.size(), 1U);
    noteNotifications("a mute ran out");
    read(fleet({reachable("web1", {problem("bad", "disk")}, "bad")}));
    read(fleet({down("web1")}));
    noteNotifications("one change");
    app->notify(*app->hubs().front(), {{Change::Kind::down, "a", "", {}, ""},
                                       {Change::Kind::back, "a", "", {}, ""},
                                       {Change::Kind::bad, "a", "disk", {}, ""},
                                       {Change::Kind::warn, "a", "load", {}, ""}});
    app->notify(*app->hubs().front(), {{Change::Kind::resolved, "a", "disk", {}, ""},
                                       {Change::Kind::automatic, "a", "t", ActionState::done, ""},
                                       {Change::Kind::automatic, "b", "t", ActionState::failed, ""},
                                       {Change::Kind::automatic, "c", "t", ActionState::off, ""}});
    app->notify(*app->hubs().front(), {{Change::Kind::automatic, "d", "t", {}, ""}});
    noteNotifications("every kind");
    read(fleet({reachable("web1")}));
    noteMenu("all in order");

    // Reads that fail, each its own way.
    for (const TransportResult& failed :
         {TransportResult(TransportResponse{401, ""}), TransportResult(TransportFailure{"-"}),
          TransportResult(TransportFailure{"-", PeerCertificate{"DER", "#", "box"}})}) {
        app->status().checkNow();
        ASSERT_TRUE(transport->answer(fleetPath, failed));
        if (app->hubs().front()->watch().contact().failures() == 1) {
            timers.advance(1s); // said only once the attempt after it fails as well
            ASSERT_TRUE(transport->answer(fleetPath, failed));
        }
        noteMenu("a failed read");
    }

    // Updates: announced, asked for, up to date, failed.
    app->updates().check(true);
    ASSERT_TRUE(transport->answer(
        manifestPath,
        TransportResponse{200, R"({"version":"1.3.0","url":"https://example.org/d"})"}));
    noteNotifications("an update");
    noteMenu("an update");
    app->status().checkUpdatesNow();
    ASSERT_TRUE(transport->answer(
        manifestPath,
        TransportResponse{200, R"({"version":"2.0","url":"https://example.org/d"})"}));
    app->status().checkUpdatesNow();
    ASSERT_TRUE(transport->answer(
        manifestPath,
        TransportResponse{200, R"({"version":"1.0","url":"https://example.org/d"})"}));
    app->status().checkUpdatesNow();
    ASSERT_TRUE(transport->answer(manifestPath, TransportResponse{503, ""}));
    for (const auto& [message, informative] : dialogs.alerts) {
        note("alert", message);
        note("alert", informative);
    }
    for (const auto& asked : dialogs.asked) {
        note("question", asked.message);
        note("question", asked.informative);
        for (const auto& button : asked.buttons) {
            note("question", button);
        }
    }

    // Pairing: what the window says when the hub refuses, or the pairing cannot be kept,
    // and the notification of one that holds.
    for (const auto& refused : {HubError::refused(403, ""), HubError::unauthorized(""),
                                HubError::refused(502, "<html><body>Bad Gateway</body></html>")}) {
        note("pairing window", pairFailureText(refused, text()));
    }
    std::vector<std::string> failures;
    const auto hear = [&](const std::optional<std::string>& failure) {
        failures.push_back(failure.value_or(""));
    };
    keychain.failSaves = true;
    app->pairing().keep("https://other.lan", {"t", "u", "h"}, {}, hear);
    keychain.failSaves = false;
    settings.failWrites = true;
    app->pairing().keep("https://other.lan", {"t", "u", "h"}, {}, hear);
    settings.failWrites = false;
    app->pairing().keep("https://other.lan", {"t", "u", "h"}, {}, hear);
    ASSERT_EQ(failures.size(), 3U);
    note("pairing window", failures[0]);
    note("pairing window", failures[1]);
    noteNotifications("paired");

    // Two hubs: a section each, in every state its heading can say, and the tooltip.
    ASSERT_EQ(app->hubs().size(), 2U);
    noteMenu("two hubs, one reading");
    note("tooltip", status.shown.back().tip);
    ASSERT_TRUE(transport->answer(
        "https://other.lan/api/v1/fleet?",
        TransportResponse{200, FleetWriter::toJson(
                                   fleet({reachable("web1", {problem("bad", "disk")}, "bad"),
                                          reachable("db1", {problem("warn", "lag")}, "warn")}))}));
    read(fleet({reachable("web1")}));
    noteMenu("two hubs");
    EXPECT_EQ(std::count(status.shown.back().tip.begin(), status.shown.back().tip.end(), '\n'), 1);
    note("tooltip", status.shown.back().tip);
    app->status().checkHub("https://other.lan");
    ASSERT_TRUE(transport->answer("https://other.lan/api/v1/fleet?", TransportResponse{401, ""}));
    noteMenu("two hubs, one refused");
    note("tooltip", status.shown.back().tip);
    EXPECT_GT(seen, 120);
}

// The tag becomes the end of the test's name. GoogleTest takes only letters, digits and
// underscores there, so a tag with a hyphen would need changing first.
INSTANTIATE_TEST_SUITE_P(PolishAndItalian, Languages, ::testing::Values("pl", "it"),
                         [](const auto& param) { return std::string(param.param); });

// The check itself finds English where it is.
TEST(Untranslated, FindsEnglishAndLetsTranslationsAndNamesBe) {
    const auto pl = L10n::init("pl", {});
    EXPECT_EQ(untranslated("Check now", pl), "Check now");
    // A number in the shown text stands for the placeholder, and the result is the table's own
    // English text, not the text shown.
    EXPECT_EQ(untranslated("2 problems", pl), "{n} problems");
    // Found whole, or as its piece "all in order", which is a text of its own.
    EXPECT_TRUE(untranslated("1 server, all in order", L10n::init("it", {})));
    // English is found behind a server's name too; the text need not begin with it.
    EXPECT_TRUE(untranslated("web1: The hub does not answer at all", pl));
    EXPECT_FALSE(untranslated("Sprawdź teraz", pl));
    EXPECT_EQ(untranslated("1 problem", pl), std::nullopt); // Polish says it so too
    EXPECT_FALSE(untranslated("Morrowlamp · devhub", pl));
    EXPECT_FALSE(untranslated("web1: disk full", pl)); // the hub's own words
    // With the English table, English is the right answer and nothing is reported.
    EXPECT_FALSE(untranslated("Check now", L10n::init("en", {})));
}

} // namespace
} // namespace morrowlamp
