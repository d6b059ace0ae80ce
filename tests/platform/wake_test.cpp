/*
 * Exercises the wake watcher and the computer name on D-Bus connections the test controls. Signals
 * go out from one connection and reach the watcher on another, so each check of the count comes
 * after a wait.
 */
#include "platform/computer_name.h"
#include "platform/wake_watcher.h"
#include "tests/support/wait_for.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::settle;
using testing::waitFor;

QDBusMessage prepareForSleep(bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(
        "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    signal << sleeping;
    return signal;
}

// The private session bus plays the system bus: a connection of the test's takes
// logind's name and speaks for it.
TEST(WakeWatcher, SaysWokeWhenLogindSaysTheSleepIsOver) {
    auto logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "logind");
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    WakeWatcher watcher(QDBusConnection::sessionBus());
    int woke = 0;
    QObject::connect(&watcher, &WakeWatcher::woke, [&] { ++woke; });
    // A signal sent before the watcher's subscription stands would be lost, so it gets time to
    // settle first.
    settle(100);

    // True announces the start of the sleep, so only the later false may count.
    ASSERT_TRUE(logind.send(prepareForSleep(true)));
    settle();
    EXPECT_EQ(woke, 0);
    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    EXPECT_TRUE(waitFor([&] { return woke == 1; }));

    // The same signal from a connection that does not own logind's name: the count has to stay at
    // 1, so the sender matters as well as the path and member.
    auto impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
    ASSERT_TRUE(impostor.send(prepareForSleep(false)));
    settle();
    EXPECT_EQ(woke, 1);
    QDBusConnection::disconnectFromBus("impostor");
    QDBusConnection::disconnectFromBus("logind");
}

TEST(WakeWatcher, WithoutABusSaysNothingAndFailsNothing) {
    const auto none = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none");
    ASSERT_FALSE(none.isConnected());
    WakeWatcher watcher(none);
    int woke = 0;
    QObject::connect(&watcher, &WakeWatcher::woke, [&] { ++woke; });
    settle(100);
    EXPECT_EQ(woke, 0);
    QDBusConnection::disconnectFromBus("none");
}

TEST(ComputerName, PrefersThePrettyNameThenTheHostName) {
    EXPECT_EQ(ComputerName::choose("Ana's laptop", "ana-x1"), "Ana's laptop");
    // A name of blanks counts as no name, so the host name is next, and "Linux" is left when both
    // are empty.
    EXPECT_EQ(ComputerName::choose("  ", "ana-x1"), "ana-x1");
    EXPECT_EQ(ComputerName::choose("", ""), "Linux");
    // hostnamed is not on this bus: the host name stands in.
    const auto none = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none2");
    EXPECT_FALSE(ComputerName::get(none).isEmpty());
    QDBusConnection::disconnectFromBus("none2");
}

} // namespace
} // namespace morrowlamp
