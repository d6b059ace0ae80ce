// Muting a server (from the menu or a notification's button, for a while or until it is
// fine), and the recent changes the menu keeps.
#include "tests/logic/app_fixture.h"
#include "tests/logic/menu_rows.h"
#include "tests/support/time_zone.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

// The entry at the end of `path` through the submenus, or none.
const MenuEntry* find(const std::vector<MenuEntry>& menu, std::vector<std::string> path) {
    // level goes down one submenu for each title. It and the result point into the menu passed in,
    // which must outlive them. An empty path gives none.
    const std::vector<MenuEntry>* level = &menu;
    const MenuEntry* found = nullptr;
    for (const auto& title : path) {
        // Titles are compared bare. The " >" and "(off)" seen in the expected lists are added by
        // rows() and are no part of a title.
        const auto at =
            std::find_if(level->begin(), level->end(),
                         [&title](const MenuEntry& entry) { return entry.title == title; });
        if (at == level->end()) {
            return nullptr;
        }
        found = &*at;
        level = &found->submenu;
    }
    return found;
}

// twoProblems() with web1 fine again.
Fleet twoProblemsButWebFine() {
    return fleet({reachable("web1"), reachable("db1", {problem("warn", "lag", 1, "c2")}, "warn"),
                  reachable("mail")});
}

class MuteTest : public AppTest {
protected:
    // The next read of the hub, thirty seconds on, answered with `next`.
    void nextRead(const Fleet& next) {
        // The clock tells the time and the timers run what is due; they are moved apart, so both
        // must go. The clock goes first, so that what the timers run already sees the new time.
        clock.time += 30s;
        timers.advance(30s);
        ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(next)));
    }

    // Chooses the menu's entry at `path`.
    void choose(std::vector<std::string> path) {
        // The menu is held here while the action runs, because entry points into it and the action
        // may change what the menu shows.
        const auto menu = status.menu();
        const auto* entry = find(menu, path);
        ASSERT_NE(entry, nullptr) << path.back();
        // An entry that is greyed or has no action could not be chosen by a user, so the test
        // stops instead of calling an empty function.
        ASSERT_TRUE(entry->enabled && entry->action) << path.back();
        entry->action();
    }

    std::vector<std::string> titles(const std::vector<Notification>& posted) const {
        std::vector<std::string> out;
        for (const auto& one : posted) {
            out.push_back(one.title);
        }
        return out;
    }
};

// web1 is bad and db1 has a warning: muting web1 leaves a yellow eye counting one.
TEST_F(MuteTest, AServerMutedFromTheMenuLeavesTheEyeAndTheCountsAndCanBeUnmuted) {
    watching(twoProblems());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::red, " 2"}));
    const auto before = status.menu();
    const auto* offered = find(before, {"Mute a server"});
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(rows(offered->submenu), (std::vector<std::string>{"web1 >", "db1 >"}));
    choose({"Mute a server", "web1", "for 1 hour"});
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::yellow, " 1"}));
    const auto menu = status.menu();
    const auto shown = rows(menu);
    const auto summary = std::find(shown.begin(), shown.end(), "1 problem (off)");
    ASSERT_NE(summary, shown.end());
    // Its line comes after those still needing attention, greyed by its dot.
    const auto lag = std::find(shown.begin(), shown.end(), "db1: lag");
    const auto muted = std::find(shown.begin(), shown.end(), "web1: muted until 01:00");
    ASSERT_NE(lag, shown.end());
    ASSERT_EQ(muted, lag + 1);
    const auto* line = find(menu, {"web1: muted until 01:00"});
    EXPECT_EQ(line->image, MenuEntry::Image::greyDot);
    EXPECT_EQ(line->description, "muted; choose to unmute");
    EXPECT_EQ(rows(find(menu, {"Mute a server"})->submenu), (std::vector<std::string>{"db1 >"}));
    EXPECT_EQ(settings.values.at(std::string(SettingKeys::mutes)),
              SettingsStore::Value(std::vector<std::string>{
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                     (clock.time + 1h).time_since_epoch())
                                     .count()) +
                  " " + hubAddress + " web1"}));

    choose({"web1: muted until 01:00"});
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::red, " 2"}));
    EXPECT_FALSE(app->mutes().muted(hubAddress, "web1"));
    EXPECT_FALSE(settings.values.contains(std::string(SettingKeys::mutes)));
}

TEST_F(MuteTest, EveryServerMutedMakesTheEyeGreenWithNoCount) {
    watching(twoProblems());
    // This mute has no end time, so its row names the condition instead. The other one, four hours
    // from 00:00, shows 04:00.
    choose({"Mute a server", "web1", "until it is fine again"});
    choose({"Mute a server", "db1", "for 4 hours"});
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::green, ""}));
    const auto shown = rows(status.menu());
    for (const char* row : {"3 servers, all in order (off)", "web1: muted until it is fine again",
                            "db1: muted until 04:00"}) {
        EXPECT_NE(std::find(shown.begin(), shown.end(), row), shown.end()) << row;
    }
    EXPECT_EQ(find(status.menu(), {"Mute a server"}), nullptr); // nothing left to mute
}

