#pragma once

#include "platform/dbus_wire_types.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace morrowlamp::testing {

// A panel on the session bus, as a test plays it: the StatusNotifierWatcher, on a
// connection of its own, and the host that reads items and their menus through it.
// Every call waits with the event loop running, since the item answers on this
// same thread.
class PanelHost : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    // On the session bus, or on the bus at `address` (a second session's).
    explicit PanelHost(bool withHost = true, const QString& address = {});
    ~PanelHost() override;

    // Takes the watcher's name (a panel starts) or gives it up (a panel quits).
    bool open();
    void close();

    bool hostRegistered() const { return withHost_; }
    QStringList items() const { return items_; }
    int protocolVersion() const { return 0; }
    int registrations() const { return registrations_; }
    // The name the last item registered under.
    QString item() const { return items_.isEmpty() ? QString() : items_.back(); }

    // The item's properties, as a host reads them all at once.
    QVariantMap itemProperties();
    DBusImageList icon();
    DBusToolTip toolTip();
    // The whole menu, as GetLayout gives it from the root.
    DBusMenuLayoutItem layout(uint* revision = nullptr);
    QDBusMessage menuCall(const QString& method, const QVariantList& arguments);
    // Opens the menu, and gives the id of its first top-level entry whose label starts
    // with `label`, or -1.
    int entryStartingWith(const QString& label);
    // Clicks the entry, as a panel does.
    void click(int id);
    QDBusMessage call(QDBusMessage message);

    QStringList labelsHeard;
    int iconsHeard = 0;
    int layoutsHeard = 0;

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString& service);

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();
    Q_SCRIPTABLE void StatusNotifierHostUnregistered();

private Q_SLOTS:
    void newIcon();
    void newLabel(const QString& label, const QString& guide);
    void layoutUpdated(uint revision, int parent);

private:
    QString name_;
    QDBusConnection bus_;
    bool withHost_;
    bool open_ = false;
    QStringList items_;
    int registrations_ = 0;
};

} // namespace morrowlamp::testing
