// The built program as a person meets it, on a virtual screen under a real panel
// (tests/run-with-panel): its pairing window gets the hub's printed code typed in
// with the keyboard, and everything after is watched from outside: notifications
// on the session's notification service, and the eye's count on the panel's item.
#include "logic/setting_keys.h"
#include "platform/json_settings_store.h"
#include "tests/desktops/x_screen.h"
#include "tests/support/devhub_process.h"
#include "tests/support/notification_server.h"
#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::waitFor;
using testing::xdotool;

// A property read over the session bus, as a panel reads it.
QVariant property(const QString& service, const QString& path, const QString& interface,
                  const QString& name) {
    auto call =
        QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    call << interface << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage
               ? reply.arguments().value(0).value<QDBusVariant>().variant()
               : QVariant();
}

// The label of the one item the panel shows (the count after the eye).
QString panelLabel() {
    const QStringList items =
        property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                 "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")
            .toStringList();
    if (items.size() != 1) {
        return "(no item)";
    }
    const QString item = items.front();
    const auto slash = item.indexOf('/');
    const QVariant label =
        property(item.left(slash), slash < 0 ? "/StatusNotifierItem" : item.mid(slash),
                 "org.kde.StatusNotifierItem", "XAyatanaLabel");
    return label.isValid() ? label.toString() : "(no label)";
}

TEST(InstalledApp, PairsWithThePrintedCodeWatchesAndSeesARevokedToken) {
    testing::DevhubProcess hub;
    testing::NotificationServer server(true);
    const auto received = [&](const QString& title) {
        for (const auto& one : server.received()) {
            if (one.summary == title) {
                return true;
            }
        }
        return false;
    };
    // The address is known, as after `morrowlamp --hub`; the code is typed.
    ASSERT_TRUE(JsonSettingsStore(JsonSettingsStore::defaultPath(), SettingKeys::all())
                    .setString("hub", hub.base()));

    QProcess app;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SSL_CERT_FILE", hub.authority());
    environment.insert("MORROWLAMP_UPDATE_SITE", QString::fromStdString("localhost:" + hub.port()));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(MORROWLAMP_APP, {});
    ASSERT_TRUE(app.waitForStarted(10000));

    QProcess search;
    search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Morrowlamp$"});
    ASSERT_TRUE(search.waitForFinished(15000));
    const QString window = QString(search.readAllStandardOutput()).split('\n').value(0).trimmed();
    ASSERT_FALSE(window.isEmpty());

    // Two more starts, the second with --hub: the window open is raised, and no other
    // opens beside it.
    for (const QStringList& again :
         {QStringList{}, QStringList{"--hub", QString::fromStdString(hub.base())}}) {
        QProcess start;
        start.setProcessEnvironment(environment);
        start.start(MORROWLAMP_APP, again);
        ASSERT_TRUE(start.waitForFinished(15000));
        EXPECT_EQ(start.exitCode(), 0) << again.join(' ').toStdString();
    }
    testing::settle(1000);
    QProcess windows;
    windows.start("xdotool", {"search", "--onlyvisible", "--name", "^Morrowlamp$"});
    ASSERT_TRUE(windows.waitForFinished(5000));
    EXPECT_EQ(QString(windows.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).join(' '),
              window)
        << "more windows than the one pairing window";

    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    ASSERT_TRUE(xdotool({"type", "--delay", "40", QString::fromStdString(hub.code())}));
    ASSERT_TRUE(xdotool({"key", "Return"}));

    ASSERT_TRUE(waitFor([&] { return received("Morrowlamp"); }, 20000)); // "Paired with …"
    EXPECT_EQ(server.received().front().body,
              "Paired with devhub at " + QString::fromStdString(hub.base()) + " as developer.");
    // Its quiet update check at start went to the site it was given, on loopback.
    EXPECT_TRUE(waitFor([&] { return hub.requests("/linux/latest.json").first >= 1; }, 10000));
    ASSERT_TRUE(waitFor([&] { return panelLabel() == " 1"; }, 10000)) << panelLabel().toStdString();
    ASSERT_TRUE(hub.loopHolds()); // else the change waits for the 30-second read

    hub.control("step"); // db1's disk fills up
    ASSERT_TRUE(waitFor([&] { return received("db1: bad"); }, 15000));
    hub.control("step"); // web1 stops answering
    ASSERT_TRUE(waitFor([&] { return received("web1 does not answer"); }, 15000));
    EXPECT_TRUE(waitFor([&] { return panelLabel() == " 3"; }, 10000)) << panelLabel().toStdString();

    hub.control("revoke");
    hub.control("step");
    EXPECT_TRUE(waitFor([&] { return panelLabel() == " ?"; }, 15000)) << panelLabel().toStdString();

    app.terminate();
    EXPECT_TRUE(app.waitForFinished(10000));
}

} // namespace
} // namespace morrowlamp
