/*
 * Checks that NetworkWatcher reports a return to online once, and nothing else. A fake
 * NetworkManager on the private bus answers Qt's backend: a test queues a new state to the fake's
 * thread, the fake stores it and signals it, Qt updates its reachability, and the watcher emits
 * back. The steps run across threads and the bus, so results are polled for. A table then checks
 * the rule for what counts as a return on its own.
 */
#include "platform/network_watcher.h"
#include "tests/support/wait_for.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using Reachability = QNetworkInformation::Reachability;
using testing::settle;
using testing::waitFor;

// NetworkManager's states and device types, as it puts them on the bus.
constexpr uint disconnected = 20;
constexpr uint connectedGlobal = 70;
constexpr uint fullConnectivity = 4;
constexpr uint noConnectivity = 1;

// NetworkManager as Qt's backend sees it: its name, its State and Connectivity, and
// their changes, on a connection and a thread of its own (the backend asks for the
// properties with a blocking call).
class FakeNetworkManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(uint Connectivity READ connectivity)

public:
    uint state() const { return state_; }
    uint connectivity() const { return connectivity_; }

    // Runs on its own thread.
    Q_INVOKABLE void set(uint state, uint connectivity) {
        // The values are stored before the signals go out, so a backend that asks in response to a
        // signal gets the new ones.
        state_ = state;
        connectivity_ = connectivity;
        const QVariantMap changed{{"State", state}, {"Connectivity", connectivity}};
        // The change is announced in both forms: the standard properties signal, which names the
        // interface and ends with a list of invalidated properties, empty here, and
        // NetworkManager's own signal, which carries the map alone.
        QDBusMessage standard =
            QDBusMessage::createSignal("/org/freedesktop/NetworkManager",
                                       "org.freedesktop.DBus.Properties", "PropertiesChanged");
        standard << QString("org.freedesktop.NetworkManager") << changed << QStringList();
        QDBusMessage own =
            QDBusMessage::createSignal("/org/freedesktop/NetworkManager",
                                       "org.freedesktop.NetworkManager", "PropertiesChanged");
        own << changed;
        // Looks up the connection that SetUp opened under this name; it does not open another.
        QDBusConnection bus(QStringLiteral("network-manager"));
        bus.send(standard);
        bus.send(own);
    }

private:
    uint state_ = connectedGlobal;
    uint connectivity_ = fullConnectivity;
};

// The private session bus plays the system bus, where the fake takes NetworkManager's
// name before Qt's backend looks for it.
class NetworkWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before Qt first connects to the system bus, since the address is read at
        // that moment.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
        auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "network-manager");
        ASSERT_TRUE(bus.registerService("org.freedesktop.NetworkManager"));
        thread.start();
        // Calls from the bus are delivered on the object's own thread. If that were the test's
        // thread, the backend's blocking call would wait for an answer its own thread should give.
        manager.moveToThread(&thread);
        ASSERT_TRUE(bus.registerObject("/org/freedesktop/NetworkManager", &manager,
                                       QDBusConnection::ExportAllProperties));
    }

    void TearDown() override {
        // Leaves the bus first, so no new call arrives while the thread ends. The wait matters
        // because destroying a QThread that still runs aborts the program.
        QDBusConnection::disconnectFromBus("network-manager");
        thread.quit();
        thread.wait();
    }

    void set(uint state, uint connectivity) {
        // Queued onto the fake's thread, so this returns before the state has changed and callers
        // have to wait for the effect.
        QMetaObject::invokeMethod(&manager, "set", Qt::QueuedConnection, Q_ARG(uint, state),
                                  Q_ARG(uint, connectivity));
    }

    FakeNetworkManager manager;
    QThread thread;
};

TEST_F(NetworkWatcherTest, SaysBackWhenNetworkManagerIsOnlineAgain) {
    NetworkWatcher watcher("networkmanager");
    ASSERT_TRUE(watcher.watching());
    int back = 0;
    QObject::connect(&watcher, &NetworkWatcher::back, [&] { ++back; });
    settle(200);
    EXPECT_EQ(back, 0); // online from the start: nothing came back

    set(disconnected, noConnectivity);
    // Qt must have noticed the loss before the network returns. Otherwise it might see no change
    // at all, and there would be nothing to come back from.
    EXPECT_TRUE(waitFor([] {
        return QNetworkInformation::instance()->reachability() == Reachability::Disconnected;
    }));
    EXPECT_EQ(back, 0);
    set(connectedGlobal, fullConnectivity);
    EXPECT_TRUE(waitFor([&] { return back == 1; }));
    // The fake sends two signals for one change; the pause shows that they do not count as two
    // returns.
    settle(200);
    EXPECT_EQ(back, 1);
}

TEST(NetworkWatcher, CountsOnlyTheReturnToOnline) {
    // The state before, the state after, and whether that is a return. It is one when the new
    // state is Online and the old one was not, so Unknown to Online counts too.
    const std::pair<std::pair<Reachability, Reachability>, bool> cases[] = {
        {{Reachability::Disconnected, Reachability::Online}, true},
        {{Reachability::Local, Reachability::Online}, true},
        {{Reachability::Site, Reachability::Online}, true},
        {{Reachability::Unknown, Reachability::Online}, true},
        {{Reachability::Online, Reachability::Online}, false},
        {{Reachability::Online, Reachability::Disconnected}, false},
        {{Reachability::Disconnected, Reachability::Local}, false},
    };
    for (const auto& [change, back] : cases) {
        EXPECT_EQ(NetworkWatcher::cameBack(change.first, change.second), back)
            << static_cast<int>(change.first) << " to " << static_cast<int>(change.second);
    }
}

} // namespace
} // namespace morrowlamp

#include "network_watcher_test.moc"
