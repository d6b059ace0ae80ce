/*
 * Checks the table of notification kinds and how changes become announcements. A change leads to
 * one row, which holds its setting key, default, menu row and titles. From a list of changes,
 * announcements() leaves out those whose row the caller's filter refuses or whose server is muted,
 * then tells the rest one by one or as a single summary. The first tests hold the table against
 * the setting keys, the change kinds and the text table; the later ones run lists of changes
 * through it.
 */
#include "logic/announcements.h"
#include "logic/notification_kind.h"
#include "logic/setting_keys.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace morrowlamp {
namespace {

using Kind = Change::Kind;

TEST(NotificationKind, EveryChangeHasOneKindAndBackFollowsDown) {
    std::set<std::string_view> keys;
    for (const auto& kind : NotificationKind::all()) {
        EXPECT_TRUE(SettingKeys::isKnown(kind.settingKey)) << kind.settingKey;
        // The insert fails on a key already seen, so two rows sharing one setting fail here.
        EXPECT_TRUE(keys.insert(kind.settingKey).second) << kind.settingKey;
    }
    EXPECT_EQ(keys.size(), 5U);
    // These are on until the user says otherwise; a later kind may start off.
    for (const auto key :
         {"notify.down", "notify.bad", "notify.warn", "notify.resolved", "notify.auto"}) {
        const auto kinds = NotificationKind::all();
        const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                       [key](const auto& one) { return one.settingKey == key; });
        // Has to stop the test, since the next line reads through the iterator.
        ASSERT_NE(kind, kinds.end()) << key;
        EXPECT_TRUE(kind->byDefault) << key;
    }
    const std::pair<Change, std::string_view> cases[] = {
        {{Kind::down, "a", ""}, "notify.down"},
        {{Kind::back, "a", ""}, "notify.down"},
        {{Kind::bad, "a", "x"}, "notify.bad"},
        {{Kind::warn, "a", "x"}, "notify.warn"},
        {{Kind::resolved, "a", "x"}, "notify.resolved"},
        {{Kind::automatic, "a", "x", ActionState::done}, "notify.auto"},
        {{Kind::automatic, "a", "x", ActionStateWord::read("stuck")}, "notify.auto"},
    };
    for (const auto& [change, key] : cases) {
        EXPECT_EQ(NotificationKind::of(change).settingKey, key) << Change::raw(change.kind);
    }
}

// Every kind of change the core finds (each has its raw name) has a row, for any state
// of an action: a kind without one would end the program when it first came.
TEST(NotificationKind, EveryKindOfChangeHasItsRow) {
    int kinds = 0;
    // Walks the enum from zero up to the first value without a raw name, so the kinds must stay
    // contiguous from zero.
    for (auto kind = Kind{}; !Change::raw(kind).empty();
         kind = static_cast<Kind>(static_cast<int>(kind) + 1)) {
        ++kinds;
        // Runs the lookup in a child process: a missing row ends only the child, and the loop goes
        // on to name the other kinds that fail. Exit code 0 is reached only if the lookup returns.
        EXPECT_EXIT(
            {
                (void)NotificationKind::of(kind, ActionStateWord::read("never seen"));
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << Change::raw(kind);
    }
    // Catches a walk that stopped early; a new kind of change must raise this count.
    EXPECT_EQ(kinds, 6);
}

TEST(NotificationKind, EveryTitleAndRowIsInTheTextTable) {
    const auto& table = L10n::table();
    for (const auto& kind : NotificationKind::all()) {
        EXPECT_TRUE(table.contains(kind.menuRow)) << kind.menuRow;
        for (const auto& announcement : kind.announcements) {
            EXPECT_TRUE(table.contains(announcement.title)) << announcement.title;
        }
    }
}

TEST(NotificationKind, TurningAKindOffKeepsOnlyTheOthers) {
    const auto text = L10n::init("en", {});
    const std::vector<Change> found{{Kind::back, "a", ""},
                                    {Kind::down, "b", ""},
                                    {Kind::resolved, "c", "x"},
                                    {Kind::automatic, "d", "x", ActionState::running}};
    // Refusing notify.down drops both a and b, because a server coming back shares the key of one
    // going down. That leaves c and d, in the order found.
    const auto noDown = announcements(
        found, [](const NotificationKind& kind) { return kind.settingKey != "notify.down"; }, text);
    ASSERT_EQ(noDown.size(), 2U);
    EXPECT_EQ(noDown[0].title, "c: resolved");
    EXPECT_EQ(noDown[1].title, "d: needs you");
    const auto onlyAuto = announcements(
        found, [](const NotificationKind& kind) { return kind.settingKey == "notify.auto"; }, text);
    ASSERT_EQ(onlyAuto.size(), 1U);
    EXPECT_EQ(onlyAuto[0].payload.at("server"), "d");
    const auto none = [](const NotificationKind&) { return false; };
    EXPECT_TRUE(announcements(found, none, text).empty());
}

// A muted server's change is told of neither alone nor in a summary's count.
TEST(NotificationKind, AMutedServersChangeCountsForNothing) {
    const auto text = L10n::init("en", {});
    const std::vector<Change> found{{Kind::down, "a", ""}, {Kind::down, "b", ""},
                                    {Kind::down, "c", ""}, {Kind::down, "d", ""},
                                    {Kind::down, "e", ""}, {Kind::down, "f", ""}};
    const auto all = [](const NotificationKind&) { return true; };
    const auto counted = announcements(found, all, text);
    ASSERT_EQ(counted.size(), 1U);
    EXPECT_EQ(counted[0].title, "6 changes on the fleet");
    const auto mutedBAndE = [](std::string_view server) { return server == "b" || server == "e"; };
    // Muted servers are taken out before the count is held against the summary threshold. Six
    // changes less b and e leave four, too few for a summary at summaryFrom, so each is told
    // alone. With a threshold of 2, the same four become one summary that says 4, not 6.
    const auto told = announcements(found, all, text, summaryFrom, mutedBAndE);
    ASSERT_EQ(told.size(), 4U);
    EXPECT_EQ(told[0].title, "a does not answer");
    EXPECT_EQ(told[3].title, "f does not answer");
    const auto two = announcements(found, all, text, 2, mutedBAndE);
    ASSERT_EQ(two.size(), 1U);
    EXPECT_EQ(two[0].title, "4 changes on the fleet");
}

} // namespace
} // namespace morrowlamp
