// The muted servers: how they are kept, when they end, and what a read ends.
#include "logic/mute_list.h"
#include "logic/setting_keys.h"
#include "tests/support/fakes.h"
#include "tests/support/fleet_builder.h"
#include "tests/support/time_zone.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;
using std::chrono::seconds;

const std::string home = "https://home.lan";
const std::string work = "https://work.lan:8490";

Clock::TimePoint at(long long secondsSinceEpoch) {
    return Clock::TimePoint(seconds(secondsSinceEpoch));
}

TEST(MuteList, StoredFormsReadBackAndDamagedOnesAreSkipped) {
    // The server is the rest of the string, spaces and all.
    for (const Mute& mute : {Mute{home, "db1", at(1766070000)}, Mute{work, "web 1 · eu", {}},
                             Mute{home, "x", at(0)}}) {
        EXPECT_EQ(MuteList::decode(MuteList::encode(mute)), mute) << MuteList::encode(mute);
    }
    EXPECT_EQ(MuteList::encode({home, "web 1", {}}), "fine https://home.lan web 1");
    EXPECT_EQ(MuteList::encode({home, "db1", at(1766070000)}), "1766070000 https://home.lan db1");
    for (const char* damaged :
         {"", "fine", "fine https://home.lan", "fine https://home.lan ",
          "soon https://home.lan db1", "12x https://home.lan db1", "fine  db1"}) {
        EXPECT_FALSE(MuteList::decode(damaged).has_value()) << '"' << damaged << '"';
    }

    FakeSettings settings;
    settings.values[std::string(SettingKeys::mutes)] = std::vector<std::string>{
        "fine https://home.lan db1", "garbage", "1766070000 https://home.lan web1",
        "5 https://home.lan db1"}; // a second mute of db1: the first holds
    const MuteList list(settings, home);
    EXPECT_EQ(list.all(), (std::vector<Mute>{{home, "db1", {}}, {home, "web1", at(1766070000)}}));
    EXPECT_TRUE(MuteList(settings, work).all().empty()) << "each hub reads its own";
    EXPECT_TRUE(MuteList(settings, std::nullopt).all().empty());
}

// Each hub writes its own entries where they stood, and leaves the other hubs'.
TEST(MuteList, AddingRemovingAndForgettingAHubAreWrittenAtOnce) {
    FakeSettings settings;
    MuteList homeList(settings, home);
    MuteList workList(settings, work);
    const auto stored = [&settings] {
        return std::get<std::vector<std::string>>(
            settings.values.at(std::string(SettingKeys::mutes)));
    };
    using Outcome = MuteList::Outcome;
    EXPECT_EQ(homeList.add("db1", at(100)), Outcome::saved);
    EXPECT_EQ(workList.add("db1", {}), Outcome::saved);
    EXPECT_EQ(homeList.add("db1", at(200)), Outcome::saved); // longer: the same mute
    EXPECT_EQ(stored(), (std::vector<std::string>{"200 https://home.lan db1",
                                                  "fine https://work.lan:8490 db1"}));
    EXPECT_TRUE(workList.muted("db1"));
    EXPECT_FALSE(workList.muted("web1"));
    EXPECT_EQ(workList.remove("web1"), Outcome::unchanged);
    EXPECT_EQ(workList.remove("db1"), Outcome::saved);
    EXPECT_EQ(stored(), (std::vector<std::string>{"200 https://home.lan db1"}));
    EXPECT_EQ(homeList.clear(), Outcome::saved);
    EXPECT_FALSE(settings.values.contains(std::string(SettingKeys::mutes)));
    EXPECT_EQ(MuteList(settings, std::nullopt).add("db1", {}), Outcome::unchanged);

    EXPECT_EQ(workList.add("web1", {}), Outcome::saved);
    settings.failWrites = true;
    EXPECT_EQ(homeList.add("db1", {}), Outcome::unsaved); // kept until the program ends
    EXPECT_TRUE(homeList.muted("db1"));
    EXPECT_EQ(workList.remove("web1"), Outcome::unsaved);
    EXPECT_FALSE(workList.muted("web1"));
}

TEST(MuteList, EndsComeInOrder) {
    FakeSettings settings;
    MuteList list(settings, home);
    list.add("a", at(300));
    list.add("b", {});
    list.add("d", at(200));
    EXPECT_EQ(list.nextEnd(at(0)), at(200));
    EXPECT_EQ(list.nextEnd(at(200)), at(300));
    EXPECT_EQ(list.nextEnd(at(300)), std::nullopt);

    EXPECT_TRUE(list.takeEnded(at(199)).empty());
    EXPECT_EQ(list.takeEnded(at(250)), (std::vector<Mute>{{home, "d", at(200)}}));
    EXPECT_EQ(list.takeEnded(at(1000)), (std::vector<Mute>{{home, "a", at(300)}}));
    EXPECT_EQ(list.all(), (std::vector<Mute>{{home, "b", {}}}));
    EXPECT_EQ(MuteList(settings, home).all(), list.all()) << "what ended is gone from the file";
}

