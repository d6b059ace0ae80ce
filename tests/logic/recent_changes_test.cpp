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

// Each hub keeps its own last twenty; all of them share one list in the file, newest
// first, which each hub writes its own part of.
TEST(RecentChanges, EachHubKeepsItsLastTwentyWhateverTheOthersDo) {
    FakeSettings settings;
    FakeTimers timers;
    const std::string quietHub = "https://quiet.lan";
    const std::string busyHub = "https://busy.lan";
    RecentChanges quiet(settings, timers, quietHub);
    RecentChanges busy(settings, timers, busyHub);
    quiet.add({changeOf(quietHub, "db1")});
    for (int i = 0; i < 50; ++i) {
        busy.add({changeOf(busyHub, "s" + std::to_string(i))});
    }
    ASSERT_EQ(busy.all().size(), RecentChanges::kept);
    EXPECT_EQ(busy.all().front().server, "s49"); // newest first
    EXPECT_EQ(busy.all().back().server, "s30");
    ASSERT_EQ(quiet.all().size(), 1U);
    const auto merged = RecentChanges::merged({&quiet, &busy});
    ASSERT_EQ(merged.size(), RecentChanges::kept + 1);
    // What a start reads back is what was kept, for each hub.
    timers.advance(RecentChanges::saveDelay);
    const RecentChanges quietAgain(settings, timers, quietHub);
    const RecentChanges busyAgain(settings, timers, busyHub);
    EXPECT_EQ(quietAgain.all(), quiet.all());
    EXPECT_EQ(busyAgain.all(), busy.all());
    EXPECT_TRUE(RecentChanges(settings, timers, std::nullopt).all().empty());
    // A hub forgotten takes its own with it, and leaves the other's.
    quiet.clear();
    EXPECT_TRUE(RecentChanges(settings, timers, quietHub).all().empty());
    EXPECT_EQ(RecentChanges(settings, timers, busyHub).all(), busy.all());
}

// The menu's list is every hub's, newest first; the file keeps them so, as a version
// that knows one hub reads it.
TEST(RecentChanges, SeveralHubsReadAsOneListNewestFirst) {
    FakeSettings settings;
    FakeTimers timers;
    const std::string home = "https://home.lan";
    const std::string work = "https://work.lan";
    RecentChanges homeChanges(settings, timers, home);
    RecentChanges workChanges(settings, timers, work);
    homeChanges.add({{noon, home, "a", "a"}});
    workChanges.add({{noon + 1s, work, "b", "b"}});
    homeChanges.add({{noon + 2s, home, "c", "c"}, {noon + 2s, home, "d", "d"}});
    std::vector<std::string> order;
    for (const auto& change : RecentChanges::merged({&homeChanges, &workChanges})) {
        order.push_back(change.server);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"d", "c", "b", "a"}));
    timers.advance(RecentChanges::saveDelay);
    const auto fields = settings.strings(SettingKeys::recent).value_or(std::vector<std::string>{});
    std::vector<std::string> stored;
    for (std::size_t i = 2; i < fields.size(); i += 4) {
        stored.push_back(fields[i]);
    }
    EXPECT_EQ(stored, order);
}

TEST(RecentChanges, AServersNameTooLongIsNotKeptButItsRowIs) {
    FakeSettings settings;
    FakeTimers timers;
    RecentChanges recent(settings, timers, "https://box.lan");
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
