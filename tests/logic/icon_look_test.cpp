// The eye's colour and count from the state.
#include "tests/logic/app_fixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

// --- the icon ------------------------------------------------------------------------

TEST(IconLook, FollowsTheState) {
    const Fleet ok = fleet({reachable("a")});
    const Fleet unknown = fleet({reachable("a", {problem("warn", "w")}, "unknown")});
    const Fleet warn = fleet({reachable("a", {}, "warn")});
    const Fleet bad = fleet({reachable("a", {problem("bad", "x")}, "bad")});
    const Fleet downFleet = fleet({down("a")});
    const std::optional<std::string> none;
    const std::optional<std::string> trouble = "The hub does not answer";
    EXPECT_EQ(AppDelegate::look(false, false, none, &bad), (IconLook{Pupil::grey, " ?"}));
    EXPECT_EQ(AppDelegate::look(true, true, none, &bad), (IconLook{Pupil::grey, " ?"}));
    EXPECT_EQ(AppDelegate::look(true, false, trouble, nullptr), (IconLook{Pupil::grey, " ?"}));
    EXPECT_EQ(AppDelegate::look(true, false, trouble, &bad), (IconLook{Pupil::grey, " 1"}));
    EXPECT_EQ(AppDelegate::look(true, false, none, &ok), (IconLook{Pupil::green, ""}));
    EXPECT_EQ(AppDelegate::look(true, false, none, &unknown), (IconLook{Pupil::grey, " 1"}));
    EXPECT_EQ(AppDelegate::look(true, false, none, &warn), (IconLook{Pupil::yellow, ""}));
    EXPECT_EQ(AppDelegate::look(true, false, none, &bad), (IconLook{Pupil::red, " 1"}));
    EXPECT_EQ(AppDelegate::look(true, false, none, &downFleet), (IconLook{Pupil::red, " 1"}));
    std::vector<Fleet::Draft::Agent> many;
    for (int i = 0; i < 15; ++i) {
        many.push_back(down("s" + std::to_string(i)));
    }
    const Fleet fifteen = fleet(many);
    EXPECT_EQ(AppDelegate::look(true, false, none, &fifteen).title, " 15");
}

} // namespace
} // namespace morrowlamp
