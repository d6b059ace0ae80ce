#pragma once

#include "app/status_view.h"
#include "app/tray_view.h"
#include "platform/menu_item.h"
#include "platform/status_notifier_item.h"

#include <QDBusConnection>
#include <QObject>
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
    void setMenuSource(std::function<std::vector<MenuEntry>()> source) override;

    StatusNotifierItem& item() { return item_; }
    bool usesFallback() const { return fallback_ != nullptr; }

    static constexpr const char* labelGuide = " 888";
    // The icon at 16, 22, 32 and 48 pixels high: the eye alone, or a square with
    // the count as a badge.
    static QList<QImage> iconImages(const IconLook& look, const QColor& outline, bool badge);
    static std::vector<MenuItem> toMenuItems(const std::vector<MenuEntry>& entries);

private:
    void hostedChanged(bool hosted);
    void settled(bool hosted);

    StatusNotifierItem item_;
    bool badge_;
    std::unique_ptr<TrayView> fallback_;
    std::function<std::vector<MenuEntry>()> source_;
    IconLook look_;
    bool shown_ = false;
};

} // namespace morrowlamp
