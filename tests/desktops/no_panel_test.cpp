// The program where no panel shows the eye: GNOME Shell as Debian ships it, without the
// AppIndicator extension (tests/run-with-desktop gnome-plain), the program its Wayland
// client. Read as a screen reader reads it (AT-SPI), driven by the shell's keyboard, its
// notifications found in the shell's message tray.
#include "core/text/l10n.h"
#include "platform/json_settings_store.h"
#include "tests/desktops/at_spi.h"
#include "tests/desktops/gnome_shell.h"
#include "tests/support/devhub_process.h"
#include "tests/support/started_program.h"
#include "tests/support/wait_for.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::AtSpi;
using testing::GnomeShell;
using testing::StartedProgram;
using testing::waitFor;

const L10n& english() {
    static const L10n text = L10n::init("en", {});
    return text;
}
QString t(const char* said) {
    return QString::fromStdString(english().t(said));
}

// A JavaScript string of the text.
QString js(const QString& text) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

// From now on the shell counts the notifications it is given, whether or not it keeps
// them after their program quits (GNOME 48 drops them then, GNOME 43 keeps them).
bool hearNotifications() {
    return GnomeShell::eval(R"(
        if (!global.testHeard) {
            global.testHeard = [];
            const hear = source => source.connect('notification-added',
                (_, notification) => global.testHeard.push(notification.title));
            Main.messageTray.getSources().forEach(hear);
            Main.messageTray.connect('source-added', (_, source) => hear(source));
        }
        'hearing';
    )") == "\"hearing\"";
}

// How many notifications with the title the shell was given since it began to hear.
int notifications(const QString& titled) {
    return GnomeShell::value("global.testHeard.filter(title => title === " + js(titled) +
                             ").length")
        .toInt();
}

// What the shell's tray holds, for a failure's reader.
std::string tray() {
    return GnomeShell::eval("JSON.stringify(Main.messageTray.getSources()"
                            ".flatMap(source => source.notifications)"
                            ".map(one => [one.title, one.body || one.bannerBodyText]))")
        .toStdString();
}

// Every name under the node, depth first.
QStringList names(const AtSpi::Node& node) {
    QStringList out;
    const std::function<void(const AtSpi::Node&)> walk = [&](const AtSpi::Node& at) {
        out << at.name();
        for (const auto& child : at.children()) {
            walk(child);
        }
    };
    walk(node);
    return out;
}

class NoPanel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qEnvironmentVariable("MORROWLAMP_DESKTOP"), "gnome-plain")
            << "run under tests/run-with-desktop gnome-plain";
        ASSERT_TRUE(reader.ready()) << "no accessibility bus in the session";
        qunsetenv("NO_AT_BRIDGE");
        ASSERT_TRUE(GnomeShell::toDesktop());
        ASSERT_TRUE(hearNotifications());
    }

    // Starts the program as the shell's application grid does, with a launch token.
    bool launch(StartedProgram& program) {
        qputenv("XDG_ACTIVATION_TOKEN", GnomeShell::launchToken().toUtf8());
        const bool started = program.start(hub);
        qunsetenv("XDG_ACTIVATION_TOKEN");
        return started;
    }

    // The status window of the process, once it shows with the fleet's heading: a frame
    // with the list of hubs, servers and commands.
    AtSpi::Node window(qint64 pid) {
        const AtSpi::Node application = reader.application(pid);
        AtSpi::Node list;
        waitFor(
            [&] {
                list = application.find("tree table", t("Hubs, servers and commands"));
                if (!list.valid()) {
                    list = application.find("tree", t("Hubs, servers and commands"));
                }
                return list.valid() && names(list).join("\n").contains(" \u00B7 ");
            },
            30000);
        return list;
    }

    AtSpi reader; // listening before the program starts, as Orca is
    testing::DevhubProcess hub;
};

