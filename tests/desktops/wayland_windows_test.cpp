// The program as a Wayland client of a compositor (tests/run-with-desktop gnome-wayland,
// plasma-wayland or sway): its windows are the compositor's, which places, focuses and
// raises them as in a user's session. Driven from outside: GNOME Shell's own scripts, its
// virtual keyboard and its screenshots; KWin's scripts, and its tokens asked for by a
// window of the test's own as Plasma's launcher asks; sway's tree of windows.
#include "core/build_config.h"
#include "core/model/fleet_writer.h"
#include "logic/setting_keys.h"
#include "platform/json_settings_store.h"
#include "tests/desktops/gnome_shell.h"
#include "tests/desktops/kwin.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#ifdef MORROWLAMP_KWIN_TOKENS
#include <KWaylandExtras>
#endif

namespace morrowlamp {
namespace {

using testing::GnomeShell;
using testing::KWin;
using testing::StartedProgram;
using testing::waitFor;

bool onGnome() {
    return qEnvironmentVariable("MORROWLAMP_DESKTOP") == "gnome-wayland";
}
bool onKWin() {
    return qEnvironmentVariable("MORROWLAMP_DESKTOP") == "plasma-wayland";
}

// sway's windows, from its tree: each with its process, title and focus.
struct SwayWindow {
    qint64 pid;
    QString title;
    bool focused;
};
std::vector<SwayWindow> swayWindows() {
    QProcess tree;
    tree.start("swaymsg", {"-t", "get_tree", "-r"});
    tree.waitForFinished(5000);
    std::vector<SwayWindow> out;
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        if (node.contains("pid")) {
            out.push_back({node.value("pid").toInteger(), node.value("name").toString(),
                           node.value("focused").toBool()});
        }
        for (const char* children : {"nodes", "floating_nodes"}) {
            for (const auto& child : node.value(children).toArray()) {
                walk(child.toObject());
            }
        }
    };
    walk(QJsonDocument::fromJson(tree.readAllStandardOutput()).object());
    return out;
}

// The titles of one process's windows, and the title of the one with the focus.
QStringList windowsOf(qint64 pid) {
    if (onGnome()) {
        return GnomeShell::windowsOf(pid);
    }
    if (onKWin()) {
        return KWin::windowsOf(pid);
    }
    QStringList out;
    for (const auto& window : swayWindows()) {
        if (window.pid == pid) {
            out << window.title;
        }
    }
    return out;
}
QString focused() {
    if (onGnome()) {
        return GnomeShell::focused();
    }
    if (onKWin()) {
        return KWin::focused();
    }
    for (const auto& window : swayWindows()) {
        if (window.focused) {
            return window.title;
        }
    }
    return {};
}

void keep(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable(
        "MORROWLAMP_ARTIFACTS", QCoreApplication::applicationDirPath() + "/artifacts");
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
}

// On Plasma, a window of the test's own stands for the launcher the user clicks: KWin
// gives a token to the window that has the focus, as it does to Plasma's launcher.
QWidget* launcher() {
    static std::unique_ptr<QWidget> window;
    if (!window) {
        window = std::make_unique<QWidget>();
        window->setWindowTitle("Launcher");
        window->resize(200, 100);
        window->show();
    }
    return window.get();
}

// A token of KWin's for the program, asked for by the launcher with the focus; empty
// when KWin gave none.
QString kwinToken() {
#ifdef MORROWLAMP_KWIN_TOKENS
    const qint64 self = QCoreApplication::applicationPid();
    if (!waitFor([&] { return KWin::focus(self) && focused() == "Launcher"; }, 5000)) {
        return {};
    }
    QWindow* window = launcher()->windowHandle();
    QString token;
    const auto arrived =
        QObject::connect(KWaylandExtras::self(), &KWaylandExtras::xdgActivationTokenArrived,
                         [&token](int, const QString& given) { token = given; });
    KWaylandExtras::requestXdgActivationToken(window, KWaylandExtras::lastInputSerial(window),
                                              build::applicationId);
    waitFor([&] { return !token.isEmpty(); }, 5000);
    QObject::disconnect(arrived);
    return token;
#else
    ADD_FAILURE() << "built without KWindowSystem, which asks KWin for tokens";
    return {};
#endif
}

class WaylandWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qEnvironmentVariable("MORROWLAMP_PROGRAM_PLATFORM"), "wayland")
            << "run under tests/run-with-desktop gnome-wayland, plasma-wayland or sway";
        // Each test pairs afresh: no hub of an earlier one in the session.
        QFile::remove(JsonSettingsStore::defaultPath());
        if (onKWin()) {
            launcher();
            ASSERT_TRUE(waitFor([] { return focused() == "Launcher"; }, 15000))
                << "focused: \"" << focused().toStdString() << '"';
        }
        if (!onGnome()) {
            return;
        }
        ASSERT_TRUE(GnomeShell::toDesktop());
    }

    testing::DevhubProcess hub;
};

