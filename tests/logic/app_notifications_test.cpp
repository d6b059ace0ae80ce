// Notifications: which, how titled, and what a click opens.
#include "tests/logic/app_fixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

// --- notifications -------------------------------------------------------------------

TEST_F(AppTest, NotifiesOneByOneUpToFourThenOnceInSummary) {
    // Changes are found by comparing one read with the next, so all five servers start out fine
    // and whatever the second read brings counts as new.
    watching(
        fleet({reachable("a"), reachable("b"), reachable("c"), reachable("d"), reachable("e")}));
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(
        fleetPath, fleetAnswer(fleet(
                       {down("a", "refused"), down("b"), reachable("c", {problem("bad", "disk")}),
                        reachable("d", {problem("warn", "load")}), reachable("e")}))));
    // a and b went down, c and d gained a problem, and e stayed as it was. That makes four
    // changes, the most that are still told one by one.
    ASSERT_EQ(notifier.posted.size(), 4U);
    EXPECT_EQ(notifier.posted[0].title, "a does not answer");
    EXPECT_EQ(notifier.posted[0].body, "refused");
    EXPECT_TRUE(notifier.posted[0].sound);
    EXPECT_EQ(notifier.posted[0].payload,
              (std::map<std::string, std::string>{{"hub", hubAddress}, {"server", "a"}}));
    // The word after the name follows the problem's severity: "bad" stays "bad", while "warn" is
    // written out as "warning" and makes no sound.
    EXPECT_EQ(notifier.posted[2].title, "c: bad");
    EXPECT_EQ(notifier.posted[3].title, "d: warning");
    EXPECT_FALSE(notifier.posted[3].sound);

    // Emptied so that the size and the indexes below count only what the next read posts.
    notifier.posted.clear();
    timers.advance(30s);
    // Against the read before, a and b are back, c and d are resolved and e is down: 2 + 2 + 1 = 5
    // changes, one over the limit, so a single summary replaces them all.
    ASSERT_TRUE(transport->answer(fleetPath,
                                  fleetAnswer(fleet({reachable("a"), reachable("b"), reachable("c"),
                                                     reachable("d"), down("e")}))));
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "5 changes on the fleet");
    EXPECT_EQ(notifier.posted[0].body, "Open the panel icon to see them.");
    // The summary stays silent even though e going down would have sounded on its own.
    EXPECT_FALSE(notifier.posted[0].sound);
    EXPECT_EQ(notifier.posted[0].payload,
              (std::map<std::string, std::string>{{"hub", hubAddress}})); // the hub's own page
}

TEST_F(AppTest, OnlyWantedKindsAreNotifiedAndBackFollowsDown) {
    launched();
    settings.values["notify.down"] = false;
    settings.values["notify.bad"] = std::string("no"); // not a boolean: counts as true
    // One setting covers both directions: with "notify.down" off, a coming back is dropped along
    // with b going down. Only c is left, as its setting is not a boolean.
    app->notify(*app->hubs().front(), {{Change::Kind::back, "a", ""},
                                       {Change::Kind::down, "b", ""},
                                       {Change::Kind::bad, "c", "x"}});
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "c: bad");
    notifier.posted.clear();
    // Changed after launch and without a restart: the settings are looked up at each notify, so
    // the very change dropped above is posted now.
    settings.values["notify.down"] = true;
    app->notify(*app->hubs().front(), {{Change::Kind::back, "a", ""}});
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "a answers again");
}

// Each kind of change, as its notification reads and sounds. A body of none: not
// looked at here.
TEST_F(AppTest, EachChangeIsTitledAndSoundedByItsKind) {
    using Kind = Change::Kind;
    // For automatic changes the action state picks the title, and an empty state gives "needs
    // you". Where the last field is filled, as with "restart", it goes on a line of its own before
    // the text, giving "restart\nt".
    const struct {
        Change change;
        const char* title;
        const char* body;
        bool sound;
    } cases[] = {
        {{Kind::down, "a", "refused"}, "a does not answer", "refused", true},
        {{Kind::back, "a", ""}, "a answers again", nullptr, false},
        {{Kind::bad, "c", "disk"}, "c: bad", nullptr, true},
        {{Kind::warn, "d", "load"}, "d: warning", nullptr, false},
        {{Kind::resolved, "d", "load"}, "d: resolved", nullptr, false},
        {{Kind::automatic, "a", "restarted nginx", ActionState::done, ""},
         "a: fixed on its own",
         "restarted nginx",
         false},
        {{Kind::automatic, "b", "t", ActionState::failed, "restart"},
         "b: a fix on its own failed",
         "restart\nt",
         true},
        {{Kind::automatic, "c", "t", ActionState::off, ""},
         "c: autonomy turned itself off",
         nullptr,
         true},
        {{Kind::automatic, "d", "t", {}, ""}, "d: needs you", nullptr, true},
    };
    launched();
    for (const auto& c : cases) {
        notifier.posted.clear();
        timers.advance(NotificationBudget::window); // each case within a budget of its own
        app->notify(*app->hubs().front(), {c.change});
        // Must stop the test when it fails, since the lines below read the first notification.
        ASSERT_EQ(notifier.posted.size(), 1U) << c.title;
        EXPECT_EQ(notifier.posted[0].title, c.title);
        if (c.body != nullptr) {
            EXPECT_EQ(notifier.posted[0].body, c.body) << c.title;
        }
        EXPECT_EQ(notifier.posted[0].sound, c.sound) << c.title;
    }
}

