// The built program under a real desktop's panel (tests/run-with-desktop HOST): the
// eye appears, stays, carries its count (as a label where the host draws labels, in
// the icon and the tooltip everywhere), stands out on the panel, and its menu holds the
// problem lines.
#include "core/model/fleet_writer.h"
#include "platform/dbus_wire_types.h"
#include "platform/json_settings_store.h"
#include "platform/status_notifier_item.h"
#include "tests/desktops/gnome_shell.h"
#include "tests/desktops/kwin.h"
#include "tests/support/devhub_process.h"
#include "tests/support/fleet_builder.h"
#include "tests/support/started_program.h"
#include "tests/support/wait_for.h"
#include "ui/eye_renderer.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;

QString desktop() {
    return qEnvironmentVariable("MORROWLAMP_DESKTOP");
}

QDBusMessage call(QDBusMessage message) {
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
}

template <class T> T demarshal(const QVariant& value) {
    T out{};
    if (value.canConvert<QDBusArgument>()) {
        value.value<QDBusArgument>() >> out;
    }
    return out;
}

// The items the host's watcher holds.
QStringList items() {
    auto message =
        QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                       "org.freedesktop.DBus.Properties", "Get");
    message << QString("org.kde.StatusNotifierWatcher") << QString("RegisteredStatusNotifierItems");
    const QDBusMessage reply = call(message);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return {};
    }
    return reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
}

// An item's bus name, from what the watcher holds: "NAME", "NAME/PATH" (Plasma, LXQt)
// or "NAME@PATH" (GNOME Shell's extension).
QString serviceOf(const QString& item) {
    return item.section('/', 0, 0).section('@', 0, 0);
}

// The item of the program started, among those the host's watcher holds: one that has
// just gone can stay listed for a moment (GNOME Shell's extension).
QString itemOf(const StartedProgram& program) {
    QString found;
    waitFor(
        [&] {
            for (const QString& item : items()) {
                if (QDBusConnection::sessionBus()
                        .interface()
                        ->servicePid(serviceOf(item))
                        .value() == static_cast<uint>(program.process.processId())) {
                    found = item;
                }
            }
            return !found.isEmpty();
        },
        15000);
    return found;
}

QVariantMap properties(const QString& item) {
    auto message = QDBusMessage::createMethodCall(serviceOf(item), "/StatusNotifierItem",
                                                  "org.freedesktop.DBus.Properties", "GetAll");
    message << QString("org.kde.StatusNotifierItem");
    const QDBusMessage reply = call(message);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return {};
    }
    return demarshal<QVariantMap>(reply.arguments().value(0));
}

QDBusMessage menuCall(const QString& item, const QString& method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(serviceOf(item), "/MenuBar",
                                                  "com.canonical.dbusmenu", method);
    message.setArguments(arguments);
    return call(message);
}

// The whole menu, read as a host opens it: AboutToShow, the layout, and "closed". (A host
// may ask AboutToShow ahead of time, as GNOME Shell's extension does when the item
// appears; the layout it reads at opening is the fresh one.) None when it cannot be read.
std::optional<DBusMenuLayoutItem> menuLayout(const QString& item) {
    menuCall(item, "AboutToShow", {0});
    const QDBusMessage reply = menuCall(item, "GetLayout", {0, -1, QStringList()});
    menuCall(item, "Event", {0, QString("closed"), QVariant::fromValue(QDBusVariant(0)), 0U});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        return std::nullopt;
    }
    return demarshal<DBusMenuLayoutItem>(reply.arguments().value(1));
}

// The menu's top-level labels.
QStringList menuLabels(const QString& item) {
    const auto root = menuLayout(item);
    if (!root) {
        return {"(the menu cannot be read)"};
    }
    QStringList labels;
    for (const DBusMenuLayoutItem& child : root->children) {
        labels << child.properties.value("label").toString();
    }
    return labels;
}