// Starts the program as the desktop's launcher does: on GNOME and Plasma with a token of
// the compositor's, which lets its window take the focus.
bool launch(StartedProgram& program, const testing::DevhubProcess& hub,
            const QStringList& arguments = {}) {
    if (!onGnome() && !onKWin()) {
        return program.start(hub, arguments); // sway's launchers give none
    }
    const QString token = onGnome() ? GnomeShell::launchToken() : kwinToken();
    if (token.isEmpty()) {
        return false;
    }
    qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    const bool started = program.start(hub, arguments);
    qunsetenv("XDG_ACTIVATION_TOKEN");
    return started;
}

// Three starts give one pairing window, focused, and on GNOME and Plasma brought back to
// the front by each start's token; on GNOME, the code typed into it on the shell's
// keyboard pairs, and the window goes.
TEST_F(WaylandWindows, ThreeStartsGiveOnePairingWindowThatTakesTheCode) {
    StartedProgram first;
    ASSERT_TRUE(launch(first, hub, {"--hub", QString::fromStdString(hub.base())}));
    const qint64 pid = first.process.processId();
    ASSERT_TRUE(waitFor([&] { return windowsOf(pid).size() == 1; }, 15000));
    EXPECT_EQ(windowsOf(pid), QStringList{"Morrowlamp"});
    EXPECT_TRUE(waitFor([] { return focused() == "Morrowlamp"; }, 5000))
        << "focused: \"" << focused().toStdString() << '"';
    if (onGnome()) {
        keep(GnomeShell::screenshot(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pairing.png"),
             "gnome-wayland-pairing");
    }

    for (int start = 2; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        if (onGnome()) {
            // Out of sight: the start's token brings it back to the front.
            GnomeShell::eval(
                "global.display.focus_window && global.display.focus_window.minimize()");
            ASSERT_TRUE(waitFor([] { return focused().isEmpty(); }, 5000));
        }
        if (onKWin()) {
            ASSERT_TRUE(KWin::minimizeFocused());
            ASSERT_TRUE(waitFor([] { return focused() != "Morrowlamp"; }, 5000));
        }
        StartedProgram again;
        ASSERT_TRUE(launch(again, hub));
        ASSERT_TRUE(again.process.waitForFinished(15000));
        EXPECT_EQ(again.process.exitCode(), 0);
        EXPECT_TRUE(waitFor([] { return focused() == "Morrowlamp"; }, 5000))
            << "focused: \"" << focused().toStdString() << '"';
        EXPECT_EQ(windowsOf(pid), QStringList{"Morrowlamp"});
    }
    if (!onGnome()) {
        EXPECT_TRUE(first.stop());
        return; // no keyboard of its own to type with
    }

    // The address is filled in: the focus is in the code's field.
    ASSERT_TRUE(GnomeShell::type(QString::fromStdString(hub.code()) + "\n"));
    const auto stored = [] {
        return JsonSettingsStore(JsonSettingsStore::defaultPath(), SettingKeys::all())
            .string(SettingKeys::hub);
    };
    EXPECT_TRUE(waitFor([&] { return stored() == hub.base(); }, 15000))
        << "nothing stored; the shell shows " << GnomeShell::windows().join(" | ").toStdString();
    EXPECT_TRUE(waitFor([&] { return windowsOf(pid).isEmpty(); }, 10000));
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
    ASSERT_TRUE(windowsOf(pid).isEmpty());
    auto activate = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                   "org.kde.StatusNotifierItem", "Activate");
    activate << 1200 << 10;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(activate, QDBus::Block, 5000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << service.toStdString() << ": " << reply.errorMessage().toStdString();
    testing::settle(1000);
    EXPECT_EQ(windowsOf(pid), QStringList{});
    EXPECT_TRUE(program.stop());
}

// A click on a notification, made through the shell's own notification service, opens
// the server's page.
TEST_F(WaylandWindows, AClickOnTheShellsNotificationOpensThePage) {
    if (!onGnome()) {
        GTEST_SKIP() << "sway has no notification service of its own, and Plasma's takes no "
                        "click from outside";
    }
    const QString opened = testing::installRecorderBrowser(qEnvironmentVariable("HOME"));
    ASSERT_FALSE(opened.isEmpty());
    ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
    StartedProgram program;
    ASSERT_TRUE(program.start(hub));
    testing::settle(3000); // the first read
    hub.control("step");   // db1's disk fills up
    const QString find = R"(
        const found = Main.messageTray.getSources()
            .flatMap(source => source.notifications)
            .find(one => one.title === 'db1: bad');
    )";
    QString said;
    ASSERT_TRUE(waitFor(
        [&] {
            return (said = GnomeShell::eval(find + "found ? 'shown' : 'no notification'")) ==
                   "\"shown\"";
        },
        15000))
        << said.toStdString();
    testing::settle(500); // the notification's id comes back to the program after it shows
    said = GnomeShell::eval(find + "found.activate(); 'clicked'");
    ASSERT_EQ(said, "\"clicked\"");
    const QByteArray noted = testing::awaitRecorded(opened);
    ASSERT_FALSE(noted.isEmpty());
    EXPECT_TRUE(noted.startsWith(QByteArray::fromStdString(hub.base() + "/agents/db1/")));
    EXPECT_TRUE(program.stop());
}

} // namespace
} // namespace morrowlamp
