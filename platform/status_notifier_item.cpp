#include "platform/status_notifier_item.h"

#include "platform/desktop_traits.h"
#include "platform/logging.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QtEndian>
#include <atomic>

namespace morrowlamp {

namespace {

constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr const char* watcherInterface = "org.kde.StatusNotifierWatcher";

constexpr QDBusConnection::RegisterOptions exported = QDBusConnection::ExportScriptableSlots |
                                                      QDBusConnection::ExportScriptableSignals |
                                                      QDBusConnection::ExportAllProperties;

} // namespace

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QString id, QString title,
                                       QObject* parent)
    : QObject(parent), bus_(std::move(bus)), id_(std::move(id)), title_(std::move(title)) {
    registerDBusWireTypes();
    // The name panels expect of an item: unique per process and per item.
    static std::atomic<int> items{0};
    // Counted from 1: the first item of process 4242 is org.kde.StatusNotifierItem-4242-1, the
    // second ends in -2.
    serviceName_ = QString("org.kde.StatusNotifierItem-%1-%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++items);
}

StatusNotifierItem::~StatusNotifierItem() {
    // The objects leave the bus here, while menu_ still exists: members are destroyed only after
    // this body.
    if (started_) {
        bus_.unregisterService(serviceName_);
        bus_.unregisterObject(menuObjectPath);
        bus_.unregisterObject(itemPath);
    }
}

bool StatusNotifierItem::start() {
    if (started_) {
        return true;
    }
    // The order matters: the menu is tried only once the item is registered. If the menu is
    // refused, the item is already on the bus and is withdrawn below. started_ stays false, so
    // start() can be called again.
    if (!bus_.isConnected() || !bus_.registerObject(itemPath, this, exported) ||
        !bus_.registerObject(menuObjectPath, &menu_, exported)) {
        qCWarning(sniLog) << "the status item could not be put on the session bus:"
                          << (bus_.isConnected() ? bus_.lastError().message()
                                                 : QString("no session bus"));
        bus_.unregisterObject(itemPath);
        // Also the first answer about a panel: without it, a listener of settled() would wait for
        // good when there is no bus.
        setHosted(false);
        return false;
    }
    started_ = true;
    bus_.registerService(serviceName_);
    // Watching begins before the first registration, so that a watcher that appears while that
    // call is under way is noticed too.
    watcher_.setConnection(bus_);
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    watcher_.addWatchedService(watcherService);
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &StatusNotifierItem::watcherOwnerChanged);
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        bus_.connect(watcherService, watcherPath, watcherInterface, signal, this,
                     SLOT(hostsChanged()));
    }
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::watcherOwnerChanged(const QString& /*service*/,
                                             const QString& /*oldOwner*/, const QString& newOwner) {
    qCDebug(sniLog) << "the status item watcher" << (newOwner.isEmpty() ? "left the bus" : "came")
                    << newOwner;
    if (newOwner.isEmpty()) {
        setHosted(false);
    } else {
        // A new watcher knows nothing of what the last one was told. When one owner replaces
        // another directly, hosted_ keeps its value until the new one has answered.
        registerWithWatcher();
    }
}

void StatusNotifierItem::hostsChanged() {
    qCDebug(sniLog) << "a panel registered or dropped its status item host";
    // The signal alone does not settle it: when one host goes, another may remain. So the watcher
    // is asked for the state as a whole.
    askForHost();
}

void StatusNotifierItem::registerWithWatcher() {
    auto call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherInterface,
                                               "RegisterStatusNotifierItem");
    // Registered by the connection's unique name, which every watcher takes as the
    // item's bus name. Given the well-known name, GNOME Shell's AppIndicator extension
    // also follows that name's owner, and when the owner's answer comes after the
    // item's properties it clears the item's id and menu and cannot read them back:
    // the eye leaves the bar (or never shows) in some starts.
    call << bus_.baseService();
    // A child of the item, with the item as the connection's context: an answer that comes after
    // the item is gone calls nothing.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(
        pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            if (done->isError()) {
                qCDebug(sniLog) << "no status item watcher took the item:" << done->error().name()
                                << done->error().message();
                setHosted(false); // no watcher: no panel shows status items
            } else {
                qCDebug(sniLog) << "the status item watcher took the item as" << bus_.baseService();
                // Being taken by the watcher does not mean being shown; a watcher can run without
                // any host.
                askForHost();
            }
        });
}

