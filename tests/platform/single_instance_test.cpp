// One program per session: the first start answers org.freedesktop.Application, and a
// later one hands its request over, with the tokens its launcher gave it.
#include "platform/single_instance.h"
#include "tests/support/wait_for.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <gtest/gtest.h>
#include <thread>

namespace morrowlamp {
namespace {

using testing::waitFor;

const QString name = QStringLiteral("app.morrowlamp.TestInstance");

TEST(SingleInstance, TheLaunchersTokensTravelInThePlatformData) {
    EXPECT_EQ(SingleInstance::platformData("wl-1", "x11-1"),
              (QVariantMap{{"activation-token", "wl-1"}, {"desktop-startup-id", "x11-1"}}));
    EXPECT_EQ(SingleInstance::platformData({}, {}), QVariantMap{});
    struct Case {
        QVariantMap data;
        QString token;
    };
    for (const auto& one : {
             Case{{{"activation-token", "wl-1"}, {"desktop-startup-id", "x11-1"}}, "wl-1"},
             Case{{{"desktop-startup-id", "x11-1"}}, "x11-1"},
             Case{{{"activation-token", ""}, {"desktop-startup-id", "x11-1"}}, "x11-1"},
             Case{{{"activation-token", 42}}, ""}, // not a string: no token
             Case{{}, ""},
         }) {
        EXPECT_EQ(SingleInstance::tokenOf(one.data), one.token) << one.token.toStdString();
    }
}

// A second start's hand-over, and a launcher's own call as GNOME Shell makes it for a
// D-Bus-activatable entry.
TEST(SingleInstance, ASecondStartHandsOverItsHubAndToken) {
    SingleInstance first(QDBusConnection::sessionBus(), name);
    ASSERT_TRUE(first.claim());
    std::vector<std::pair<QString, QString>> heard;
    QObject::connect(
        &first, &SingleInstance::activated,
        [&heard](const QString& hub, const QString& token) { heard.emplace_back(hub, token); });

    // The second start on a connection and a thread of its own, as another process has:
    // its calls block until the first answers from its event loop.
    std::vector<bool> answered;
    std::thread later([&answered] {
        auto other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second-start");
        {
            SingleInstance second(other, name);
            answered.push_back(!second.claim());
            answered.push_back(
                second.handOver("https://box.lan", SingleInstance::platformData("wl-2", {})));
            answered.push_back(second.handOver({}, SingleInstance::platformData({}, "x11-2")));
        }
        auto launcher = QDBusMessage::createMethodCall(name, SingleInstance::objectPath(name),
                                                       "org.freedesktop.Application", "Activate");
        launcher << QVariantMap{{"activation-token", "from-the-shell"}};
        answered.push_back(other.call(launcher, QDBus::Block, 5000).type() ==
                           QDBusMessage::ReplyMessage);
        QDBusConnection::disconnectFromBus("second-start");
    });
    const bool all = waitFor([&] { return heard.size() == 3; });
    later.join();
    EXPECT_EQ(answered, (std::vector<bool>{true, true, true, true}));
    ASSERT_TRUE(all);
    EXPECT_EQ(heard[0], (std::pair<QString, QString>{"https://box.lan", "wl-2"}));
    EXPECT_EQ(heard[1], (std::pair<QString, QString>{QString(), "x11-2"}));
    EXPECT_EQ(heard[2], (std::pair<QString, QString>{QString(), "from-the-shell"}));
}

} // namespace
} // namespace morrowlamp
