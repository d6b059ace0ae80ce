// What the user is told of one hub's batch of changes, and where its click leads,
// without the application around it.
#include "logic/announcer.h"
#include "logic/notification_target.h"
#include "logic/paired_hubs.h"
#include "tests/logic/hub_needs.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;
using Kind = Change::Kind;

const std::string box = "https://box.lan:8490";

// The hub the changes come from, paired before the mutes and the hubs are made.
struct PairedBox : FakeRig {
    PairedBox() { PairedHubs(settings).add(box); }
};

class AnnouncerTest : public ::testing::Test, protected PairedBox {
protected:
    Announcer::Needs needs(bool identified) {
        return announcerNeeds(*this, text, mutes, choices, hubs, identified);
    }
    Announcer::From from(std::optional<std::string> named = std::nullopt) {
        return {box, std::move(named), budget, nullptr, true, nullptr, nullptr, &recent()};
    }
    // The hub's last changes, as the menu lists them.
    RecentChanges& recent() { return hubs.at(box)->recent(); }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& one : notifier.posted) {
            out.push_back(one.title);
        }
        return out;
    }

    const L10n text = L10n::init("en", {});
    NotifyChoices choices{settings};
    Hubs hubs{hubNeeds(*this, text, std::nullopt, [] {})};
    MuteKeeper mutes{muteNeeds(*this, text, hubs)};
    Announcer announcer{needs(true)};
    NotificationBudget budget{timers, clock,
                              [this](std::size_t changes) { announcer.folded(from(), changes); }};
};

// Each notification carries its hub and server for the click, a server's one its mute
// button, and with several hubs the hub's name before its title.
TEST_F(AnnouncerTest, EachIsNamedAndLeadsBackToItsHub) {
    announcer.notify(from("work"), {{Kind::bad, "db1", "disk full"}});
    announcer.notify(from(), {{Kind::down, "web1", ""}});
    ASSERT_EQ(titles(), (std::vector<std::string>{"work · db1: bad", "web1 does not answer"}));
    const auto target = NotificationTarget::of(notifier.posted[0].payload);
    EXPECT_EQ(target, (NotificationTarget{box, "db1"}));
    ASSERT_EQ(notifier.posted[0].actions.size(), 1U);
    EXPECT_EQ(notifier.posted[0].actions[0].key, MuteKeeper::muteAction);
    // A summary leads to the hub alone, and has no button.
    announcer.folded(from(), 7);
    EXPECT_EQ(NotificationTarget::of(notifier.posted.back().payload),
              (NotificationTarget{box, std::nullopt}));
    EXPECT_TRUE(notifier.posted.back().actions.empty());
}

// Beyond six a minute, a hub's changes fold into one summary, posted once the minute
// allows; every change is among the hub's recent ones all the same.
TEST_F(AnnouncerTest, AChurningHubFoldsIntoOneSummaryAMinute) {
    for (int i = 0; i < 10; ++i) {
        announcer.notify(from(), {{i % 2 == 0 ? Kind::down : Kind::back, "web1", ""}});
    }
    EXPECT_EQ(notifier.posted.size(), NotificationBudget::perWindow);
    EXPECT_EQ(recent().all().size(), 10U);
    timers.advance(NotificationBudget::window);
    ASSERT_EQ(notifier.posted.size(), NotificationBudget::perWindow + 1);
    EXPECT_EQ(notifier.posted.back().title, "4 changes on the fleet");
}

// A kind switched off and a muted server count for nothing; a program the notification
// service cannot place posts nothing at all.
TEST_F(AnnouncerTest, WhatIsNotWantedIsNotTold) {
    settings.setBoolean("notify.down", false); // the first hub's choice
    mutes.mute(box, "db1", MuteFor::oneHour);
    announcer.notify(
        from(),
        {{Kind::down, "web1", ""}, {Kind::bad, "db1", "disk full"}, {Kind::bad, "mail", "queue"}});
    EXPECT_EQ(titles(), (std::vector<std::string>{"mail: bad"}));
    EXPECT_EQ(recent().all().size(), 3U);

    Announcer unplaced{needs(false)};
    unplaced.notify(from(), {{Kind::bad, "mail", "queue"}});
    unplaced.post({"Morrowlamp", "hello", false});
    EXPECT_EQ(notifier.posted.size(), 1U);
}

TEST(NotificationTarget, ReadsBackWhatItWrote) {
    const NotificationTarget cases[] = {
        {box, "db1"},
        {box, std::nullopt},
        {std::nullopt, std::nullopt, true},
        {std::nullopt, std::nullopt, false, true},
        {std::nullopt, std::nullopt},
    };
    for (const auto& target : cases) {
        EXPECT_EQ(NotificationTarget::of(target.payload()), target);
    }
    // Only "true" is the update; what else a payload holds is not read.
    EXPECT_FALSE(NotificationTarget::of({{"update", "yes"}, {"other", "x"}}).update);
}

} // namespace
} // namespace morrowlamp
