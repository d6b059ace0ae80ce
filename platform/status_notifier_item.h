#pragma once

#include "platform/dbus_menu.h"
#include "platform/dbus_wire_types.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QObject>
#include <utility>

namespace morrowlamp {

// The application's item in the panel as org.kde.StatusNotifierItem, with its menu
// as com.canonical.dbusmenu. It registers with the StatusNotifierWatcher, and again
// whenever the watcher changes hands (a panel restarted); `hosted` tells whether a
// panel shows it. The count goes in the Ayatana label, which panels that read it
// show after the icon.
class StatusNotifierItem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(morrowlamp::DBusImageList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(morrowlamp::DBusImageList OverlayIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(morrowlamp::DBusImageList AttentionIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(morrowlamp::DBusToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menuPath)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* itemPath = "/StatusNotifierItem";
    static constexpr const char* menuObjectPath = "/MenuBar";

    StatusNotifierItem(QDBusConnection bus, QString id, QString title, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Puts the item and its menu on the bus and looks for a watcher; false when the
    // bus refuses the objects.
    bool start();
    bool hosted() const { return hosted_; }
    QString serviceName() const { return serviceName_; }
    DBusMenu& menu() { return menu_; }

    void setIcon(const QList<QImage>& images);
    void setToolTip(const QString& description);
    void setLabel(const QString& label, const QString& guide);

    // The pixels as the protocol carries them: ARGB32, each pixel big-endian.
    static DBusImage toDBusImage(const QImage& image);
    // Whether the panels of this desktop (XDG_CURRENT_DESKTOP) show the Ayatana label.
    static bool readsLabels(const QString& currentDesktop);

    QString category() const { return "SystemServices"; }
    QString id() const { return id_; }
    QString title() const { return title_; }
    QString status() const { return "Active"; }
    int windowId() const { return 0; }
    QString emptyText() const { return {}; }
    DBusImageList iconPixmap() const { return icon_; }
    DBusImageList noImages() const { return {}; }
    // The description is markup to the hosts that render it (Plasma, Xfce): a hub's
    // name goes escaped, so that it shows as it is written.
    DBusToolTip toolTip() const { return {QString(), {}, title_, toolTip_.toHtmlEscaped()}; }
    bool itemIsMenu() const { return true; }
    QDBusObjectPath menuPath() const { return QDBusObjectPath(menuObjectPath); }
    QString label() const { return label_; }
    QString labelGuide() const { return labelGuide_; }
    uint orderingIndex() const { return 0; }

public Q_SLOTS:
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void Activate(int x, int y);
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation);
    // The host's activation token for what the user does next with the item (Plasma
    // gives one before Activate and ContextMenu, GNOME's extension before each click
    // in the menu): kept for the window or the page that action brings up.
    Q_SCRIPTABLE void ProvideXdgActivationToken(const QString& token);

public:
    // The token the host gave last, taken: each is good for one window.
    QString takeActivationToken() { return std::exchange(activationToken_, QString()); }

Q_SIGNALS:
    // The host asked for the item's primary action at (x, y) on the screen: some hosts
    // (LXQt's panel) ask this of a left click even of an item that is a menu.
    void activated(int x, int y);
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewAttentionIcon();
    Q_SCRIPTABLE void NewOverlayIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString& status);
    Q_SCRIPTABLE void XAyatanaNewLabel(const QString& label, const QString& guide);

    // For the application, not the bus: a panel now shows the item, or no longer.
    void hostedChanged(bool hosted);
    // The first answer about a panel has come: whether one shows the item.
    void settled(bool hosted);

private Q_SLOTS:
    void watcherOwnerChanged(const QString& service, const QString& oldOwner,
                             const QString& newOwner);
    void hostsChanged();

private:
    void registerWithWatcher();
    void askForHost();
    void setHosted(bool hosted);

    QDBusConnection bus_;
    QString id_;
    QString title_;
    QString serviceName_;
    DBusMenu menu_;
    QDBusServiceWatcher watcher_;
    DBusImageList icon_;
    QString toolTip_;
    QString label_;
    QString labelGuide_;
    bool hosted_ = false;
    bool settled_ = false;
    bool started_ = false;
    QString activationToken_;
};

} // namespace morrowlamp