// Paired, the program shows its window with the fleet after the panel's grace, as the
// shell's window with the focus, and says once why; started again, it says it no more.
TEST_F(NoPanel, APairedProgramShowsItsFleetAndSaysOnceThatNoPanelShowsTheEye) {
    QFile::remove(JsonSettingsStore::defaultPath());
    ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
    const QString told = t("Morrowlamp keeps watching without a panel icon");
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        StartedProgram program;
        ASSERT_TRUE(launch(program));
        const qint64 pid = program.process.processId();
        const AtSpi::Node list = window(pid);
        ASSERT_TRUE(list.valid()) << "no status window; the shell shows "
                                  << GnomeShell::windows().join(" | ").toStdString();
        EXPECT_EQ(GnomeShell::windowsOf(pid), QStringList{"Morrowlamp"});
        EXPECT_TRUE(waitFor([] { return GnomeShell::focused() == "Morrowlamp"; }, 5000))
            << "focused: \"" << GnomeShell::focused().toStdString() << '"';
        const QStringList rows = names(list);
        EXPECT_TRUE(rows.contains(t("Check now"))) << rows.join(" | ").toStdString();
        EXPECT_TRUE(rows.contains(t("Quit Morrowlamp"))) << rows.join(" | ").toStdString();
        EXPECT_TRUE(waitFor([&] { return notifications(told) >= 1; }, 5000)) << tray();
        testing::settle(2000);
        EXPECT_EQ(notifications(told), 1) << tray();
        EXPECT_TRUE(program.stop());
    }
}

// Closing the window leaves the program watching; a launch brings the window back to
// the front, and Quit in it ends the program.
TEST_F(NoPanel, ClosedTheWindowComesBackAtLaunchAndQuitEndsTheProgram) {
    QFile::remove(JsonSettingsStore::defaultPath());
    ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
    StartedProgram program;
    ASSERT_TRUE(launch(program));
    const qint64 pid = program.process.processId();
    ASSERT_TRUE(window(pid).valid());
    ASSERT_TRUE(waitFor([] { return GnomeShell::focused() == "Morrowlamp"; }, 5000));
    ASSERT_TRUE(GnomeShell::press({"Escape"}));
    ASSERT_TRUE(waitFor([&] { return GnomeShell::windowsOf(pid).isEmpty(); }, 5000));
    testing::settle(1000);
    ASSERT_EQ(program.process.state(), QProcess::Running);

    StartedProgram again;
    ASSERT_TRUE(launch(again));
    ASSERT_TRUE(again.process.waitForFinished(15000));
    EXPECT_EQ(again.process.exitCode(), 0);
    ASSERT_TRUE(
        waitFor([&] { return GnomeShell::windowsOf(pid) == QStringList{"Morrowlamp"}; }, 10000));
    ASSERT_TRUE(waitFor([] { return GnomeShell::focused() == "Morrowlamp"; }, 5000))
        << "focused: \"" << GnomeShell::focused().toStdString() << '"';

    const AtSpi::Node quit = reader.application(pid).find("push button", t("Quit Morrowlamp"));
    ASSERT_TRUE(quit.valid());
    const QString key = quit.keyBindings().value(0).toLower();
    ASSERT_FALSE(key.isEmpty()) << "Quit has no access key";
    ASSERT_TRUE(GnomeShell::press({key}));
    ASSERT_TRUE(program.process.waitForFinished(10000));
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
}

// A hub that refuses the token is told through the shell's notifications, naming what
// to do; a click on it opens the pairing window.
TEST_F(NoPanel, ARefusalIsNotifiedAndItsClickOpensThePairingWindow) {
    QFile::remove(JsonSettingsStore::defaultPath());
    ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
    StartedProgram program;
    ASSERT_TRUE(launch(program));
    const qint64 pid = program.process.processId();
    ASSERT_TRUE(window(pid).valid());
    ASSERT_TRUE(GnomeShell::press({"Escape"}));
    ASSERT_TRUE(waitFor([&] { return GnomeShell::windowsOf(pid).isEmpty(); }, 5000));

    hub.control("revoke");
    const QString refused = t("The hub refused the app: pair it again");
    const QString find = QString(R"(
        const found = Main.messageTray.getSources()
            .flatMap(source => source.notifications)
            .find(one => (one.body || one.bannerBodyText || '') === %1);
    )")
                             .arg(js(refused));
    QString said;
    ASSERT_TRUE(waitFor(
        [&] {
            return (said = GnomeShell::eval(find + "found ? 'shown' : 'no notification'")) ==
                   "\"shown\"";
        },
        30000))
        << said.toStdString();
    testing::settle(500); // the notification's id comes back to the program after it shows
    ASSERT_EQ(GnomeShell::eval(find + "found.activate(); 'clicked'"), "\"clicked\"");
    AtSpi::Node dialog;
    EXPECT_TRUE(
        waitFor([&] { return (dialog = reader.application(pid).find("dialog")).valid(); }, 10000));
    EXPECT_EQ(GnomeShell::windowsOf(pid), QStringList{"Morrowlamp"});
    EXPECT_TRUE(program.stop());
}

} // namespace
} // namespace morrowlamp
