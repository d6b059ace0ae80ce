// What a real desktop does that one start of the program never shows: a second start
// (autostart and the application menu, a double click), and a click on a notification
// that names no server. Driven against the built program from outside.
#include "core/model/fleet.h"
#include "core/model/fleet_writer.h"
#include "logic/setting_keys.h"
#include "platform/json_settings_store.h"
#include "tests/e2e/recorder_browser.h"
#include "tests/support/notification_server.h"
#include "tests/support/panel_host.h"
#include "tests/support/started_program.h"
#include "tests/support/wait_for.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

namespace morrowlamp {
namespace {

using testing::settle;
using testing::StartedProgram;
using testing::waitFor;

std::optional<std::string> storedHub() {
    return JsonSettingsStore(JsonSettingsStore::defaultPath(), SettingKeys::all()).string("hub");
}

TEST(SecondStart, HandsOverToTheFirstAndEnds) {
    testing::DevhubProcess hub;
    testing::NotificationServer server(true);
    testing::PanelHost panel;
    ASSERT_TRUE(panel.open());
    ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
    StartedProgram first;
    ASSERT_TRUE(first.start(hub));
    ASSERT_TRUE(waitFor([&] { return panel.registrations() == 1; }, 15000));
    ASSERT_TRUE(waitFor([&] { return panel.iconsHeard > 0; }, 15000)); // the first read

    StartedProgram second;
    ASSERT_TRUE(second.start(hub, {"--hub", "https://other.lan:8490"}));
    ASSERT_TRUE(second.process.waitForFinished(15000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    settle(500);
    EXPECT_EQ(panel.registrations(), 1);
    EXPECT_EQ(panel.items().size(), 1);
    // A pairing is never replaced from the command line: the first opened its pairing
    // window for the hub offered (the logic's tests see it there).
    EXPECT_EQ(storedHub(), hub.base());
    ASSERT_TRUE(hub.loopHolds()); // else the change waits for the 30-second read

    // Every change is notified once.
    hub.control("step");
    ASSERT_TRUE(waitFor([&] { return !server.received().empty(); }, 15000));
    settle(1500);
    QStringList summaries;
    for (const auto& received : server.received()) {
        summaries << received.summary;
    }
    EXPECT_EQ(QSet<QString>(summaries.begin(), summaries.end()).size(), summaries.size())
        << summaries.join(", ").toStdString();

    EXPECT_TRUE(first.stop());
}

TEST(SecondStart, WhenNotPairedTheHubItOffersReachesTheFirst) {
    testing::DevhubProcess hub;
    testing::PanelHost panel;
    ASSERT_TRUE(panel.open());
    StartedProgram first; // not paired: its pairing window is open
    ASSERT_TRUE(first.start(hub));
    ASSERT_TRUE(waitFor([&] { return panel.registrations() == 1; }, 15000));
    StartedProgram second;
    ASSERT_TRUE(second.start(hub, {"--hub", QString::fromStdString(hub.base())}));
    ASSERT_TRUE(second.process.waitForFinished(15000));
    EXPECT_EQ(second.process.exitCode(), 0);
    // The offer fills in the first's pairing window (the logic's tests see it there); it
    // is stored only by a pairing that succeeds.
    testing::settle(500);
    EXPECT_FALSE(storedHub());
    EXPECT_EQ(panel.registrations(), 1);
    EXPECT_TRUE(first.stop());
}

// Five servers that stop answering at once give one summary; a click on it opens the
// hub's own page, brought to the front with the click's activation token.
TEST(SummaryClick, OpensTheHubsPage) {
    testing::DevhubProcess hub;
    testing::NotificationServer server(true);
    testing::PanelHost panel;
    ASSERT_TRUE(panel.open());
    const QString opened = testing::installRecorderBrowser(qEnvironmentVariable("HOME"));
    ASSERT_FALSE(opened.isEmpty());
    QTemporaryDir folder;
    const auto serve = [&](bool reachable) {
        Fleet::Draft fleet;
        fleet.hub = {"devhub", "1"};
        for (int i = 1; i <= 5; ++i) {
            Fleet::Draft::Agent agent;
            agent.name = "server" + std::to_string(i);
            agent.reachable = reachable;
            agent.worst = Verdict::ok;
            fleet.agents.push_back(std::move(agent));
        }
        const QString path = folder.path() + (reachable ? "/up.json" : "/down.json");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray::fromStdString(FleetWriter::toJson(fleet)));
        }
        file.close();
        hub.control("set " + path.toStdString());
    };
    serve(true);
    ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
    StartedProgram program;
    ASSERT_TRUE(program.start(hub));
    ASSERT_TRUE(waitFor([&] { return panel.iconsHeard > 0; }, 15000)); // the first read
    serve(false);
    ASSERT_TRUE(waitFor(
        [&] {
            return !server.received().empty() &&
                   server.received().back().summary == "5 changes on the fleet";
        },
        15000));
    server.click(static_cast<uint>(server.received().size()), "default", "click-token");
    const QByteArray noted = testing::awaitRecorded(opened);
    ASSERT_FALSE(noted.isEmpty());
    EXPECT_EQ(noted.trimmed().toStdString(), hub.base() + " token=click-token");
    EXPECT_TRUE(program.stop());
}

// The token the panel gives before a click in the menu goes to the browser that click
// starts; the recorded browser prints the one it got.
TEST(PanelToken, AClickInTheMenuOpensThePageWithThePanelsToken) {
    testing::DevhubProcess hub;
    testing::PanelHost panel;
    ASSERT_TRUE(panel.open());
    const QString opened = testing::installRecorderBrowser(qEnvironmentVariable("HOME"));
    ASSERT_FALSE(opened.isEmpty());
    ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
    hub.control("step"); // db1's disk fills up
    StartedProgram program;
    ASSERT_TRUE(program.start(hub));
    int line = -1;
    ASSERT_TRUE(waitFor(
        [&] {
            panel.menuCall("AboutToShow", {0});
            for (const auto& child : panel.layout().children) {
                if (child.properties.value("label").toString().startsWith("db1: ")) {
                    line = child.id;
                }
            }
            return line != -1;
        },
        15000));
    auto give =
        QDBusMessage::createMethodCall(panel.item(), "/StatusNotifierItem",
                                       "org.kde.StatusNotifierItem", "ProvideXdgActivationToken");
    give << QString("panel-token-7");
    ASSERT_EQ(QDBusConnection::sessionBus().call(give, QDBus::Block, 5000).type(),
              QDBusMessage::ReplyMessage);
    panel.menuCall("Event", {line, QString("clicked"), QVariant::fromValue(QDBusVariant(0)), 0U});
    const QByteArray noted = testing::awaitRecorded(opened);
    ASSERT_FALSE(noted.isEmpty());
    EXPECT_EQ(noted.trimmed().toStdString(), hub.base() + "/agents/db1/ token=panel-token-7");
    EXPECT_TRUE(program.stop());
}

// A second start's token, from its launcher, reaches the first, which brings its pairing
// window to the front with it.
TEST(SecondStart, TheLaunchersTokenGoesWithTheHandOver) {
    testing::DevhubProcess hub;
    testing::PanelHost panel;
    ASSERT_TRUE(panel.open());
    qputenv("QT_LOGGING_RULES", "morrowlamp.windows.debug=true");
    StartedProgram first; // not paired: its pairing window is open
    ASSERT_TRUE(first.start(hub));
    qunsetenv("QT_LOGGING_RULES");
    ASSERT_TRUE(waitFor([&] { return panel.registrations() == 1; }, 15000));
    StartedProgram second;
    qputenv("XDG_ACTIVATION_TOKEN", "launcher-token-3");
    const bool started = second.start(hub);
    qunsetenv("XDG_ACTIVATION_TOKEN");
    ASSERT_TRUE(started);
    ASSERT_TRUE(second.process.waitForFinished(15000));
    EXPECT_EQ(second.process.exitCode(), 0);
    settle(500);
    EXPECT_TRUE(first.stop());
    // The first window came up without one; the second start's raise came with it.
    const QString said = QString::fromUtf8(first.errors);
    EXPECT_EQ(said.count("to the front:"), 2) << said.toStdString();
    EXPECT_TRUE(said.contains(QRegularExpression("to the front:.*without an activation token")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QRegularExpression("to the front:.*with an activation token")))
        << said.toStdString();
    EXPECT_FALSE(said.contains("launcher-token-3")); // never the token itself
}

// A launcher that knows the entry is D-Bus activatable asks the bus, which starts the
// program from its service file and hands it the launcher's Activate.
TEST(DBusActivation, TheBusStartsTheProgramForALauncher) {
    testing::DevhubProcess hub;
    testing::PanelHost panel;
    ASSERT_TRUE(panel.open());
    const QString services = qEnvironmentVariable("XDG_DATA_DIRS").section(':', 0, 0) +
                             "/dbus-1/services/app.morrowlamp.Morrowlamp.service";
    QFile::remove(services);
    ASSERT_TRUE(QFile::copy(MORROWLAMP_APP_SERVICE, services));
    auto bus = QDBusConnection::sessionBus();
    const auto daemon = [&bus](const QString& method, const QVariantList& arguments) {
        auto call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", method);
        call.setArguments(arguments);
        return bus.call(call, QDBus::Block, 5000);
    };
    ASSERT_EQ(daemon("ReloadConfig", {}).type(), QDBusMessage::ReplyMessage);
    // What a desktop session puts in the bus's environment for the programs it starts.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> environment{{"QT_QPA_PLATFORM", "offscreen"},
                                       {"SSL_CERT_FILE", hub.authority()}};
    const QDBusMessage updated =
        daemon("UpdateActivationEnvironment", {QVariant::fromValue(environment)});
    ASSERT_EQ(updated.type(), QDBusMessage::ReplyMessage) << updated.errorMessage().toStdString();

    auto activate =
        QDBusMessage::createMethodCall("app.morrowlamp.Morrowlamp", "/app/morrowlamp/Morrowlamp",
                                       "org.freedesktop.Application", "Activate");
    activate << QVariantMap{{"activation-token", "shell-token"}};
    const QDBusMessage reply = bus.call(activate, QDBus::Block, 20000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(waitFor([&] { return panel.registrations() == 1; }, 15000));

    // Ended as a session ends it.
    const QDBusMessage pid = daemon("GetConnectionUnixProcessID", {"app.morrowlamp.Morrowlamp"});
    ASSERT_EQ(pid.type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid.arguments().value(0).toUInt()), SIGTERM), 0);
    EXPECT_TRUE(waitFor(
        [&] { return !bus.interface()->isServiceRegistered("app.morrowlamp.Morrowlamp").value(); },
        15000));
    QFile::remove(services);
}

} // namespace
} // namespace morrowlamp
