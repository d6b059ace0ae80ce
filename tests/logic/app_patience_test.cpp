// Patience with changes: a hold until a change lasts, and a server that keeps changing
// told of once. The eye and the menu show every read at once, whatever is held.
#include "tests/logic/app_fixture.h"
#include "tests/logic/menu_rows.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

const Fleet& up() {
    static const Fleet fleet = testing::fleet({reachable("web1"), reachable("db1")});
    return fleet;
}
const Fleet& dbDown() {
    static const Fleet fleet = testing::fleet({reachable("web1"), down("db1")});
    return fleet;
}

class PatienceTest : public AppTest {
protected:
    void SetUp() override {
        watching(up());
        notifier.posted.clear();
    }

    // A second on, then every read asked for answered with `fleet` ("Check now" asks
    // for one at once).
    void readNow(const Fleet& fleet) {
        app->status().checkNow();
        timers.advance(1s);
        while (transport->answer(fleetPath, fleetAnswer(fleet))) {
        }
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& posted : notifier.posted) {
            out.push_back(posted.title);
        }
        return out;
    }

    // The menu's line of db1, or empty when there is none.
    std::string dbLine() {
        for (const auto& row : rows(app->status().menu())) {
            if (row.rfind("db1: ", 0) == 0) {
                return row;
            }
        }
        return {};
    }
};

// With a 1-minute hold, a server down for 20 s and back is never told of, one down for
// two minutes is told of once, and the menu showed both at once; the recent changes
// have every change as it came.
TEST_F(PatienceTest, AChangeHeldForAMinuteIsToldOnlyWhenItLasts) {
    app->status().setHold(hubAddress, 1min);
    readNow(dbDown());
    EXPECT_EQ(dbLine(), "db1: does not answer");
    EXPECT_TRUE(notifier.posted.empty());
    timers.advance(19s);
    readNow(up());
    EXPECT_EQ(dbLine(), "");
    timers.advance(2min);
    EXPECT_TRUE(notifier.posted.empty());
    const auto menu = app->status().menu();
    const auto recent = std::find_if(menu.begin(), menu.end(),
                                     [](const auto& e) { return e.title == "Recent changes"; });
    ASSERT_NE(recent, menu.end());
    const auto changes = rows(recent->submenu);
    ASSERT_EQ(changes.size(), 2U);
    EXPECT_NE(changes[0].find("db1 answers again"), std::string::npos);
    EXPECT_NE(changes[1].find("db1 does not answer"), std::string::npos);

    readNow(dbDown());
    EXPECT_EQ(dbLine(), "db1: does not answer");
    for (int i = 0; i < 4; ++i) {
        timers.advance(29s);
        readNow(dbDown());
    }
    EXPECT_EQ(titles(), std::vector<std::string>{"db1 does not answer"});
    EXPECT_EQ(notifier.posted[0].body, ""); // down() says no reason
}

// At once, as before: a server that goes down and back every second is told of for
// its first four changes, then once as flapping, then not at all while it flaps; its
// line says so. Ten minutes still, it is ordinary again.
TEST_F(PatienceTest, AServerFlappingEverySecondIsToldOnceAsFlapping) {
    for (int second = 0; second < 600; ++second) {
        readNow(second % 2 == 0 ? dbDown() : up());
    }
    EXPECT_EQ(titles(), (std::vector<std::string>{"db1 does not answer", "db1 answers again",
                                                  "db1 does not answer", "db1 answers again",
                                                  "db1 keeps changing: 5 changes in 10 minutes"}));
    EXPECT_EQ(notifier.posted.back().body, "db1 does not answer");
    EXPECT_EQ(notifier.posted.back().payload.at("server"), "db1");
    readNow(dbDown());
    EXPECT_EQ(dbLine(), "db1: does not answer · keeps changing");

    notifier.posted.clear();
    for (int i = 0; i < 21; ++i) { // still, down, for ten minutes and more
        timers.advance(29s);
        readNow(dbDown());
    }
    EXPECT_EQ(dbLine(), "db1: does not answer");
    readNow(up());
    EXPECT_EQ(titles(), std::vector<std::string>{"db1 answers again"});
}

// With a hold, the first changes of a flapping server undo each other: the one
// notification is the flapping one.
TEST_F(PatienceTest, WithAHoldAFlappingServerGivesOneNotification) {
    app->status().setHold(hubAddress, 1min);
    for (int second = 0; second < 300; ++second) {
        readNow(second % 2 == 0 ? dbDown() : up());
    }
    timers.advance(5min);
    EXPECT_EQ(titles(), std::vector<std::string>{"db1 keeps changing: 5 changes in 10 minutes"});
}

// The hold is the hub's own choice, in its menu, and kept.
TEST_F(PatienceTest, TheHoldIsChosenInTheMenuAndKept) {
    auto menu = app->status().menu();
    const auto find = [](const std::vector<MenuEntry>& in, const std::string& title) {
        return std::find_if(in.begin(), in.end(),
                            [&](const MenuEntry& e) { return e.title == title; });
    };
    auto hold = find(menu, "Notify when a change lasts");
    ASSERT_NE(hold, menu.end());
    EXPECT_EQ(rows(hold->submenu),
              (std::vector<std::string>{"At once [x]", "1 minute [ ]", "5 minutes [ ]"}));
    find(hold->submenu, "5 minutes")->action();
    app.reset();
    transport->calls.clear(); // the first run's requests went with it
    watching(up());
    menu = app->status().menu();
    hold = find(menu, "Notify when a change lasts");
    ASSERT_NE(hold, menu.end());
    EXPECT_EQ(rows(hold->submenu),
              (std::vector<std::string>{"At once [ ]", "1 minute [ ]", "5 minutes [x]"}));
}

} // namespace
} // namespace morrowlamp