TEST_F(AppTest, SevenChangesOfWhichThreeAreWantedGiveThreeNotifications) {
    launched();
    // Drops the four warnings made below and leaves the three resolved changes.
    settings.values["notify.warn"] = false;
    std::vector<Change> found;
    for (int i = 0; i < 4; ++i) {
        found.emplace_back(Change::Kind::warn, "w" + std::to_string(i), "x");
    }
    for (int i = 0; i < 3; ++i) {
        found.emplace_back(Change::Kind::resolved, "r" + std::to_string(i), "x");
    }
    app->notify(*app->hubs().front(), found);
    // Seven changes would be over the limit of four and give one summary. Three notifications show
    // that unwanted kinds are removed before the changes are counted.
    EXPECT_EQ(notifier.posted.size(), 3U);
}

TEST_F(AppTest, NothingIsPostedWhenTheApplicationIsNotIdentified) {
    // Replaces the fixture's application with one built from the same services but for this flag,
    // which has to be set before construction.
    app = std::make_unique<AppDelegate>([&] {
        auto out = services();
        out.applicationIdentified = false;
        return out;
    }());
    app->launch();
    app->notify(*app->hubs().front(), {{Change::Kind::down, "a", ""}});
    EXPECT_TRUE(notifier.posted.empty());
    // Launching installed no click handler either, so the notifier is left unused in both
    // directions.
    EXPECT_FALSE(notifier.clicked);
}

TEST_F(AppTest, AClickOpensTheServersPageTheHubOrTheDownload) {
    watching();
    settings.values["browser"] = std::string("alpha.desktop");
    // The space in the name has to be escaped for the address, so "web 1" is opened as "web%201".
    notifier.clicked({{"server", "web 1"}}, "default", "");
    notifier.clicked({}, "default", "token-2");            // a summary, or "Paired with…"
    notifier.clicked({{"update", "true"}}, "default", ""); // no update known: nothing
    ASSERT_EQ(browsers.opened.size(), 2U);
    EXPECT_EQ(browsers.opened[0], (std::pair<std::string, std::optional<std::string>>{
                                      hubAddress + "/agents/web%201/", "alpha.desktop"}));
    EXPECT_EQ(browsers.opened[1].first, hubAddress);
    // Each opened page gets the token of its own click, even an empty one, and the click that
    // opened nothing leaves no entry.
    EXPECT_EQ(browsers.tokens, (std::vector<std::string>{"", "token-2"}));
}

// While no notification service answers the menu says so, and the changes meanwhile
// are counted; when one answers again, one notification says how many were not shown,
// and they are in Recent changes.
TEST_F(AppTest, WithoutANotificationServiceTheMenuSaysSoAndTheChangesAreCounted) {
    const std::string said = "Notifications cannot be shown: no notification service is running";
    watching(fleet({reachable("web1"), reachable("db1")}));
    // The application has to have set this callback at launch; the test calls it directly to play
    // the notification service going and coming back.
    ASSERT_TRUE(notifier.availability);
    notifier.availability(false, 0);
    EXPECT_TRUE(hasEntry(app->status().menu(), said));
    timers.advance(AppDelegate::readInterval);
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(fleet({down("web1"), down("db1")}))));
    // Taken after the read, so that the check further down measures only what the service's return
    // adds.
    const auto posted = notifier.posted.size();
    // Kept in a variable because the iterator found below points into it.
    const auto menu = app->status().menu();
    const auto recent = std::find_if(
        menu.begin(), menu.end(), [](const MenuEntry& e) { return e.title == "Recent changes"; });
    ASSERT_NE(recent, menu.end());
    // Both changes are listed although no notification could be shown for them.
    EXPECT_EQ(recent->submenu.size(), 2U);
    // The one reported here is added to the two the application counted itself, web1 and db1 going
    // down: 1 + 2 = 3 in the title below.
    notifier.availability(true, 1); // the one the notifier dropped before it knew
    EXPECT_FALSE(hasEntry(app->status().menu(), said));
    ASSERT_EQ(notifier.posted.size(), posted + 1);
    EXPECT_EQ(notifier.posted.back().title,
              "3 changes could not be shown: no notification service was running");
    EXPECT_EQ(notifier.posted.back().body, "They are in Recent changes.");
    // Back, changes are told one by one again.
    timers.advance(AppDelegate::readInterval);
    // db1 is down in both reads, so web1 coming back is the only change to tell.
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(fleet({reachable("web1"), down("db1")}))));
    EXPECT_EQ(notifier.posted.back().title, "web1 answers again");
}

} // namespace
} // namespace morrowlamp