// Clicks the entry at the end of `path` through the submenus, whose labels start so,
// as a host does; false when there is none.
bool clickMenu(const QString& item, const QStringList& path) {
    auto root = menuLayout(item);
    if (!root) {
        return false;
    }
    const DBusMenuLayoutItem* at = &*root;
    for (const QString& label : path) {
        const auto next = std::find_if(
            at->children.begin(), at->children.end(), [&label](const DBusMenuLayoutItem& child) {
                return child.properties.value("label").toString().startsWith(label);
            });
        if (next == at->children.end()) {
            return false;
        }
        at = &*next;
    }
    return menuCall(item, "Event",
                    {at->id, QString("clicked"), QVariant::fromValue(QDBusVariant(0)), 0U})
               .type() == QDBusMessage::ReplyMessage;
}

// The strip of the screen where the panel stands (at the bottom on Plasma, at the top
// elsewhere), as the host shows it.
QImage panelStrip() {
    QImage shot;
    if (desktop() == "gnome") {
        // Allowed in the test session by its own extension.
        const QString path = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/shot.png";
        QFile::remove(path);
        auto message = QDBusMessage::createMethodCall(
            "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
            "org.gnome.Shell.Screenshot", "ScreenshotArea");
        message << 0 << 0 << 1280 << 40 << false << path;
        if (call(message).type() == QDBusMessage::ReplyMessage) {
            shot.load(path);
        }
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const bool bottom = desktop().startsWith("plasma");
        const int height = bottom ? 48 : 40;
        const int top = bottom ? screen->geometry().height() - height : 0;
        shot = screen->grabWindow(0, 0, top, screen->geometry().width(), height).toImage();
    }
    return shot;
}

bool near(const QColor& pixel, const QColor& color) {
    return std::abs(pixel.red() - color.red()) <= 24 &&
           std::abs(pixel.green() - color.green()) <= 24 &&
           std::abs(pixel.blue() - color.blue()) <= 24;
}

double luminance(const QColor& color) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor& one, const QColor& other) {
    const double a = luminance(one);
    const double b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// How the eye shows in a picture of the panel: the pupil's pixels, and the pixels of
// the upper lid (between the pupil and the eye's top, where no badge is drawn) that
// stand out at least 3:1 from the panel's own colour.
struct Seen {
    int pupil = 0;
    int outline = 0;
};

Seen look(const QImage& strip, const QColor& pupil) {
    Seen seen;
    QRect box;
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x) {
            if (near(strip.pixelColor(x, y), pupil)) {
                ++seen.pupil;
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    if (seen.pupil == 0) {
        return seen;
    }
    // The panel's colour: the middle of the strip's left edge.
    const QColor background = strip.pixelColor(2, std::min(12, strip.height() / 2));
    // The pupil is 7.2 of the eye's 22 × 16.
    const double scale = box.width() / 7.2;
    const QRect lid = QRect(QPoint(qRound(box.center().x() - 11 * scale),
                                   qRound(box.center().y() - 8 * scale) - 1),
                            QPoint(qRound(box.center().x() + 11 * scale), box.top() - 1))
                          .intersected(strip.rect());
    for (int y = lid.top(); y <= lid.bottom(); ++y) {
        for (int x = lid.left(); x <= lid.right(); ++x) {
            const QColor pixel = strip.pixelColor(x, y);
            if (!near(pixel, pupil) && contrast(pixel, background) >= 3.0) {
                ++seen.outline;
            }
        }
    }
    return seen;
}

void keep(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable(
        "MORROWLAMP_ARTIFACTS", QCoreApplication::applicationDirPath() + "/artifacts");
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
}

// Whether a pupil of that colour is there: a disc of it at least three pixels across (a
// pixel and its four neighbours), which the thin, smoothed strokes of a label or of the
// panel's own icons do not make. GNOME 48 draws the eye smaller than 43 does, and its
// pupil, four pixels across, has smoothed corners: no solid 3 × 3 square.
bool pupilShows(const QImage& strip, const QColor& pupil) {
    for (int y = 1; y + 1 < strip.height(); ++y) {
        for (int x = 1; x + 1 < strip.width(); ++x) {
            if (near(strip.pixelColor(x, y), pupil) && near(strip.pixelColor(x - 1, y), pupil) &&
                near(strip.pixelColor(x + 1, y), pupil) &&
                near(strip.pixelColor(x, y - 1), pupil) &&
                near(strip.pixelColor(x, y + 1), pupil)) {
                return true;
            }
        }
    }
    return false;
}

class DesktopHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(desktop().isEmpty()) << "run under tests/run-with-desktop";
        // Each test pairs afresh: no hub, mute or change of an earlier one in the session.
        QFile::remove(JsonSettingsStore::defaultPath());
        const QString path = folder.path() + "/fleet.json";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(FleetWriter::toJson(
            fleet({reachable("web1", {problem("bad", "disk full")}, "bad"), reachable("db1")}))));
        file.close();
        hub.control("set " + path.toStdString());
        ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
    }

    QTemporaryDir folder;
    DevhubProcess hub;
};

