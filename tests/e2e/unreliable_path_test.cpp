// The built program behind a path that fails as laptops' networks do (a tunnel that
// dies, a hub that refuses, a link that stalls), through the relay: never shown as fine
// while it cannot read the hub, never stuck once the path is back. The times it took
// go to the test's report (its properties).
#include "tests/support/notification_server.h"
#include "tests/support/panel_host.h"
#include "tests/support/relay.h"
#include "tests/support/started_program.h"
#include "tests/support/wait_for.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::Relay;
using testing::StartedProgram;
using testing::waitFor;

const QString noAnswer = "The hub does not answer";

class UnreliablePath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(panel.open());
        ASSERT_FALSE(StartedProgram::storePairing(hub, false, relay.base()).empty());
        ASSERT_TRUE(program.start(hub));
        // The first read: the menu holds the fleet.
        ASSERT_TRUE(waitFor([&] { return shows("Last read "); }, 15000));
    }

    // Whether the menu has a top-level entry starting so.
    bool shows(const QString& start) { return panel.entryStartingWith(start) >= 0; }

    // Milliseconds until `done` holds, or -1 past `limit`.
    template <class Done> qint64 timeUntil(Done done, int limit) {
        QElapsedTimer clock;
        clock.start();
        return waitFor(done, limit) ? clock.elapsed() : -1;
    }

    bool notified(const QString& part) const {
        for (const auto& one : server.received()) {
            if (one.summary.contains(part)) {
                return true;
            }
        }
        return false;
    }

    testing::DevhubProcess hub{{"--step", "0"}};
    Relay relay{static_cast<quint16>(std::stoi(hub.port()))};
    testing::NotificationServer server{true};
    testing::PanelHost panel;
    StartedProgram program;
};

// Refused: shown within 5 s; back: gone within 5 s.
TEST_F(UnreliablePath, ARefusedHubIsShownAtOnceAndClearedAtOnce) {
    relay.set(Relay::Mode::refuse);
    const auto shown = timeUntil([&] { return shows(noAnswer); }, 10000);
    RecordProperty("refused_shown_ms", static_cast<int>(shown));
    EXPECT_GE(shown, 0);
    EXPECT_LT(shown, 5000);
    relay.set(Relay::Mode::pass);
    const auto cleared = timeUntil([&] { return !shows(noAnswer); }, 10000);
    RecordProperty("refused_cleared_ms", static_cast<int>(cleared));
    EXPECT_GE(cleared, 0);
    EXPECT_LT(cleared, 5000);
    EXPECT_TRUE(program.stop());
}

// Two minutes of a dead path, with a change on the hub meanwhile: shown within 20 s,
// and the change notified within 10 s of the path's return, though every connection of
// the dead path is still open.
TEST_F(UnreliablePath, AChangeMadeWhileThePathWasDeadIsNotifiedSoonAfterItsReturn) {
    QElapsedTimer dead;
    dead.start();
    relay.set(Relay::Mode::dead);
    const auto shown = timeUntil([&] { return shows(noAnswer); }, 60000);
    RecordProperty("dead_shown_ms", static_cast<int>(shown));
    EXPECT_GE(shown, 0);
    EXPECT_LT(shown, 20000);
    hub.control("step"); // db1's disk fills up
    testing::settle(static_cast<int>(std::max<qint64>(0, 120000 - dead.elapsed())));
    const int frozen = relay.open();
    relay.set(Relay::Mode::pass);
    const auto told = timeUntil([&] { return notified("db1"); }, 20000);
    RecordProperty("dead_return_notified_ms", static_cast<int>(told));
    EXPECT_GE(told, 0);
    EXPECT_LT(told, 10000);
    EXPECT_FALSE(shows(noAnswer));
    EXPECT_GE(relay.open(), frozen > 0 ? 1 : 0); // what the dead path froze stays open
    EXPECT_TRUE(program.stop());
}

// A hub that resets every connection for three minutes: attempts come every few seconds
// at first and space out after two minutes.
TEST_F(UnreliablePath, AttemptsSpaceOutWhileTheHubStaysAway) {
    relay.set(Relay::Mode::reset);
    const int before = relay.accepted();
    testing::settle(60000);
    const int firstMinute = relay.accepted() - before;
    testing::settle(60000);
    const int second = relay.accepted();
    testing::settle(60000);
    const int thirdMinute = relay.accepted() - second;
    RecordProperty("attempts_first_minute", firstMinute);
    RecordProperty("attempts_third_minute", thirdMinute);
    EXPECT_GE(firstMinute, 10);
    EXPECT_LE(firstMinute, 20);
    EXPECT_LE(thirdMinute, 5);
    EXPECT_TRUE(shows(noAnswer));
    relay.set(Relay::Mode::pass);
    hub.control("step");
    // Any answer starts over: "Check now" is the user's way to ask at once.
    EXPECT_TRUE(waitFor([&] { return panel.entryStartingWith("Check now") >= 0; }, 5000));
    panel.click(panel.entryStartingWith("Check now"));
    EXPECT_GE(timeUntil([&] { return !shows(noAnswer); }, 5000), 0);
    EXPECT_TRUE(program.stop());
}

// A third of the connections stall: no wedge, every change still comes through, and
// the trouble shows only when an attempt and the round of fresh connections after it
// all stalled (how often it showed goes to the report).
TEST_F(UnreliablePath, ALinkThatStallsAThirdOfTheTimeNeverWedgesTheWatch) {
    relay.setStallShare(0.3);
    int shownTimes = 0;
    bool wasShown = false;
    for (int step = 0; step < 6; ++step) {
        hub.control("step");
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            const bool now = shows(noAnswer);
            shownTimes += (now && !wasShown) ? 1 : 0;
            wasShown = now;
            testing::settle(250);
        }
    }
    RecordProperty("stalls_trouble_shown", shownTimes);
    relay.setStallShare(0);
    hub.control("step");
    EXPECT_GE(timeUntil([&] { return !shows(noAnswer) && server.received().size() >= 2; }, 20000),
              0);
    EXPECT_TRUE(program.stop());
}

} // namespace
} // namespace morrowlamp
