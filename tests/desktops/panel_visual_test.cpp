#include "core/model/fleet_writer.h"
#include "logic/app_delegate.h"
#include "logic/setting_keys.h"
#include "tests/desktops/x_screen.h"
#include "tests/support/fakes.h"
#include "tests/support/fleet_builder.h"
#include "tests/support/panel_host.h"
#include "tests/support/wait_for.h"
#include "ui/eye_renderer.h"
#include "ui/panel_status_view.h"
#include "ui/status_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;

const std::string hubAddress = "https://box.lan:8490";

// Whether a pixel is within a small distance of the colour: the panel may scale the
// icon, which blends the pupil's edge.
bool near(const QColor& pixel, const QColor& color) {
    return std::abs(pixel.red() - color.red()) <= 24 &&
           std::abs(pixel.green() - color.green()) <= 24 &&
           std::abs(pixel.blue() - color.blue()) <= 24;
}

int pixelsNear(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += near(image.pixelColor(x, y), color) ? 1 : 0;
        }
    }
    return count;
}

// The strip of the screen where the panel stands: at the bottom on Plasma, at the top
// elsewhere.
QRect panelArea() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (qEnvironmentVariable("MORROWLAMP_DESKTOP").startsWith("plasma")) {
        return {0, screen.height() - 48, screen.width(), 48};
    }
    return {0, 0, screen.width(), 40};
}

QImage panel() {
    const QRect area = panelArea();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

// Waits until the panel shows the pupil's colour in a disc's worth of pixels; keeps
// the last picture as a test artefact under `name`.
bool panelShows(Pupil pupil, const QString& name) {
    QImage shot;
    const bool shown = waitFor(
        [&] {
            shot = panel();
            return pixelsNear(shot, EyeRenderer::colorOf(pupil)) >= 8;
        },
        10000);
    const QString folder = qEnvironmentVariable(
        "MORROWLAMP_ARTIFACTS", QCoreApplication::applicationDirPath() + "/artifacts");
    QDir().mkpath(folder);
    shot.save(folder + "/" + name + ".png");
    return shown;
}

// Where the colour shows on the panel: the centre of its pixels.
QPoint whereShown(const QImage& image, const QColor& color) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixelColor(x, y), color)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box.center();
}

class PanelVisual : public ::testing::Test, protected FakeRig {
protected:
    void launch() {
        settings.values[std::string(SettingKeys::hub)] = hubAddress;
        keychain.tokens[hubAddress] = "tok";
        // Xfce's panel shows no label: the count goes in a badge.
        view = std::make_unique<PanelStatusView>(QDBusConnection::sessionBus(), false);
        statusView = view.get();
        app = std::make_unique<AppDelegate>(services());
        app->launch();
        view->start();
    }

    void read(const Fleet& fleet) {
        app->read();
        ASSERT_TRUE(transport->answer("/api/v1/fleet?",
                                      TransportResponse{200, FleetWriter::toJson(fleet)}));
    }

    std::unique_ptr<PanelStatusView> view;
    std::unique_ptr<AppDelegate> app;
};

TEST_F(PanelVisual, StatusNotifierItem) {
    launch();
    ASSERT_TRUE(waitFor([&] { return view->item().hosted(); }));
    EXPECT_FALSE(view->usesFallback());
    read(fleet({reachable("web1", {problem("bad", "disk full")}), down("db1", "x")}));
    EXPECT_TRUE(panelShows(Pupil::red, "status-notifier-item-red"));

    // A click on the eye opens the menu the panel read over DBusMenu, with the red
    // dots of the problem lines; the first entry that can be chosen is a line, and
    // choosing it opens that server's page.
    const QPoint eye =
        whereShown(panel(), EyeRenderer::colorOf(Pupil::red)) + panelArea().topLeft();
    QImage screen;
    QElapsedTimer sinceClick;
    // The panel answers clicks once it holds the menu's layout: click again until
    // the menu shows.
    EXPECT_TRUE(waitFor(
        [&] {
            if (!sinceClick.isValid() || sinceClick.hasExpired(1500)) {
                xdotool({"mousemove", QString::number(eye.x()), QString::number(eye.y()), "click",
                         "1"});
                sinceClick.start();
            }
            screen = screenshot();
            // The menu: red dots anywhere but on the panel.
            QImage menu = screen.copy();
            menu.fill(Qt::black);
            const QRect panelStrip = panelArea();
            for (int y = 0; y < screen.height(); ++y) {
                if (y < panelStrip.top() || y > panelStrip.bottom()) {
                    for (int x = 0; x < screen.width(); ++x) {
                        menu.setPixelColor(x, y, screen.pixelColor(x, y));
                    }
                }
            }
            return pixelsNear(menu, EyeRenderer::colorOf(Pupil::red)) >= 8;
        },
        15000));
    screen.save(qEnvironmentVariable("MORROWLAMP_ARTIFACTS",
                                     QCoreApplication::applicationDirPath() + "/artifacts") +
                "/status-notifier-item-menu.png");
    // The fleet changes while the menu is open, with a new first line: the open menu
    // holds still, so its first line is still the one the user sees, and opens it.
    // Open from the host's word (AboutToShow, or "opened"): Xfce's panel shows the menu
    // it holds and asks for the fresh one as it does, so a change before that word is
    // news at opening. A host that asks the item's Activate instead (LXQt's) gets the
    // item's own menu, built as it pops up, and says no word.
    waitFor([&] { return view->item().menu().isOpen(); }, 3000);
    settle(300);
    read(fleet(
        {down("a0", "x"), reachable("web1", {problem("bad", "disk full")}), down("db1", "x")}));
    settle(500);
    ASSERT_TRUE(xdotool({"key", "Down", "Return"}));
    ASSERT_TRUE(waitFor([&] { return browsers.opened.size() == 1; }));
    EXPECT_EQ(browsers.opened[0].first, hubAddress + "/agents/db1/");

    // Away from the eye: Plasma lightens an icon under the pointer.
    ASSERT_TRUE(xdotool({"mousemove", "300", "200"}));
    read(fleet({reachable("web1"), reachable("db1")}));
    EXPECT_TRUE(panelShows(Pupil::green, "status-notifier-item-green"));
    EXPECT_EQ(pixelsNear(panel(), EyeRenderer::colorOf(Pupil::red)), 0);
}