// GNOME Shell's AppIndicator extension once dropped the item a couple of seconds after
// it appeared, in some starts and not others: ten starts there, three elsewhere.
TEST_F(DesktopHost, TheEyeAppearsStaysAndCarriesItsCount) {
    const int starts = desktop() == "gnome" ? 10 : 3;
    const bool labels =
        StatusNotifierItem::readsLabels(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    const QColor red = EyeRenderer::colorOf(Pupil::red);
    for (int start = 1; start <= starts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        StartedProgram program;
        ASSERT_TRUE(program.start(hub));
        ASSERT_TRUE(waitFor([] { return items().size() == 1; }, 15000));
        const QString item = items().value(0);
        ASSERT_TRUE(waitFor(
            [&] {
                return demarshal<DBusToolTip>(properties(item).value("ToolTip")).description == "1";
            },
            15000));
        // The label goes out everywhere; where the host draws none, the icon carries
        // the count as a badge (a square picture, the eye a wide one).
        EXPECT_EQ(properties(item).value("XAyatanaLabel").toString(), " 1");
        const auto icons = demarshal<DBusImageList>(properties(item).value("IconPixmap"));
        ASSERT_FALSE(icons.isEmpty());
        EXPECT_EQ(icons[0].width == icons[0].height, !labels)
            << icons[0].width << "x" << icons[0].height;
        EXPECT_EQ(properties(item).value("Status").toString(), "Active");

        QImage strip;
        const bool shown =
            waitFor([&] { return look(strip = panelStrip(), red).pupil >= 8; }, 10000);
        if (!shown) {
            keep(strip, desktop() + "-panel-without-the-eye");
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                keep(screen->grabWindow(0).toImage(), desktop() + "-screen-without-the-eye");
            }
        }
        ASSERT_TRUE(shown);
        testing::settle(4000);
        EXPECT_EQ(items(), QStringList{item}) << "the host let the item go";
        strip = panelStrip();
        const Seen seen = look(strip, red);
        EXPECT_GE(seen.pupil, 8) << "the eye left the panel";
        EXPECT_GE(seen.outline, 4) << "the outline does not stand out on the panel";
        if (start == 1) {
            keep(strip, desktop() + "-panel");
            EXPECT_TRUE(menuLabels(item).contains("web1: disk full"))
                << menuLabels(item).join(" | ").toStdString();
        }
        ASSERT_TRUE(program.stop());
        ASSERT_TRUE(waitFor([] { return items().isEmpty(); }, 10000));
    }
}

// The titles of the program's windows as the desktop shows them: GNOME Shell's and
// KWin's own lists where the program is their Wayland client, else X's visible windows.
QStringList windowsOf(qint64 pid) {
    if (desktop() == "gnome") {
        return GnomeShell::windowsOf(pid);
    }
    if (desktop() == "plasma-wayland") {
        return KWin::windowsOf(pid);
    }
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    search.waitForFinished(5000);
    QStringList out;
    for (const auto& id : QString::fromLatin1(search.readAllStandardOutput()).split('\n')) {
        if (id.isEmpty()) {
            continue;
        }
        QProcess name;
        name.start("xdotool", {"getwindowname", id});
        name.waitForFinished(5000);
        out << QString::fromUtf8(name.readAllStandardOutput()).trimmed();
    }
    return out;
}