void StatusNotifierItem::askForHost() {
    auto call = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                               "org.freedesktop.DBus.Properties", "Get");
    call << QString(watcherInterface) << QString("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *done;
                // A watcher that does not say (it has no such property) is taken at its
                // word that it watches for a host. An error that comes from the bus or
                // from this connection (no owner of the name, no reply, disconnected)
                // says that no watcher is there: a panel that said its host went and
                // left the bus is no panel.
                const QString from = reply.reply().service();
                const bool watcherSaid =
                    !reply.isError() || (!from.isEmpty() && from != "org.freedesktop.DBus");
                const bool hosted =
                    watcherSaid && (reply.isError() || reply.value().variant().toBool());
                qCDebug(sniLog) << "a panel hosts status items:"
                                << (reply.isError()
                                        ? QString(watcherSaid ? "the watcher does not say (%1)"
                                                              : "no watcher answered (%1)")
                                              .arg(reply.error().name())
                                        : QString(hosted ? "yes" : "no"));
                setHosted(hosted);
            });
}

void StatusNotifierItem::setHosted(bool hosted) {
    // hosted_ begins as false, so a first answer of "no" emits only settled(false), while a first
    // "yes" emits hostedChanged(true) and then settled(true). settled() comes once in the item's
    // life.
    if (hosted != hosted_) {
        hosted_ = hosted;
        Q_EMIT hostedChanged(hosted);
    }
    if (!settled_) {
        settled_ = true;
        Q_EMIT settled(hosted);
    }
}

// Unlike the tool tip and the label, the icon is not compared with the last one: each call
// converts the images and emits NewIcon. An empty list leaves the item without an icon.
void StatusNotifierItem::setIcon(const QList<QImage>& images) {
    icon_.clear();
    for (const auto& image : images) {
        icon_.append(toDBusImage(image));
    }
    Q_EMIT NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& description) {
    if (description != toolTip_) {
        toolTip_ = description;
        Q_EMIT NewToolTip();
    }
}

void StatusNotifierItem::setLabel(const QString& label, const QString& guide) {
    if (label != label_ || guide != labelGuide_) {
        label_ = label;
        labelGuide_ = guide;
        Q_EMIT XAyatanaNewLabel(label_, labelGuide_);
    }
}

DBusImage StatusNotifierItem::toDBusImage(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    DBusImage out{argb.width(), argb.height(), {}};
    // Four bytes a pixel without padding between rows: 22 by 22 takes 1936 bytes. The cast comes
    // first so that the product is computed as qsizetype, not int.
    out.pixels.resize(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
    auto* target = reinterpret_cast<uchar*>(out.pixels.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // An ARGB32 pixel is one number, 0xAARRGGBB, stored in the machine's own byte order.
            // Written this way, 0xFF102030 becomes the bytes FF 10 20 30 on every machine.
            qToBigEndian<quint32>(row[x], target);
            target += 4;
        }
    }
    return out;
}

bool StatusNotifierItem::readsLabels(const QString& currentDesktop) {
    return DesktopTraits::of(currentDesktop).showsLabels;
}

// Nothing to do: ItemIsMenu is true and the host draws the menu itself from the Menu property.
void StatusNotifierItem::ContextMenu(int /*x*/, int /*y*/) {}

void StatusNotifierItem::Activate(int x, int y) {
    Q_EMIT activated(x, y);
}

void StatusNotifierItem::SecondaryActivate(int /*x*/, int /*y*/) {}

void StatusNotifierItem::Scroll(int /*delta*/, const QString& /*orientation*/) {}

void StatusNotifierItem::ProvideXdgActivationToken(const QString& token) {
    // A newer token replaces one not yet taken.
    activationToken_ = token;
}

} // namespace morrowlamp
