#pragma once

#include "services/status_view.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <functional>
#include <vector>

namespace morrowlamp {

// The status item through Qt's system tray icon, where the panel offers no better
// way: the count is drawn as a badge inside the square icon, since such panels show
// no text beside it, and also stands in the tooltip.
class TrayView : public StatusView {
public:
    TrayView();

    void show(const IconLook& look) override;
    void setMenuSource(std::function<std::vector<MenuEntry>()> source) override;

    // The square icon: the eye, and the count as a badge at its lower right.
    static QImage badgeIcon(const IconLook& look, const QColor& outline, int size,
                            const QColor& halo = QColor());
    // Fills a menu from entries; titles are shown literally.
    static void fill(QMenu& menu, const std::vector<MenuEntry>& entries);
    // Empties a menu filled by `fill`, its submenus included.
    static void empty(QMenu& menu);
    // A title as a menu shows it literally: "&" doubled (else a mnemonic), and tabs and
    // other control characters as spaces (a tab starts the shortcut column).
    static QString literal(const std::string& title);

private:
    QSystemTrayIcon icon_;
    QMenu menu_;
    std::function<std::vector<MenuEntry>()> source_;
};

} // namespace morrowlamp
