// The eye's outline stands out on the panel it is shown on: light on GNOME Shell's dark
// bar and on dark themes, dark on light ones, as the settings portal says; a change of
// the preference repaints it.
#include "core/model/fleet_writer.h"
#include "logic/app_delegate.h"
#include "logic/setting_keys.h"
#include "platform/appearance_portal.h"
#include "tests/support/fakes.h"
#include "tests/support/fleet_builder.h"
#include "tests/support/panel_host.h"
#include "tests/support/wait_for.h"
#include "ui/eye_renderer.h"
#include "ui/panel_status_view.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPainter>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using Scheme = AppearancePortal::ColorScheme;
using testing::waitFor;

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& color) {
    // Brings a channel from 0..255 to 0..1 and undoes the sRGB gamma; the weights below apply to
    // linear light only. They add up to 1, so white has luminance 1 and black 0.
    const auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
           0.0722 * channel(color.blue());
}

double contrast(const QColor& one, const QColor& other) {
    // The 0.05 keeps the divisor above zero for black. White on black gives 1.05 / 0.05 = 21, the
    // highest ratio, and equal colours give 1.
    const double a = luminance(one) + 0.05;
    const double b = luminance(other) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

const QColor gnomeBar{0x00, 0x00, 0x00};   // GNOME Shell 43's top bar
const QColor darkPanel{0x2b, 0x2b, 0x2b};  // Adwaita-dark, Breeze Dark, Xfce dark
const QColor lightPanel{0xf6, 0xf5, 0xf4}; // Adwaita, Breeze, Xfce light
// Stands for the palette's text colour; getting exactly this value back shows that neither the
// desktop nor the scheme decided.
const QColor paletteText{0x12, 0x34, 0x56};

// One row: the desktop's name and the portal's scheme as input, the outline expected for them.
struct Case {
    const char* desktop;
    Scheme scheme;
    QColor outline;
};

// Plain GNOME and "ubuntu:GNOME" take the light outline whatever the scheme.
// "GNOME-Flashback:GNOME" follows the scheme although its list also contains GNOME, so searching
// the name for "GNOME" is not enough. Elsewhere the scheme decides, and without a preference the
// palette's colour is used.
TEST(EyeOutline, StandsOutOnEachPanel) {
    const Case cases[] = {
        {"GNOME", Scheme::noPreference, PanelStatusView::lightOutline},
        {"GNOME", Scheme::light, PanelStatusView::lightOutline}, // the bar stays dark
        {"ubuntu:GNOME", Scheme::light, PanelStatusView::lightOutline},
        {"GNOME-Flashback:GNOME", Scheme::light, PanelStatusView::darkOutline},
        {"GNOME-Flashback:GNOME", Scheme::noPreference, paletteText},
        {"KDE", Scheme::dark, PanelStatusView::lightOutline},
        {"XFCE", Scheme::light, PanelStatusView::darkOutline},
        {"LXQt", Scheme::noPreference, paletteText},
        {"", Scheme::dark, PanelStatusView::lightOutline},
    };
    for (const auto& [desktop, scheme, outline] : cases) {
        EXPECT_EQ(PanelStatusView::outlineFor(desktop, scheme, paletteText), outline) << desktop;
    }
    // A ratio of 3 is the WCAG minimum for graphics; against black it takes a luminance of at
    // least 0.10, since 0.15 / 0.05 = 3.
    EXPECT_GE(contrast(PanelStatusView::lightOutline, gnomeBar), 3.0);
    EXPECT_GE(contrast(PanelStatusView::lightOutline, darkPanel), 3.0);
    EXPECT_GE(contrast(PanelStatusView::darkOutline, lightPanel), 3.0);
}

// Where nothing says how the panel looks, the palette's text colour may be the panel's
// own (LXQt's dark themes with a light palette, say): the outline goes edged with a halo
// of the other lightness, so that on a black panel and a white one alike some of the lid
// stands out.
TEST(EyeOutline, AnEdgedOutlineStandsOutOnAnyPanel) {
    // The panel counts as known when the scheme states a preference or the desktop is GNOME Shell,
    // whose bar is dark either way.
    EXPECT_FALSE(PanelStatusView::knowsPanel("LXQt", Scheme::noPreference));
    EXPECT_FALSE(PanelStatusView::knowsPanel("GNOME-Flashback:GNOME", Scheme::noPreference));
    EXPECT_TRUE(PanelStatusView::knowsPanel("LXQt", Scheme::dark));
    EXPECT_TRUE(PanelStatusView::knowsPanel("ubuntu:GNOME", Scheme::noPreference));
    // Includes outlines equal to the panel: black on black has a contrast of 1, so there the
    // outline adds nothing to the count.
    for (const QColor& outline : {QColor(Qt::black), QColor(Qt::white), paletteText}) {
        const QImage eye =
            EyeRenderer::eye(Qt::red, outline, {22, 16}, 2.0, EyeRenderer::haloAround(outline));
        for (const QColor& panel : {QColor(Qt::black), QColor(Qt::white), darkPanel, lightPanel}) {
            // The eye is laid over an opaque panel first, because contrast() ignores alpha and
            // would misjudge half-transparent pixels.
            QImage shown(eye.size(), QImage::Format_ARGB32);
            shown.fill(panel);
            // The temporary painter ends with this statement, so the drawing is finished before
            // the pixels are read.
            QPainter(&shown).drawImage(QPoint(0, 0), eye);
            int standing = 0;
            for (int x = 0; x < shown.width(); ++x) { // the upper lid's row band
                for (int y = 0; y < shown.height() / 4; ++y) {
                    // Counts pixels, not an average, so a thin line that stands out is enough.
                    standing += contrast(shown.pixelColor(x, y), panel) >= 3.0 ? 1 : 0;
                }
            }
            EXPECT_GE(standing, 20)
                << outline.name().toStdString() << " on " << panel.name().toStdString();
        }
    }
}

TEST(EyeOutline, PortalValuesAreReadWhateverTheirWrapping) {
    // 1 means dark and 2 light, bare or wrapped. An unknown number such as 7, or a value of
    // another type, means no preference rather than an error.
    EXPECT_EQ(AppearancePortal::fromValue(QVariant::fromValue(1U)), Scheme::dark);
    EXPECT_EQ(AppearancePortal::fromValue(QVariant::fromValue(QDBusVariant(2U))), Scheme::light);
    EXPECT_EQ(AppearancePortal::fromValue(QVariant::fromValue(QDBusVariant(7U))),
              Scheme::noPreference);
    EXPECT_EQ(AppearancePortal::fromValue(QVariant(QString("dark"))), Scheme::noPreference);
}

// The settings portal, as xdg-desktop-portal answers: the value wrapped twice.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakePortal(uint scheme) : scheme_(scheme) {}

    bool open() {
        // The object is registered before the name, so whoever sees the name on the bus finds the
        // object there. Only slots marked scriptable are exported.
        return bus_.registerObject("/org/freedesktop/portal/desktop", this,
                                   QDBusConnection::ExportScriptableSlots) &&
               bus_.registerService("org.freedesktop.portal.Desktop");
    }

    void change(uint scheme) {
        // Stored before the signal goes out, so a Read that the signal prompts gives the new
        // value.
        scheme_ = scheme;
        auto signal = QDBusMessage::createSignal(
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
        // The signal carries the value wrapped once, unlike the reply of Read, so the reader has
        // to cope with both depths.
        signal << QString("org.freedesktop.appearance") << QString("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme));
        bus_.send(signal);
    }

public Q_SLOTS:
    Q_SCRIPTABLE QDBusVariant Read(const QString& space, const QString& key) {
        if (space == "org.freedesktop.appearance" && key == "color-scheme") {
            return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
        }
        // Other settings are answered with 0 instead of a D-Bus error.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(0U)));
    }

private:
    // A connection of its own makes the fake a separate peer on the bus, as the real portal is,
    // instead of sharing the connection of the code under test.
    QDBusConnection bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "portal");
    uint scheme_;
};

// The brightest and darkest opaque pixels of the largest icon.
std::pair<int, int> lightestAndDarkest(const DBusImageList& images) {
    const DBusImage& image = images.back();
    // The starting values are the wrong way round on purpose: an icon without opaque pixels gives
    // {0, 255}, which fails both the check for a dark outline and the one for a light outline.
    int lightest = 0;
    int darkest = 255;
    // Four bytes make a pixel; the bound leaves out an incomplete one at the end.
    for (int i = 0; i + 3 < image.pixels.size(); i += 4) {
        // Icon pixels travel over D-Bus as ARGB in network byte order, so they are converted to
        // the host's order before the channels are taken apart.
        const quint32 argb = qFromBigEndian<quint32>(image.pixels.constData() + i);
        // Smoothed edges are partly transparent and their colour is not what the panel would show,
        // so they are skipped.
        if (qAlpha(argb) < 250) {
            continue;
        }
        const int grey = qGray(argb);
        lightest = std::max(lightest, grey);
        darkest = std::min(darkest, grey);
    }
    return {lightest, darkest};
}

TEST(EyeOutline, FollowsThePortalsPreferenceOnThePanel) {
    FakePortal portal(2); // light
    ASSERT_TRUE(portal.open());
    testing::PanelHost host;
    ASSERT_TRUE(host.open());
    testing::FakeRig rig;
    PanelStatusView view(QDBusConnection::sessionBus(), false);
    // On this desktop the outline follows the scheme; on GNOME it would stay light and the change
    // below would not show.
    view.setDesktop("XFCE");
    AppearancePortal appearance(QDBusConnection::sessionBus());
    // Connected before the event loop runs, so that the view hears of the scheme as replies and
    // signals come in.
    QObject::connect(&appearance, &AppearancePortal::changed, &view,
                     &PanelStatusView::setColorScheme);
    rig.statusView = &view;
    // The address and its token must match, so that the app starts as already paired and asks for
    // the fleet.
    rig.settings.values[std::string(SettingKeys::hub)] = "https://box.lan:8490";
    rig.keychain.tokens["https://box.lan:8490"] = "tok";
    // Declared after the rig and the view, so it is destroyed before the objects it uses.
    AppDelegate app(rig.services());
    app.launch();
    view.start();
    ASSERT_TRUE(waitFor([&] { return view.item().hosted(); }));
    ASSERT_TRUE(rig.transport->answer(
        "/api/v1/fleet?",
        TransportResponse{200, FleetWriter::toJson(testing::fleet({testing::reachable("web1")}))}));
    // The fake portal lives in this thread as well, so its Read slot runs only while waitFor()
    // turns the event loop.
    ASSERT_TRUE(waitFor([&] { return appearance.colorScheme() == Scheme::light; }));
    // Knowing the scheme is not enough: the icon must still be redrawn and reach the host, so it
    // is waited for separately. Finding a pixel below 60 also proves that there are opaque pixels,
    // without which the next check would pass emptily.
    ASSERT_TRUE(waitFor([&] { return lightestAndDarkest(host.icon()).second < 60; }));
    EXPECT_LT(lightestAndDarkest(host.icon()).first, 220); // no light outline

    // Noted before the change, so the later wait ends on an icon sent after it and not on the one
    // already there.
    const int icons = host.iconsHeard;
    portal.change(1); // dark
    ASSERT_TRUE(waitFor([&] { return appearance.colorScheme() == Scheme::dark; }));
    ASSERT_TRUE(waitFor([&] { return host.iconsHeard > icons; }));
    EXPECT_GT(lightestAndDarkest(host.icon()).first, 220);
}

} // namespace
} // namespace morrowlamp

#include "appearance_test.moc"