// Settling after a read of one hub, case by case.
TEST(MuteList, AReadEndsTheMutesOfServersGoneOrFineAgain) {
    struct Case {
        const char* what;
        std::optional<Clock::TimePoint> until;
        std::vector<Fleet::Draft::Agent> fleet;
        bool stays;
    };
    const std::vector<Case> cases{
        {"timed, still bad", at(100), {reachable("db1", {problem("bad", "full")}, "bad")}, true},
        {"timed, fine", at(100), {reachable("db1")}, true},
        {"timed, gone", at(100), {reachable("web1")}, true}, // for now: see below
        {"until fine, still bad", {}, {reachable("db1", {problem("bad", "full")}, "bad")}, true},
        {"until fine, down", {}, {down("db1")}, true},
        {"until fine, warning", {}, {reachable("db1", {problem("warn", "lag")}, "warn")}, true},
        {"until fine, fine", {}, {reachable("db1")}, false},
        {"until fine, gone", {}, {}, true},
        {"until fine, locked", {}, {locked(down("db1"))}, false},
    };
    for (const auto& one : cases) {
        FakeSettings settings;
        MuteList list(settings, home);
        list.add("db1", one.until);
        // Another hub's server of that name is not this one.
        MuteList(settings, work).add("db1", {});
        list.settle(fleet(one.fleet), at(0));
        EXPECT_EQ(list.muted("db1"), one.stays) << one.what;
        EXPECT_TRUE(MuteList(settings, work).muted("db1")) << one.what;
    }
}

// A hub that restarts may list no servers, or not all, for a read or two: a mute goes
// with its server only once every read for ten minutes missed it.
TEST(MuteList, AServerGoneTakesItsMuteOnlyOnceGoneForTenMinutes) {
    FakeSettings settings;
    MuteList list(settings, home);
    list.add("db1", at(100000));
    list.add("web1", {});
    const auto without = fleet({reachable("mail")});
    const auto with = fleet({reachable("mail"), reachable("db1", {problem("bad", "full")}, "bad"),
                             reachable("web1", {problem("bad", "full")}, "bad")});
    list.settle(without, at(0));
    list.settle(without, at(599));
    EXPECT_TRUE(list.muted("db1"));
    EXPECT_TRUE(list.muted("web1"));
    EXPECT_EQ(settings.strings(SettingKeys::mutes)->size(), 2U);
    // Back once: the ten minutes start again.
    list.settle(with, at(600));
    list.settle(without, at(700));
    list.settle(without, at(1299));
    EXPECT_TRUE(list.muted("db1"));
    list.settle(without, at(1300));
    EXPECT_FALSE(list.muted("db1"));
    EXPECT_FALSE(list.muted("web1"));
    EXPECT_FALSE(settings.strings(SettingKeys::mutes));
}

// The next 08:00 where the user lives, across a change to summer time.
TEST(MuteList, TomorrowMorningIsTheNextEightOClockOfTheLocalTime) {
    const testing::TimeZone central("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        long long now;
        long long end;
    };
    // 2026-12-18 15:00 CET; 2026-12-18 03:00 CET; 2026-12-18 08:00 CET exactly;
    // 2026-03-28 22:00 CET, the night the clocks go forward: 08:00 CEST is 06:00 UTC.
    for (const auto& one : {Case{1797602400, 1797663600}, Case{1797559200, 1797577200},
                            Case{1797577200, 1797663600}, Case{1774731600, 1774764000}}) {
        EXPECT_EQ(MuteList::endOf(MuteFor::tomorrowMorning, at(one.now)), at(one.end)) << one.now;
    }
    EXPECT_FALSE(MuteList::morningIsToday(at(1797602400))); // 15:00
    EXPECT_TRUE(MuteList::morningIsToday(at(1797559200)));  // 03:00
    EXPECT_FALSE(MuteList::morningIsToday(at(1797577200))); // 08:00
    EXPECT_EQ(MuteList::endOf(MuteFor::oneHour, at(1000)), at(4600));
    EXPECT_EQ(MuteList::endOf(MuteFor::fourHours, at(1000)), at(15400));
    EXPECT_EQ(MuteList::endOf(MuteFor::untilFine, at(1000)), std::nullopt);
}

} // namespace
} // namespace morrowlamp
