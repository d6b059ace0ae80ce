#include "logic/recent_changes.h"
#include "logic/setting_keys.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace std::chrono_literals;
using testing::FakeSettings;
using testing::FakeTimers;

const Clock::TimePoint noon{std::chrono::hours(24 * 365 * 57)};

RecentChange changeOf(const std::string& hub, const std::string& server) {
    return {noon, hub, server, server + " does not answer"};
}

TEST(RecentChanges, EachHubKeepsItsLastTwentyWhateverTheOthersDo) {
    FakeSettings settings;
    FakeTimers timers;
    RecentChanges recent(settings, timers);
    recent.add({changeOf("https://quiet.lan", "db1")});
    for (int i = 0; i < 50; ++i) {
        recent.add({changeOf("https://busy.lan", "s" + std::to_string(i))});
    }
    ASSERT_EQ(recent.all().size(), RecentChanges::kept + 1);
    EXPECT_EQ(recent.all().front().server, "s49"); // newest first
    EXPECT_EQ(recent.all().back().server, "db1");
    // What a start reads back is what was kept.
    timers.advance(RecentChanges::saveDelay);
    const RecentChanges again(settings, timers);
    EXPECT_EQ(again.all(), recent.all());
}

TEST(RecentChanges, AServersNameTooLongIsNotKeptButItsRowIs) {
    FakeSettings settings;
    FakeTimers timers;
    RecentChanges recent(settings, timers);
    const std::string endless(RecentChanges::longestServer + 1, 'x');
    // Its title is as the menu shows it, cut.
    recent.add({{noon, "https://box.lan", endless, "xxx\u2026 does not answer"},
                changeOf("https://box.lan", "web1")});
    ASSERT_EQ(recent.all().size(), 2U);
    EXPECT_EQ(recent.all()[0].server, "web1");
    EXPECT_EQ(recent.all()[1].server, "");
    EXPECT_EQ(recent.all()[1].hub, "https://box.lan");
    timers.advance(RecentChanges::saveDelay);
    std::size_t stored = 0;
    for (const auto& field :
         settings.strings(SettingKeys::recent).value_or(std::vector<std::string>{})) {
        stored += field.size();
    }
    EXPECT_LT(stored, endless.size());
}

} // namespace
} // namespace morrowlamp