// A launch of the running program, as from the desktop's applications, brings its
// window up beside the eye on the panel, on the desktop's own display; the eye stays.
TEST_F(DesktopHost, ALaunchOfTheRunningProgramShowsItsWindow) {
    const QByteArray platform = qgetenv("MORROWLAMP_PROGRAM_PLATFORM");
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (platform.isEmpty()) {
        if (desktop() == "gnome") {
            qputenv("MORROWLAMP_PROGRAM_PLATFORM", "wayland");
            qputenv("WAYLAND_DISPLAY", "wayland-0");
        } else {
            qputenv("MORROWLAMP_PROGRAM_PLATFORM", "xcb");
        }
    }
    StartedProgram program;
    const bool started = program.start(hub);
    qputenv("MORROWLAMP_PROGRAM_PLATFORM", platform);
    qputenv("WAYLAND_DISPLAY", display);
    if (platform.isEmpty()) {
        qunsetenv("MORROWLAMP_PROGRAM_PLATFORM");
    }
    if (display.isEmpty()) {
        qunsetenv("WAYLAND_DISPLAY");
    }
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitFor([] { return items().size() == 1; }, 15000));
    const qint64 pid = program.process.processId();
    testing::settle(1000);
    EXPECT_EQ(windowsOf(pid), QStringList{}) << "a window where the panel shows the eye";

    StartedProgram again;
    ASSERT_TRUE(again.start(hub));
    ASSERT_TRUE(again.process.waitForFinished(15000));
    EXPECT_EQ(again.process.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return windowsOf(pid) == QStringList{"Morrowlamp"}; }, 10000))
        << windowsOf(pid).join(" | ").toStdString();
    EXPECT_EQ(items().size(), 1);
    EXPECT_TRUE(program.stop());
    // The next test finds the host as this one did: GNOME Shell's extension keeps an item
    // listed for a moment after its program went.
    EXPECT_TRUE(waitFor([] { return items().isEmpty(); }, 10000));
}

// Two hubs, one of them gone: the eye grey, the count followed by " ?", a line for each
// hub in the tooltip and a section for each in the menu, whatever the panel shows.
TEST_F(DesktopHost, TwoHubsOneOfThemDarkShowInOneEye) {
    DevhubProcess work({"--name", "work", "--state", hub.state()});
    ASSERT_FALSE(StartedProgram::storePairing(work, true).empty());
    work.stop();
    const QColor grey = EyeRenderer::colorOf(Pupil::grey);
    ASSERT_FALSE(pupilShows(panelStrip(), grey)) << "a grey pupil before the program started";
    StartedProgram program;
    ASSERT_TRUE(program.start(hub));
    ASSERT_TRUE(waitFor([] { return items().size() == 1; }, 15000));
    const QString item = items().value(0);
    const auto tip = [&] {
        return demarshal<DBusToolTip>(properties(item).value("ToolTip")).description;
    };
    // Either hub may be heard first.
    ASSERT_TRUE(waitFor(
        [&] {
            const QString said = tip();
            return said.section('\n', 0, 0).endsWith(" · 1 problem") &&
                   said.section('\n', 1) == "127.0.0.1 · does not answer";
        },
        20000))
        << tip().toStdString();
    EXPECT_EQ(properties(item).value("XAyatanaLabel").toString(), " 1 ?");
    QImage strip;
    const bool shown = waitFor([&] { return pupilShows(strip = panelStrip(), grey); }, 15000);
    keep(strip, desktop() + "-panel-two-hubs");
    EXPECT_TRUE(shown) << "no grey eye on the panel";
    const QStringList labels = menuLabels(item);
    EXPECT_TRUE(labels.contains("web1: disk full")) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains("127.0.0.1 · does not answer")) << labels.join(" | ").toStdString();
    ASSERT_TRUE(program.stop());
}

