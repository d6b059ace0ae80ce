#pragma once

#include "platform/appearance_portal.h"
#include "platform/dbus_menu_item.h"
#include "platform/status_notifier_item.h"
#include "services/status_view.h"
#include "ui/status_window.h"
#include "ui/tray_view.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

namespace morrowlamp {

// The status item on Linux panels: our StatusNotifierItem with its DBusMenu where a
// panel hosts such items, and Qt's tray icon (XEmbed) where none does. Panels that
// show the item's label get the eye with the count as its label; others get the
// count as a badge inside the icon.
class PanelStatusView : public QObject, public StatusView {
    Q_OBJECT

public:
    PanelStatusView(QDBusConnection bus, bool panelReadsLabels, QObject* parent = nullptr);

    // Puts the item on the bus; without a panel host the tray icon takes over.
    void start();

    void show(const IconLook& look) override;
    // The desktop (XDG_CURRENT_DESKTOP) and its light or dark preference, for the eye's
    // outline; a change repaints it.
    void setDesktop(const QString& currentDesktop);
    void setColorScheme(AppearancePortal::ColorScheme scheme);
    QColor outline() const;
    // Where nothing says how the panel looks, the outline goes edged; else nothing.
    QColor halo() const;
    void setMenuSource(std::function<std::vector<MenuEntry>()> source) override;
    std::string takeActivationToken() override { return item_.takeActivationToken().toStdString(); }
    void present(const std::string& activationToken) override;
    void onPanel(const std::function<void(bool shown)>& heard) override { panel_ = heard; }
    // The texts of the status window, in the user's language.
    void useTexts(L10n text) { text_ = std::move(text); }
    // The status window, once it was shown.
    StatusWindow* window() const { return window_.get(); }

    StatusNotifierItem& item() { return item_; }
    bool usesFallback() const { return fallback_ != nullptr; }
    // How long a panel may take to come before the log says that none shows the eye:
    // one that is only late (a session still starting) is not worth the warning.
    void setPanelGrace(std::chrono::milliseconds grace) { grace_.setInterval(grace); }
    static constexpr std::chrono::seconds panelGrace{10};
    // Whether Qt's tray icon can work here at all: not for a Wayland client, whose
    // windows no XEmbed tray can take.
    static bool trayIconCanWork();

    static constexpr const char* labelGuide = " 888";
    // The icon at 16, 22, 32 and 48 pixels high: the eye alone, or a square with
    // the count as a badge.
    static QList<QImage> iconImages(const IconLook& look, const QColor& outline, bool badge,
                                    const QColor& halo = QColor());
    static std::vector<DBusMenuItem> toMenuItems(const std::vector<MenuEntry>& entries);
    // An outline that stands out on the panel: light on a panel that is dark whatever
    // the theme (GNOME Shell's bar, DesktopTraits); else as the desktop's light or dark preference
    // says; else the palette's text colour, which follows the theme.
    static QColor outlineFor(const QString& currentDesktop, AppearancePortal::ColorScheme scheme,
                             const QColor& paletteText);
    // Whether the panel's darkness is known: a panel dark whatever the theme, or a desktop that
    // says its preference. Elsewhere (LXQt's dark default themes, say) the palette's text colour
    // may be the panel's own, and the outline is edged with a halo.
    static bool knowsPanel(const QString& currentDesktop, AppearancePortal::ColorScheme scheme);
    static inline const QColor lightOutline{0xf2, 0xf2, 0xf2};
    static inline const QColor darkOutline{0x1e, 0x1e, 0x1e};

private:
    void hostedChanged(bool hosted);
    void settled(bool hosted);
    // The grace is over: says, once, that no panel shows the eye.
    void graceOver();
    // A host that asks the item's primary action of a click gets the menu, as the
    // item is one.
    void popUp(int x, int y);
    void repaint();

    StatusNotifierItem item_;
    bool badge_;
    std::unique_ptr<TrayView> fallback_;
    std::unique_ptr<QMenu> popup_; // made at the first click that asks for it
    std::function<std::vector<MenuEntry>()> source_;
    std::function<void(bool shown)> panel_;
    L10n text_ = L10n::init("en", {});
    std::unique_ptr<StatusWindow> window_; // made when first shown
    IconLook look_;
    bool shown_ = false;
    QTimer grace_;
    bool everHosted_ = false; // a panel showed the eye: the warning is never said
    QString desktop_;
    AppearancePortal::ColorScheme scheme_ = AppearancePortal::ColorScheme::noPreference;
};

} // namespace morrowlamp