TEST_F(MuteTest, AMutedServerIsNotNotifiedButItsChangesAreListed) {
    watching(fleet({reachable("web1"), reachable("db1")}));
    app->status().mute(hubAddress, "db1", MuteFor::fourHours);
    nextRead(fleet({reachable("web1", {problem("bad", "disk full")}, "bad"), down("db1")}));
    EXPECT_EQ(titles(notifier.posted), (std::vector<std::string>{"web1: bad"}));
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::red, " 1"}));
    const auto menu = status.menu();
    const auto* recent = find(menu, {"Recent changes"});
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(rows(recent->submenu),
              (std::vector<std::string>{"00:00 · db1 does not answer", "00:00 · web1: bad"}));
}

TEST_F(MuteTest, TheNotificationsButtonMutesItsServerForAnHour) {
    watching(fleet({reachable("web1"), reachable("db1")}));
    nextRead(fleet({down("web1", "refused"), reachable("db1")}));
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].actions,
              (std::vector<Notification::Action>{{"mute-hour", "Mute for 1 hour"}}));
    // The button comes back through the same callback as a click, told apart by its action's name.
    // The server to mute is taken from the payload.
    notifier.clicked(notifier.posted[0].payload, "mute-hour", "token");
    EXPECT_TRUE(browsers.opened.empty()); // the button mutes; only the notification opens
    const auto* mute = app->mutes().find(hubAddress, "web1");
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(mute->until, clock.time + 1h);
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::green, ""}));

    // A summary names no server: no button.
    notifier.posted.clear();
    // This read adds a to d and takes db1 down, to set up the next one. What it posts is cleared,
    // as it is not what the test looks at.
    nextRead(fleet({down("web1"), down("db1"), reachable("a"), reachable("b"), reachable("c"),
                    reachable("d")}));
    notifier.posted.clear();
    // Five changes: db1 comes back and a, b, c and d go down. web1 is down in both reads and so
    // adds none. They are posted as one summary.
    nextRead(fleet({down("web1"), reachable("db1"), down("a"), down("b"), down("c"), down("d")}));
    ASSERT_FALSE(notifier.posted.empty());
    EXPECT_EQ(notifier.posted.back().title, "5 changes on the fleet");
    EXPECT_TRUE(notifier.posted.back().actions.empty());
}

// A mute that runs out says so once when its server still needs attention, with its worst
// problem, and nothing when it is fine by then.
TEST_F(MuteTest, AMuteRunningOutWhileTheServerStillNeedsAttentionSaysSo) {
    struct Case {
        const char* what;
        Fleet::Draft::Agent then;
        std::vector<std::string> titles;
        std::string body;
    };
    const std::vector<Case> cases{
        {"still bad",
         reachable("web1", {problem("warn", "load high"), problem("bad", "disk full")}, "bad"),
         {"web1 is no longer muted"},
         "disk full"},
        {"down", down("web1", "refused"), {"web1 is no longer muted"}, "does not answer"},
        {"fine", reachable("web1"), {}, ""},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        notifier.posted.clear();
        transport->calls.clear();
        watching(
            fleet({reachable("web1", {problem("bad", "disk full")}, "bad"), reachable("db1")}));
        app->status().mute(hubAddress, "web1", MuteFor::oneHour);
        // Changes come and go meanwhile, unsaid.
        nextRead(fleet({one.then, reachable("db1")}));
        EXPECT_TRUE(notifier.posted.empty());
        clock.time += 1h;
        timers.advance(1h);
        EXPECT_EQ(titles(notifier.posted), one.titles);
        if (!one.titles.empty()) {
            EXPECT_EQ(notifier.posted[0].body, one.body);
            EXPECT_EQ(notifier.posted[0].payload, (std::map<std::string, std::string>{
                                                      {"hub", hubAddress}, {"server", "web1"}}));
            EXPECT_EQ(notifier.posted[0].actions.size(), 1U);
        }
        EXPECT_FALSE(app->mutes().muted(hubAddress, "web1"));
        app.reset();
    }
}

TEST_F(MuteTest, UntilItIsFineAgainEndsWithTheFirstReadThatFindsItFine) {
    watching(twoProblems());
    app->status().mute(hubAddress, "web1", MuteFor::untilFine);
    nextRead(
        fleet({reachable("web1", {problem("warn", "almost full")}, "warn"),
               reachable("db1", {problem("warn", "lag", 1, "c2")}, "warn"), reachable("mail")}));
    EXPECT_TRUE(app->mutes().muted(hubAddress, "web1"));
    EXPECT_TRUE(notifier.posted.empty());
    nextRead(twoProblemsButWebFine());
    EXPECT_FALSE(app->mutes().muted(hubAddress, "web1"));
    EXPECT_TRUE(notifier.posted.empty()); // it was muted when it came right
    nextRead(twoProblems());
    EXPECT_EQ(titles(notifier.posted), (std::vector<std::string>{"web1: bad"}));
}