// A server muted through the panel's menu leaves the eye, and its greyed line there
// unmutes it.
TEST_F(DesktopHost, AServerMutedThroughTheMenuLeavesTheEye) {
    StartedProgram program;
    ASSERT_TRUE(program.start(hub));
    const QString item = itemOf(program);
    ASSERT_FALSE(item.isEmpty());
    const auto count = [&] {
        return demarshal<DBusToolTip>(properties(item).value("ToolTip")).description;
    };
    ASSERT_TRUE(waitFor([&] { return count() == "1"; }, 15000));
    ASSERT_TRUE(clickMenu(item, {"Mute a server", "web1", "for 1 hour"}))
        << menuLabels(item).join(" | ").toStdString();
    ASSERT_TRUE(waitFor([&] { return count().isEmpty(); }, 10000)) << count().toStdString();
    QImage strip;
    const bool green = waitFor(
        [&] { return pupilShows(strip = panelStrip(), EyeRenderer::colorOf(Pupil::green)); },
        10000);
    keep(strip, desktop() + "-panel-muted");
    EXPECT_TRUE(green) << "no green eye on the panel";
    const QStringList labels = menuLabels(item);
    EXPECT_FALSE(labels.contains("web1: disk full")) << labels.join(" | ").toStdString();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QString& label) {
        return label.startsWith("web1: muted until ");
    })) << labels.join(" | ").toStdString();

    ASSERT_TRUE(clickMenu(item, {"web1: muted until "}));
    EXPECT_TRUE(waitFor([&] { return count() == "1"; }, 10000)) << count().toStdString();
    ASSERT_TRUE(program.stop());
}

// GNOME Shell's own notification service shows the notification's "Mute for 1 hour"
// button; pressed there, it mutes the server, and the eye leaves it out.
TEST_F(DesktopHost, TheShellsMuteButtonOnANotificationMutesItsServer) {
    if (desktop() != "gnome") {
        GTEST_SKIP() << "only GNOME Shell brings a notification service of its own here";
    }
    StartedProgram program;
    ASSERT_TRUE(program.start(hub));
    const QString item = itemOf(program);
    ASSERT_FALSE(item.isEmpty());
    const auto count = [&] {
        return demarshal<DBusToolTip>(properties(item).value("ToolTip")).description;
    };
    ASSERT_TRUE(waitFor([&] { return count() == "1"; }, 15000));

    const QString path = folder.path() + "/later.json";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(FleetWriter::toJson(
        fleet({reachable("web1", {problem("bad", "disk full")}, "bad"), down("db1")}))));
    file.close();
    hub.control("set " + path.toStdString());
    ASSERT_TRUE(waitFor([&] { return count() == "2"; }, 15000));

    const QString find = R"(
        const found = Main.messageTray.getSources()
            .flatMap(source => source.notifications)
            .find(one => one.title === 'db1 does not answer');
        const button = found ? found.actions.find(one => one.label === 'Mute for 1 hour') : null;
    )";
    QString said;
    ASSERT_TRUE(waitFor(
        [&] {
            said = testing::GnomeShell::eval(
                find + "button ? 'shown' : found ? 'no button' : 'no notification'");
            return said == "\"shown\"";
        },
        10000))
        << said.toStdString();
    testing::settle(500); // the notification's id comes back to the program after it shows
    // GNOME 46 and later give a notification's buttons activate(), earlier ones callback().
    ASSERT_EQ(testing::GnomeShell::eval(
                  find + "button.activate ? button.activate() : button.callback(); 'pressed'"),
              "\"pressed\"");
    EXPECT_TRUE(waitFor([&] { return count() == "1"; }, 10000)) << count().toStdString();
    const QStringList labels = menuLabels(item);
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QString& label) {
        return label.startsWith("db1: muted until ");
    })) << labels.join(" | ").toStdString();
    ASSERT_TRUE(program.stop());
}

} // namespace
} // namespace morrowlamp