// Run on a session bus of its own, where no panel watches for status items: the
// XEmbed tray icon stands in, and the same panel shows it.
TEST_F(PanelVisual, XEmbedFallback) {
    launch();
    ASSERT_TRUE(waitFor([&] { return view->usesFallback(); }));
    read(fleet({reachable("web1", {problem("bad", "disk full")}, "bad")}));
    EXPECT_TRUE(panelShows(Pupil::red, "xembed-red"));
    read(fleet({reachable("web1")}));
    EXPECT_TRUE(panelShows(Pupil::green, "xembed-green"));
}

// On the same bus, a watcher of the test's own hosts the item first, as a panel that
// quits would, and then says its host went and leaves the bus: the eye docks in the
// XEmbed tray again, red as the fleet is.
TEST_F(PanelVisual, XEmbedAfterTheWatcherLeaves) {
    auto watcher = std::make_unique<PanelHost>();
    ASSERT_TRUE(watcher->open());
    launch();
    ASSERT_TRUE(waitFor([&] { return view->item().hosted(); }));
    EXPECT_FALSE(view->usesFallback());
    read(fleet({reachable("web1", {problem("bad", "disk full")}, "bad")}));
    settle(1000);
    EXPECT_EQ(pixelsNear(panel(), EyeRenderer::colorOf(Pupil::red)), 0)
        << "no tray icon while the watcher hosts the item";

    Q_EMIT watcher->StatusNotifierHostUnregistered();
    watcher.reset(); // off the bus
    ASSERT_TRUE(waitFor([&] { return view->usesFallback(); }));
    EXPECT_TRUE(panelShows(Pupil::red, "xembed-after-watcher"));
    settle(1000); // every late answer of the bus is in
    EXPECT_TRUE(view->usesFallback());
    EXPECT_TRUE(panelShows(Pupil::red, "xembed-after-watcher"));
}

// The status window in the desktop's own scheme, as the panel's host draws it: dark on a
// dark desktop, light on a light one, and its text readable on it either way.
TEST_F(PanelVisual, TheStatusWindowFollowsTheDesktopsScheme) {
    launch();
    read(fleet({reachable("web1", {problem("bad", "disk full")}), down("db1", "x")}));
    view->present({});
    ASSERT_NE(view->window(), nullptr);
    ASSERT_TRUE(waitFor([&] { return view->window()->isVisible(); }));
    settle(500);
    const QImage shot = view->window()->grab().toImage();
    const QString folder = qEnvironmentVariable(
        "MORROWLAMP_ARTIFACTS", QCoreApplication::applicationDirPath() + "/artifacts");
    QDir().mkpath(folder);
    shot.save(folder + "/status-window-scheme.png");
    // The window's most common colour is its background.
    std::map<QRgb, int> seen;
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) {
            ++seen[shot.pixel(x, y)];
        }
    }
    const auto common =
        std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    const bool dark = qEnvironmentVariable("MORROWLAMP_DESKTOP").endsWith("-dark");
    const int lightness = QColor(common).lightness();
    EXPECT_EQ(lightness < 128, dark) << "background " << QColor(common).name().toStdString();
    const auto palette = view->window()->palette();
    EXPECT_EQ(palette.color(QPalette::Window).lightness() < 128, dark);
    EXPECT_GE(std::abs(palette.color(QPalette::WindowText).lightness() -
                       palette.color(QPalette::Window).lightness()),
              100);
}

} // namespace
} // namespace morrowlamp