TEST_F(MuteTest, AServerGoneFromTheFleetTakesItsMuteWithIt) {
    watching(twoProblems());
    app->status().mute(hubAddress, "web1", MuteFor::fourHours);
    const auto withoutWeb =
        fleet({reachable("db1", {problem("warn", "lag", 1, "c2")}, "warn"), reachable("mail")});
    // Missing from one read, as from a hub that restarts: still muted.
    nextRead(withoutWeb);
    EXPECT_TRUE(app->mutes().muted(hubAddress, "web1"));
    // Missing from every read for ten minutes: gone for good, and its mute with it.
    for (int read = 0; read < 20; ++read) {
        nextRead(withoutWeb);
    }
    EXPECT_FALSE(app->mutes().muted(hubAddress, "web1"));
    EXPECT_FALSE(settings.values.contains(std::string(SettingKeys::mutes)));
    nextRead(twoProblems()); // back, and no longer muted
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::red, " 2"}));
}

// "Until tomorrow morning" chosen before 08:00 ends that very morning: then the choice
// says the hour, not "tomorrow".
TEST_F(MuteTest, UntilTomorrowMorningSaysItsHourWhenTheMorningIsThisOne) {
    const testing::TimeZone utc("UTC0"); // the tests' times of day are UTC's
    watching(twoProblems());             // at midnight
    const auto choices = [this] {
        return rows(find(status.menu(), {"Mute a server", "web1"})->submenu);
    };
    EXPECT_EQ(choices(), (std::vector<std::string>{"for 1 hour", "for 4 hours", "until 08:00",
                                                   "until it is fine again"}));
    clock.time += 15h;
    EXPECT_EQ(choices(),
              (std::vector<std::string>{"for 1 hour", "for 4 hours", "until tomorrow morning",
                                        "until it is fine again"}));
    clock.time += 9h; // midnight again: this morning's 08:00 once more
    choose({"Mute a server", "web1", "until 08:00"});
    const auto shown = rows(status.menu());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "web1: muted until 08:00"), shown.end());
}

TEST_F(MuteTest, MutesAndRecentChangesLastAcrossARestart) {
    watching(fleet({reachable("web1"), reachable("db1")}));
    nextRead(fleet({down("web1"), reachable("db1", {problem("bad", "disk full")}, "bad")}));
    app->status().mute(hubAddress, "web1", MuteFor::tomorrowMorning);
    app.reset(); // quitting writes what waited

    transport->calls.clear();
    launched();
    EXPECT_TRUE(app->mutes().muted(hubAddress, "web1"));
    ASSERT_TRUE(transport->answer(
        fleetPath, fleetAnswer(fleet(
                       {down("web1"), reachable("db1", {problem("bad", "disk full")}, "bad")}))));
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::red, " 1"}));
    EXPECT_EQ(rows(find(status.menu(), {"Recent changes"})->submenu),
              (std::vector<std::string>{"00:00 · db1: bad", "00:00 · web1 does not answer"}));
}

// Twenty-five changes, the newest first, twenty kept; a click opens what the
// notification would have.
TEST_F(MuteTest, RecentChangesKeepTheLastTwentyNewestFirst) {
    std::vector<Fleet::Draft::Agent> fine;
    std::vector<Fleet::Draft::Agent> down25;
    for (int i = 0; i < 25; ++i) {
        fine.push_back(reachable("s" + std::to_string(i)));
        down25.push_back(down("s" + std::to_string(i)));
    }
    watching(fleet(fine));
    EXPECT_EQ(rows(find(status.menu(), {"Recent changes"})->submenu),
              (std::vector<std::string>{"No changes yet (off)"}));
    nextRead(fleet(down25));
    EXPECT_EQ(titles(notifier.posted), (std::vector<std::string>{"25 changes on the fleet"}));
    const auto menu = status.menu();
    const auto recent = find(menu, {"Recent changes"})->submenu;
    ASSERT_EQ(recent.size(), 20U);
    EXPECT_EQ(recent.front().title, "00:00 · s24 does not answer");
    EXPECT_EQ(recent.back().title, "00:00 · s5 does not answer");
    recent[3].action();
    ASSERT_EQ(browsers.opened.size(), 1U);
    EXPECT_EQ(browsers.opened[0].first, hubAddress + "/agents/s21/");
    // Nothing is written for each read: within a second, once, so that a kill right
    // after loses nothing the menu showed.
    EXPECT_FALSE(settings.values.contains(std::string(SettingKeys::recent)));
    timers.advance(1s);
    EXPECT_EQ(
        std::get<std::vector<std::string>>(settings.values.at(std::string(SettingKeys::recent)))
            .size(),
        80U);
}

} // namespace
} // namespace morrowlamp
