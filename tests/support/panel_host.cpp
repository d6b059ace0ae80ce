/*
 * Plays the panel side of the status item protocol on a private bus connection. After open()
 * claims the watcher name, an item's registration adds it to a list and subscribes to its signals,
 * which the slots count or record. The reading and clicking methods address the item registered
 * last and pass through call(), which turns silence into an error reply.
 */
#include "tests/support/panel_host.h"

#include "tests/support/wait_for.h"

#include <QDBusPendingCall>
#include <atomic>

namespace morrowlamp::testing {

namespace {

QString nextName() {
    // Qt returns the existing connection when a name is reused, so each host needs its own:
    // panel-host-1, then panel-host-2.
    static std::atomic<int> count{0};
    return QString("panel-host-%1").arg(++count);
}

// Compound D-Bus values nested in variants arrive as an undecoded QDBusArgument, which qdbus_cast
// reads into the type asked for.
template <class T> T demarshal(const QVariant& value) {
    return qdbus_cast<T>(value.value<QDBusArgument>());
}

} // namespace

PanelHost::PanelHost(bool withHost, const QString& address)
    : name_(nextName()),
      bus_(address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_)
                             : QDBusConnection::connectToBus(address, name_)),
      withHost_(withHost) {
    registerDBusWireTypes();
}

PanelHost::~PanelHost() {
    close();
    QDBusConnection::disconnectFromBus(name_);
}

bool PanelHost::open() {
    if (open_) {
        return true;
    }
    // The object goes up before the name, so a program that sees the name appear can call the
    // watcher at once.
    open_ = bus_.registerObject("/StatusNotifierWatcher", this,
                                QDBusConnection::ExportScriptableSlots |
                                    QDBusConnection::ExportScriptableSignals |
                                    QDBusConnection::ExportAllProperties) &&
            bus_.registerService("org.kde.StatusNotifierWatcher");
    return open_;
}

void PanelHost::close() {
    if (open_) {
        bus_.unregisterService("org.kde.StatusNotifierWatcher");
        bus_.unregisterObject("/StatusNotifierWatcher");
        open_ = false;
    }
}

void PanelHost::RegisterStatusNotifierItem(const QString& service) {
    ++registrations_;
    // No check for duplicates, and close() leaves the list alone: an item that registers again
    // after a reopen is listed twice.
    items_.append(service);
    // Follows the item as a host does: its icon, its label and its menu.
    bus_.connect(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "NewIcon", this,
                 SLOT(newIcon()));
    bus_.connect(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "XAyatanaNewLabel",
                 this, SLOT(newLabel(QString, QString)));
    bus_.connect(service, "/MenuBar", "com.canonical.dbusmenu", "LayoutUpdated", this,
                 SLOT(layoutUpdated(uint, int)));
    Q_EMIT StatusNotifierItemRegistered(service);
}

void PanelHost::RegisterStatusNotifierHost(const QString& /*service*/) {}

void PanelHost::newIcon() {
    ++iconsHeard;
}

void PanelHost::newLabel(const QString& label, const QString& /*guide*/) {
    labelsHeard.append(label);
}

void PanelHost::layoutUpdated(uint /*revision*/, int /*parent*/) {
    ++layoutsHeard;
}

QDBusMessage PanelHost::call(QDBusMessage message) {
    QDBusPendingCall pending = bus_.asyncCall(message);
    // Spins the event loop rather than blocking, which would keep an item on this thread from
    // answering.
    if (!waitFor([&] { return pending.isFinished(); })) {
        return QDBusMessage::createError(QDBusError::Timeout, "no answer");
    }
    return pending.reply();
}

QVariantMap PanelHost::itemProperties() {
    auto message = QDBusMessage::createMethodCall(item(), "/StatusNotifierItem",
                                                  "org.freedesktop.DBus.Properties", "GetAll");
    message << QString("org.kde.StatusNotifierItem");
    const QDBusMessage reply = call(message);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return {};
    }
    return demarshal<QVariantMap>(reply.arguments().value(0));
}

DBusImageList PanelHost::icon() {
    return demarshal<DBusImageList>(itemProperties().value("IconPixmap"));
}

DBusToolTip PanelHost::toolTip() {
    return demarshal<DBusToolTip>(itemProperties().value("ToolTip"));
}

QDBusMessage PanelHost::menuCall(const QString& method, const QVariantList& arguments) {
    auto message =
        QDBusMessage::createMethodCall(item(), "/MenuBar", "com.canonical.dbusmenu", method);
    message.setArguments(arguments);
    return call(message);
}

DBusMenuLayoutItem PanelHost::layout(uint* revision) {
    // Parent 0 is the root, depth -1 asks for all levels, and the empty list asks for every
    // property.
    const QDBusMessage reply = menuCall("GetLayout", {0, -1, QStringList()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        return {};
    }
    if (revision) {
        *revision = reply.arguments().at(0).toUInt();
    }
    return demarshal<DBusMenuLayoutItem>(reply.arguments().at(1));
}

int PanelHost::entryStartingWith(const QString& label) {
    // Sent first so that the item can refresh its menu before the layout is read; the reply is not
    // looked at.
    menuCall("AboutToShow", {0});
    // Naming the member directly keeps the temporary layout alive through the loop.
    for (const auto& item : layout().children) {
        if (item.properties.value("label").toString().startsWith(label)) {
            return item.id;
        }
    }
    return -1;
}

void PanelHost::click(int id) {
    // The QDBusVariant wrapper and the unsigned zero give the signature isvu that Event expects; a
    // bare 0 would travel as a plain integer.
    menuCall("Event", {id, QString("clicked"), QVariant::fromValue(QDBusVariant(0)), 0U});
}

} // namespace morrowlamp::testing
