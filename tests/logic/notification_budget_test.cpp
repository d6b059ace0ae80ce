/*
 * Drives the notification budget with a fake clock and fake timers that move together, so a minute
 * passes without waiting. The tests spend from the budget, fold changes while nothing is left, and
 * advance time. The budget's callback records the count it releases and spends one itself.
 */
#include "logic/notification_budget.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>
#include <vector>

namespace morrowlamp {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakeTimers;

class NotificationBudgetTest : public ::testing::Test {
protected:
    NotificationBudgetTest() { timers.follow(clock); }

    // Posts what was released, as the application does.
    void spendAll(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            budget.spend();
        }
    }

    FakeClock clock;
    FakeTimers timers;
    std::vector<std::size_t> released;
    NotificationBudget budget{timers, clock, [this](std::size_t changes) {
                                  released.push_back(changes);
                                  budget.spend();
                              }};
};

TEST_F(NotificationBudgetTest, SixAMinuteThenWhatFoldsIsToldOnceOneFrees) {
    EXPECT_EQ(budget.left(), NotificationBudget::perWindow);
    spendAll(4);
    timers.advance(20s);
    spendAll(2);
    EXPECT_EQ(budget.left(), 0U);
    budget.fold(3);
    timers.advance(30s);
    budget.fold(5);
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(budget.folded(), 8U);
    timers.advance(10s); // the first four are a minute old
    EXPECT_EQ(released, std::vector<std::size_t>{8});
    EXPECT_EQ(budget.folded(), 0U);
    // Of six, the two spent at 20s still count at 60s, and the callback spent one on releasing the
    // eight: 6 - 2 - 1 = 3.
    EXPECT_EQ(budget.left(), 3U);
    timers.advance(NotificationBudget::window);
    EXPECT_EQ(budget.left(), NotificationBudget::perWindow);
    EXPECT_EQ(released.size(), 1U);
}

TEST_F(NotificationBudgetTest, AClockSetBackFreesWhatItSpent) {
    spendAll(NotificationBudget::perWindow);
    budget.fold(2);
    clock.time -= 1h;
    timers.follow(clock); // from the new time on
    // The six were spent at a time now an hour ahead of the clock. Counting them until it caught
    // up would hold the folded changes back that long.
    EXPECT_EQ(budget.left(), NotificationBudget::perWindow);
    timers.advance(NotificationBudget::window);
    EXPECT_EQ(released, std::vector<std::size_t>{2});
}

} // namespace
} // namespace morrowlamp
