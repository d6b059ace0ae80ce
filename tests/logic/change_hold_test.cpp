// One hub's changes held until they last, and what undoes what.
#include "logic/change_hold.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace std::chrono_literals;
using Kind = Change::Kind;

// A change leaves hold in one of two ways, and the tests watch both: as the return value of hold()
// when it goes at once, or through the callback when it outlives its hold.
class ChangeHoldTest : public ::testing::Test {
protected:
    ChangeHoldTest() { timers.follow(clock); }

    testing::FakeClock clock;
    testing::FakeTimers timers;
    std::vector<std::vector<Change>> lasted;
    // Declared last: it takes the timers and the clock, and its callback writes to lasted, so all
    // three must be constructed before it and destroyed after it.
    ChangeHold hold{timers, clock,
                    [this](std::vector<Change> changes) { lasted.push_back(std::move(changes)); }};
};

// Undoing takes opposite kinds on one server: down against back, or resolved against bad or warn.
// The text counts only for problems: an empty back undoes a down that said refused, but load
// resolved leaves disk full standing.
TEST(ChangeHold, ALaterChangeUndoesTheEarlierOfTheSameServerOnly) {
    const struct {
        Change later;
        Change earlier;
        bool undoes;
    } cases[] = {
        {{Kind::back, "db1", ""}, {Kind::down, "db1", "refused"}, true},
        {{Kind::down, "db1", ""}, {Kind::back, "db1", ""}, true},
        {{Kind::back, "web1", ""}, {Kind::down, "db1", ""}, false},
        {{Kind::resolved, "db1", "disk full"}, {Kind::bad, "db1", "disk full"}, true},
        {{Kind::resolved, "db1", "disk full"}, {Kind::warn, "db1", "disk full"}, true},
        {{Kind::bad, "db1", "disk full"}, {Kind::resolved, "db1", "disk full"}, true},
        {{Kind::resolved, "db1", "load"}, {Kind::bad, "db1", "disk full"}, false},
        {{Kind::bad, "db1", "disk full"}, {Kind::warn, "db1", "disk full"}, false},
        {{Kind::automatic, "db1", "x"}, {Kind::automatic, "db1", "x"}, false},
        {{Kind::down, "db1", ""}, {Kind::down, "db1", ""}, false},
        {{Kind::back, "caf\u00E9", ""}, {Kind::down, "cafe\u0301", ""}, true},
        {{Kind::resolved, "db1", "pr\u00EAt"}, {Kind::bad, "db1", "pre\u0302t"}, true},
    };
    for (const auto& [later, earlier, said] : cases) {
        EXPECT_EQ(undoes(later, earlier), said)
            << Change::raw(later.kind) << " after " << Change::raw(earlier.kind);
    }
}

TEST_F(ChangeHoldTest, AChangeUndoneWithinItsHoldIsNeverToldOneThatLastsIsToldOnce) {
    EXPECT_TRUE(hold.hold({{Kind::down, "db1", "refused"}}, 60s).empty());
    timers.advance(20s);
    EXPECT_TRUE(hold.hold({{Kind::back, "db1", ""}}, 60s).empty());
    EXPECT_EQ(hold.size(), 0U);
    // Long past both 60 s and 80 s, when the down and the back would have come due, so either one
    // left behind would show.
    timers.advance(120s);
    EXPECT_TRUE(lasted.empty());

    EXPECT_TRUE(
        hold.hold({{Kind::down, "db1", "refused"}, {Kind::bad, "web1", "disk"}}, 60s).empty());
    timers.advance(30s);
    // Held from 30 s on, so due at 90 s: the advance to 60 s below must bring the first two alone,
    // as one batch.
    EXPECT_TRUE(hold.hold({{Kind::warn, "mail", "queue"}}, 60s).empty());
    timers.advance(30s);
    ASSERT_EQ(lasted.size(), 1U);
    EXPECT_EQ(lasted[0],
              (std::vector<Change>{{Kind::down, "db1", "refused"}, {Kind::bad, "web1", "disk"}}));
    timers.advance(30s);
    ASSERT_EQ(lasted.size(), 2U);
    EXPECT_EQ(lasted[1], (std::vector<Change>{{Kind::warn, "mail", "queue"}}));
    timers.advance(10min);
    EXPECT_EQ(lasted.size(), 2U);
}

TEST_F(ChangeHoldTest, WithoutAHoldOrRoomChangesGoAtOnce) {
    EXPECT_EQ(hold.hold({{Kind::down, "db1", ""}}, 0s),
              (std::vector<Change>{{Kind::down, "db1", ""}}));
    std::vector<Change> many;
    // Counts up to held inclusive, one change more than there is room for. The last comes back at
    // once, and the older ones keep their places.
    for (std::size_t i = 0; i <= ChangeHold::held; ++i) {
        many.emplace_back(Kind::bad, "s" + std::to_string(i), "x");
    }
    const auto now = hold.hold(many, 60s);
    EXPECT_EQ(hold.size(), ChangeHold::held);
    ASSERT_EQ(now.size(), 1U);
    EXPECT_EQ(now[0].server, "s" + std::to_string(ChangeHold::held));
}

TEST_F(ChangeHoldTest, WhatIsDroppedOrClearedIsNeverTold) {
    hold.hold({{Kind::down, "db1", ""}, {Kind::down, "web1", ""}}, 60s);
    hold.drop("db1");
    timers.advance(60s);
    ASSERT_EQ(lasted.size(), 1U);
    EXPECT_EQ(lasted[0], (std::vector<Change>{{Kind::down, "web1", ""}}));
    hold.hold({{Kind::down, "mail", ""}}, 60s);
    hold.clear();
    timers.advance(60s);
    EXPECT_EQ(lasted.size(), 1U);
    {
        // Shares lasted with the fixture's hold and is destroyed with a change still waiting, so a
        // timer that outlived it would raise the count.
        ChangeHold gone(timers, clock, [this](std::vector<Change> changes) {
            lasted.push_back(std::move(changes));
        });
        gone.hold({{Kind::down, "mail", ""}}, 60s);
    }
    timers.advance(60s);
    EXPECT_EQ(lasted.size(), 1U);
}

} // namespace
} // namespace morrowlamp
