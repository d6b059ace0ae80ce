/*
 * Puts the eye on the desktop's panel as a status item over D-Bus, and falls back to a tray icon
 * of its own while no panel hosts that item. Each `IconLook` given to `show` is kept, so that a
 * change of desktop or colour scheme can redraw the icon and a fallback created later can catch
 * up. The menu entries come from one source function, which serves the item's menu, the X11 popup,
 * the window and the fallback. Hosting signals from the item switch between the two icons, and a
 * grace timer decides when to report that the desktop shows neither.
 */
#include "ui/panel_status_view.h"

#include "core/build_config.h"
#include "core/model/unicode_text.h"
#include "platform/desktop_traits.h"
#include "ui/eye_renderer.h"
#include "ui/logging.h"

#include <QApplication>
#include <QBuffer>
#include <QPalette>

namespace morrowlamp {

namespace {

// Encodes in memory: the buffer writes straight into `bytes`, which stays empty if the image
// cannot be saved.
QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The menu's dots, drawn and encoded once: a menu holds up to twelve of them, and
// it is built again at every opening and every change.
const QByteArray& dotPng(Pupil pupil) {
    // Function statics: the first call for any colour draws and encodes all three, and later calls
    // hand out references that stay valid until the program ends.
    static const QByteArray yellow = png(EyeRenderer::dot(EyeRenderer::colorOf(Pupil::yellow), 16));
    static const QByteArray red = png(EyeRenderer::dot(EyeRenderer::colorOf(Pupil::red), 16));
    static const QByteArray grey = png(EyeRenderer::dot(EyeRenderer::colorOf(Pupil::grey), 16));
    // Any pupil other than red or grey gets the yellow dot.
    return pupil == Pupil::red ? red : pupil == Pupil::grey ? grey : yellow;
}

} // namespace

PanelStatusView::PanelStatusView(QDBusConnection bus, bool panelReadsLabels, QObject* parent)
    : QObject(parent), item_(std::move(bus), build::applicationId, "Morrowlamp", this),
      badge_(!panelReadsLabels) {
    item_.menu().setRightToLeft(QGuiApplication::isRightToLeft());
    // Reads `source_` at each call instead of capturing its value, so a source set after
    // construction, or replaced, is used without telling the item. Until one is set, the menu is
    // empty.
    item_.menu().setSource(
        [this] { return source_ ? toMenuItems(source_()) : std::vector<DBusMenuItem>{}; });
    connect(&item_, &StatusNotifierItem::hostedChanged, this, &PanelStatusView::hostedChanged);
    connect(&item_, &StatusNotifierItem::settled, this, &PanelStatusView::settled);
    connect(&item_, &StatusNotifierItem::activated, this, &PanelStatusView::popUp);
    grace_.setSingleShot(true);
    grace_.setInterval(panelGrace);
    connect(&grace_, &QTimer::timeout, this, &PanelStatusView::graceOver);
}

bool PanelStatusView::trayIconCanWork() {
    return !QGuiApplication::platformName().startsWith("wayland");
}

void PanelStatusView::popUp(int x, int y) {
    // Only X11 can place a menu of ours at the panel's point. Wayland cannot: a loose
    // menu there becomes a window in the middle of the screen, or nothing. The item
    // says it is a menu, and the panel shows the one it reads over DBusMenu.
    if (!source_ || QGuiApplication::platformName() != "xcb") {
        return;
    }
    // Held by the view because `popup()` returns at once: a local menu would be destroyed before
    // the user could choose from it.
    if (!popup_) {
        popup_ = std::make_unique<QMenu>();
    }
    TrayView::empty(*popup_);
    TrayView::fill(*popup_, source_());
    popup_->popup(QPoint(x, y));
}

void PanelStatusView::start() {
    item_.start();
}

// The window and the fallback hold their own copies of the source, so those that already exist are
// told here; those created later are given `source_` when they are made.
void PanelStatusView::setMenuSource(std::function<std::vector<MenuEntry>()> source) {
    source_ = source;
    if (window_) {
        window_->setSource(source);
    }
    if (fallback_) {
        fallback_->setMenuSource(std::move(source));
    }
}

void PanelStatusView::present(const std::string& activationToken) {
    if (!window_) {
        window_ = std::make_unique<StatusWindow>(text_);
        window_->setSource(source_);
    }
    window_->present(activationToken);
}

void PanelStatusView::show(const IconLook& look) {
    // Panels that keep the layout they were given hear of every change, and the
    // window shows it.
    item_.menu().rebuild();
    if (window_ && window_->isVisible()) {
        window_->refresh();
    }
    // Only the icon, label and tooltip are skipped. The menu and the window were brought up to
    // date above, since their entries can change while the look stays the same. `shown_` lets the
    // first look through even if it equals the initial `look_`.
    if (shown_ && look == look_) {
        return; // every read draws; the panel need not fetch the same icon again
    }
    look_ = look;
    shown_ = true;
    const QString title = QString::fromStdString(look.title);
    item_.setLabel(title, labelGuide);
    // With several hubs, each hub's heading; else the count.
    item_.setToolTip(look.tip.empty() ? title.trimmed() : QString::fromStdString(look.tip));
    item_.setIcon(iconImages(look, outline(), badge_, halo()));
    if (fallback_) {
        fallback_->show(look);
    }
}

bool PanelStatusView::knowsPanel(const QString& currentDesktop,
                                 AppearancePortal::ColorScheme scheme) {
    return DesktopTraits::of(currentDesktop).darkPanel ||
           scheme != AppearancePortal::ColorScheme::noPreference;
}

// A desktop known for its dark panel wins over the colour scheme: there, even a light scheme gives
// the light outline. The palette's text colour is the last resort, when neither says anything
// about the panel.
QColor PanelStatusView::outlineFor(const QString& currentDesktop,
                                   AppearancePortal::ColorScheme scheme,
                                   const QColor& paletteText) {
    if (DesktopTraits::of(currentDesktop).darkPanel) {
        return lightOutline;
    }
    switch (scheme) {
    case AppearancePortal::ColorScheme::dark:
        return lightOutline;
    case AppearancePortal::ColorScheme::light:
        return darkOutline;
    case AppearancePortal::ColorScheme::noPreference:
        break;
    }
    return paletteText;
}

QColor PanelStatusView::outline() const {
    return outlineFor(desktop_, scheme_, QApplication::palette().color(QPalette::WindowText));
}

// An invalid colour means no halo: it is drawn only when the outline is a guess from the palette.
QColor PanelStatusView::halo() const {
    return knowsPanel(desktop_, scheme_) ? QColor() : EyeRenderer::haloAround(outline());
}

void PanelStatusView::setDesktop(const QString& currentDesktop) {
    desktop_ = currentDesktop;
    repaint();
}

void PanelStatusView::setColorScheme(AppearancePortal::ColorScheme scheme) {
    scheme_ = scheme;
    repaint();
}

// Before the first `show` there is no look to draw; that call will pick up the new colours itself.
void PanelStatusView::repaint() {
    if (shown_) {
        item_.setIcon(iconImages(look_, outline(), badge_, halo()));
    }
}

// Runs on the item's signal and also from `settled`, so it must bear being told the same thing
// twice: an existing fallback is kept, not replaced. Once hosted, the fallback is dropped so that
// the eye does not appear twice, and the grace timer is stopped.
void PanelStatusView::hostedChanged(bool hosted) {
    qCDebug(panelLog) << (hosted
                              ? "the eye is a status item on the panel"
                              : "no panel hosts the status item: the eye is an XEmbed tray icon");
    if (hosted) {
        everHosted_ = true;
        grace_.stop();
        fallback_.reset();
        if (panel_) {
            panel_(true);
        }
        return;
    }
    if (!fallback_ && trayIconCanWork()) {
        fallback_ = std::make_unique<TrayView>();
        // The new icon missed the earlier calls, so it is handed the current source and, if there
        // is one, the last look.
        fallback_->setMenuSource(source_);
        if (shown_) {
            fallback_->show(look_);
        }
    }
}

// Without a host, the fallback goes up first and the timer starts after it, so that `graceOver`
// can judge whether the tray icon found a place.
void PanelStatusView::settled(bool hosted) {
    if (hosted) {
        return;
    }
    hostedChanged(false);
    grace_.start();
}

void PanelStatusView::graceOver() {
    // A panel that hosted the item even once rules out the warning, although it may have gone
    // since. A fallback counts only if the system has a tray to hold it.
    if (everHosted_ || item_.hosted() || (fallback_ && QSystemTrayIcon::isSystemTrayAvailable())) {
        return;
    }
    // Said once: the watch and the notifications go on without a panel item, and the
    // window shows what the menu would.
    qCWarning(panelLog, "this desktop shows no tray icons; notifications still arrive. On "
                        "GNOME, the AppIndicator extension adds a tray.");
    if (panel_) {
        panel_(false);
    }
}

QList<QImage> PanelStatusView::iconImages(const IconLook& look, const QColor& outline, bool badge,
                                          const QColor& halo) {
    QList<QImage> out;
    // One image per height, for the panel to choose from. The scale is relative to the eye's 16
    // points: height 48 gives 3, hence 66 × 48 pixels.
    for (const int height : {16, 22, 32, 48}) {
        if (badge) {
            out.append(TrayView::badgeIcon(look, outline, height, halo));
        } else {
            QImage eye = EyeRenderer::eye(EyeRenderer::colorOf(look.pupil), outline, {22, 16},
                                          height / 16.0, halo);
            // With a ratio of 1 the image's size is its plain pixel count, whatever scale it was
            // drawn at.
            eye.setDevicePixelRatio(1.0);
            out.append(eye);
        }
    }
    return out;
}

std::vector<DBusMenuItem> PanelStatusView::toMenuItems(const std::vector<MenuEntry>& entries) {
    std::vector<DBusMenuItem> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) {
        DBusMenuItem item;
        item.separator = entry.separator;
        // Hub text on one line, as the fallback menu shows it.
        item.label =
            QString::fromStdString(UnicodeText::shown(entry.title, UnicodeText::unbounded));
        item.enabled = entry.enabled;
        item.checkable = entry.checkable;
        item.checked = entry.checked;
        item.shortcut = QString::fromStdString(entry.shortcut);
        item.description = QString::fromStdString(entry.description);
        item.activate = entry.action;
        // The dots travel as PNG bytes; the other images are sent as icon names.
        switch (entry.image) {
        case MenuEntry::Image::yellowDot:
            item.iconPng = dotPng(Pupil::yellow);
            break;
        case MenuEntry::Image::redDot:
            item.iconPng = dotPng(Pupil::red);
            break;
        case MenuEntry::Image::greyDot:
            item.iconPng = dotPng(Pupil::grey);
            break;
        case MenuEntry::Image::download:
            item.iconName = "software-update-available";
            break;
        case MenuEntry::Image::application:
            item.iconName = QString::fromStdString(entry.icon);
            break;
        case MenuEntry::Image::none:
            break;
        }
        // Submenus are converted the same way to any depth; an entry without one gets an empty
        // list, which ends the recursion.
        item.children = toMenuItems(entry.submenu);
        out.push_back(std::move(item));
    }
    return out;
}

} // namespace morrowlamp
