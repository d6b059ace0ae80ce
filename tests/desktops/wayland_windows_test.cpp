// The program as a Wayland client of GNOME Shell (tests/run-with-desktop gnome-wayland):
// its windows are the shell's, which places, focuses and raises them as on a user's
// GNOME session. Driven from outside: the shell's own scripts, its virtual keyboard and
// its screenshots.
#include "core/model/fleet_writer.h"
#include "logic/setting_keys.h"
#include "platform/json_settings_store.h"
#include "tests/desktops/gnome_shell.h"
#include "tests/e2e/recorder_browser.h"
#include "tests/support/devhub_process.h"
#include "tests/support/fleet_builder.h"
#include "tests/support/started_program.h"
#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::GnomeShell;
using testing::StartedProgram;
using testing::waitFor;

void keep(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable(
        "MORROWLAMP_ARTIFACTS", QCoreApplication::applicationDirPath() + "/artifacts");
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
}

class WaylandWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qEnvironmentVariable("MORROWLAMP_DESKTOP"), "gnome-wayland")
            << "run under tests/run-with-desktop gnome-wayland";
        ASSERT_EQ(qEnvironmentVariable("MORROWLAMP_PROGRAM_PLATFORM"), "wayland");
        // The shell opens in its overview, which keeps the focus from every window: the
        // desktop, as after a login.
        // It shows the overview once its start is over: hidden after that.
        ASSERT_TRUE(waitFor(
            [] {
                return GnomeShell::eval("const main = imports.ui.main;"
                                        "main.layoutManager._startingUp ? 'starting'"
                                        " : (main.overview.hide(), main.overview.visible"
                                        " ? 'overview' : 'desktop')") == "\"desktop\"";
            },
            15000));
        // A seat without a keyboard gives the windows none: the shell's virtual one is
        // there before any window opens.
        ASSERT_TRUE(GnomeShell::type({}));
    }

    testing::DevhubProcess hub;
};

// Starts the program as the shell launches it: with a token of the shell's, which lets
// its window take the focus.
bool launch(StartedProgram& program, const testing::DevhubProcess& hub,
            const QStringList& arguments = {}) {
    const QString token = GnomeShell::launchToken();
    if (token.isEmpty()) {
        return false;
    }
    qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    const bool started = program.start(hub, arguments);
    qunsetenv("XDG_ACTIVATION_TOKEN");
    return started;
}

