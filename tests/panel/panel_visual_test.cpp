#include "app/app_delegate.h"
#include "app/eye_renderer.h"
#include "app/panel_status_view.h"
#include "platform/setting_keys.h"
#include "tests/panel/x_screen.h"
#include "tests/support/fakes.h"
#include "tests/support/fleet_builder.h"
#include "tests/support/wait_for.h"
#include "tools/common/fleet_writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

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

// The strip at the top of the screen where the panel stands.
QImage panel() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, 0, 0, screen->geometry().width(), 40).toImage();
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
    const QString folder = qEnvironmentVariable("MORROWLAMP_ARTIFACTS", "artifacts");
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
    const QPoint eye = whereShown(panel(), EyeRenderer::colorOf(Pupil::red));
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
            return pixelsNear(screen.copy(0, 40, screen.width(), screen.height() - 40),
                              EyeRenderer::colorOf(Pupil::red)) >= 8;
        },
        15000));
    screen.save(qEnvironmentVariable("MORROWLAMP_ARTIFACTS", "artifacts") +
                "/status-notifier-item-menu.png");
    ASSERT_TRUE(xdotool({"key", "Down", "Return"}));
    ASSERT_TRUE(waitFor([&] { return browsers.opened.size() == 1; }));
    EXPECT_EQ(browsers.opened[0].first, hubAddress + "/agents/db1/");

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

} // namespace
} // namespace morrowlamp
