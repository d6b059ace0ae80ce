// The built program as a person meets it, on a virtual screen under a real panel
// (tests/run-with-panel): its pairing window gets the hub's printed code typed in
// with the keyboard, and everything after is watched from outside: notifications
// on the session's notification service, and the eye's count on the panel's item.
#include "platform/json_settings_store.h"
#include "tests/desktop/notification_server.h"
#include "tests/desktop/wait_for.h"
#include "tests/platform/devhub_process.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::waitFor;

bool xdotool(const QStringList& arguments) {
    return QProcess::execute("xdotool", arguments) == 0;
}

// The label of the one item the panel shows (the count after the eye).
QString panelLabel() {
    QDBusInterface watcher("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher");
    const QStringList items = watcher.property("RegisteredStatusNotifierItems").toStringList();
    if (items.size() != 1) {
        return "(no item)";
    }
    const QString item = items.front();
    const auto slash = item.indexOf('/');
    QDBusInterface properties(item.left(slash), slash < 0 ? "/StatusNotifierItem" : item.mid(slash),
                              "org.freedesktop.DBus.Properties");
    const QDBusReply<QDBusVariant> label =
        properties.call("Get", "org.kde.StatusNotifierItem", "XAyatanaLabel");
    return label.isValid() ? label.value().variant().toString() : "(no label)";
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
    ASSERT_TRUE(JsonSettingsStore(JsonSettingsStore::defaultPath()).setString("hub", hub.base()));

    QProcess app;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SSL_CERT_FILE", hub.authority());
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(MORROWLAMP_APP, {});
    ASSERT_TRUE(app.waitForStarted(10000));

    QProcess search;
    search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Morrowlamp$"});
    ASSERT_TRUE(search.waitForFinished(15000));
    const QString window = QString(search.readAllStandardOutput()).split('\n').value(0).trimmed();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    ASSERT_TRUE(xdotool({"type", "--delay", "40", QString::fromStdString(hub.code())}));
    ASSERT_TRUE(xdotool({"key", "Return"}));

    ASSERT_TRUE(waitFor([&] { return received("Morrowlamp"); }, 20000)); // "Paired with …"
    EXPECT_EQ(server.received().front().body, "Paired with devhub as developer.");
    ASSERT_TRUE(waitFor([&] { return panelLabel() == " 1"; }, 10000)) << panelLabel().toStdString();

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