// Three starts give one pairing window, raised and focused by each start's token; the
// code typed into it on the shell's keyboard pairs, and the window goes.
TEST_F(WaylandWindows, ThreeStartsGiveOnePairingWindowThatTakesTheCode) {
    StartedProgram first;
    ASSERT_TRUE(launch(first, hub, {"--hub", QString::fromStdString(hub.base())}));
    const qint64 pid = first.process.processId();
    ASSERT_TRUE(waitFor([&] { return GnomeShell::windowsOf(pid).size() == 1; }, 15000))
        << GnomeShell::windows().join(" | ").toStdString();
    EXPECT_EQ(GnomeShell::windowsOf(pid), QStringList{"Morrowlamp"});
    EXPECT_TRUE(waitFor([] { return GnomeShell::focused() == "Morrowlamp"; }, 5000))
        << "focused: \"" << GnomeShell::focused().toStdString() << '"';
    keep(GnomeShell::screenshot(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pairing.png"),
         "gnome-wayland-pairing");

    for (int start = 2; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        // Out of sight: the start's token brings it back to the front.
        GnomeShell::eval("global.display.focus_window && global.display.focus_window.minimize()");
        ASSERT_TRUE(waitFor([] { return GnomeShell::focused().isEmpty(); }, 5000));
        StartedProgram again;
        ASSERT_TRUE(launch(again, hub));
        ASSERT_TRUE(again.process.waitForFinished(15000));
        EXPECT_EQ(again.process.exitCode(), 0);
        EXPECT_TRUE(waitFor([] { return GnomeShell::focused() == "Morrowlamp"; }, 5000))
            << "focused: \"" << GnomeShell::focused().toStdString() << '"';
        EXPECT_EQ(GnomeShell::windowsOf(pid), QStringList{"Morrowlamp"});
    }

    // The address is filled in: the focus is in the code's field.
    ASSERT_TRUE(GnomeShell::type(QString::fromStdString(hub.code()) + "\n"));
    testing::settle(500);
    keep(GnomeShell::screenshot(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/typed.png"),
         "gnome-wayland-typed");
    const auto stored = [] {
        return JsonSettingsStore(JsonSettingsStore::defaultPath(), SettingKeys::all())
            .string(SettingKeys::hub);
    };
    EXPECT_TRUE(waitFor([&] { return stored() == hub.base(); }, 15000))
        << "nothing stored; the shell shows " << GnomeShell::windows().join(" | ").toStdString();
    EXPECT_TRUE(waitFor([&] { return GnomeShell::windowsOf(pid).isEmpty(); }, 10000));
    EXPECT_TRUE(first.stop());
}

// The item's primary action on Wayland brings up no window of ours: the shell shows the
// menu it reads over DBusMenu.
TEST_F(WaylandWindows, ALeftClickOnTheEyeOpensNoLooseWindow) {
    ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
    StartedProgram program;
    ASSERT_TRUE(program.start(hub));
    const qint64 pid = program.process.processId();
    // The program's item among those the shell's watcher holds ("NAME@PATH"): the one
    // whose bus name the program owns.
    QString service;
    ASSERT_TRUE(waitFor(
        [&] {
            auto get = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher",
                                                      "/StatusNotifierWatcher",
                                                      "org.freedesktop.DBus.Properties", "Get");
            get << QString("org.kde.StatusNotifierWatcher")
                << QString("RegisteredStatusNotifierItems");
            const auto items = QDBusConnection::sessionBus()
                                   .call(get, QDBus::Block, 5000)
                                   .arguments()
                                   .value(0)
                                   .value<QDBusVariant>()
                                   .variant()
                                   .toStringList();
            for (const QString& item : items) {
                const QString name = item.section('@', 0, 0).section('/', 0, 0);
                if (QDBusConnection::sessionBus().interface()->servicePid(name).value() ==
                    static_cast<uint>(pid)) {
                    service = name;
                }
            }
            return !service.isEmpty();
        },
        15000));
    ASSERT_TRUE(GnomeShell::windowsOf(pid).isEmpty());
    auto activate = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                   "org.kde.StatusNotifierItem", "Activate");
    activate << 1200 << 10;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(activate, QDBus::Block, 5000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << service.toStdString() << ": " << reply.errorMessage().toStdString();
    testing::settle(1000);
    EXPECT_EQ(GnomeShell::windowsOf(pid), QStringList{});
    EXPECT_TRUE(program.stop());
}

// A click on a notification, made through the shell's own notification service, opens
// the server's page.
TEST_F(WaylandWindows, AClickOnTheShellsNotificationOpensThePage) {
    const QString opened = testing::installRecorderBrowser(qEnvironmentVariable("HOME"));
    ASSERT_FALSE(opened.isEmpty());
    ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
    StartedProgram program;
    ASSERT_TRUE(program.start(hub));
    testing::settle(3000); // the first read
    hub.control("step");   // db1's disk fills up
    const QString click = R"(
        const found = imports.ui.main.messageTray.getSources()
            .flatMap(source => source.notifications)
            .find(one => one.title === 'db1: bad');
        found ? (found.activate(), 'clicked') : 'no notification';
    )";
    QString said;
    ASSERT_TRUE(waitFor([&] { return (said = GnomeShell::eval(click)) == "\"clicked\""; }, 15000))
        << said.toStdString();
    ASSERT_TRUE(waitFor(
        [&] {
            QFile log(opened);
            return log.open(QIODevice::ReadOnly) && !log.readAll().isEmpty();
        },
        10000));
    QFile log(opened);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().startsWith(QByteArray::fromStdString(hub.base() + "/agents/db1/")));
    EXPECT_TRUE(program.stop());
}

} // namespace
} // namespace morrowlamp
