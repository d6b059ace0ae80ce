/*
 * Lets one process own a bus name and take requests from later ones. claim exports this object and
 * asks for the name; a process that is refused can use handOver to call the owner instead. The
 * exported slots turn such a call into the activated signal, with the first URI, if there is one,
 * and the token from the platform data.
 */
#include "platform/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace morrowlamp {

namespace {

const QString interface = QStringLiteral("org.freedesktop.Application");

} // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QString name, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    if (claimed_) {
        bus_.unregisterService(name_);
        bus_.unregisterObject(objectPath(name_));
    }
}

QString SingleInstance::objectPath(const QString& name) {
    // Object paths allow neither dots nor hyphens within an element: "org.example.My-App" becomes
    // "/org/example/My_App".
    return "/" + QString(name).replace('.', '/').replace('-', '_');
}

bool SingleInstance::claim() {
    if (!bus_.isConnected()) {
        // Without a bus there is no one to ask, so the program may run. claimed_ stays false, and
        // the destructor then unregisters nothing.
        return true;
    }
    // Exported before the name is requested, so that whoever sees the name owned also finds the
    // object behind it.
    if (!bus_.registerObject(objectPath(name_), this, QDBusConnection::ExportScriptableSlots)) {
        return false;
    }
    // Not queueing makes a taken name an immediate refusal rather than a place in line.
    const auto reply =
        bus_.interface()->registerService(name_, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    claimed_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!claimed_) {
        bus_.unregisterObject(objectPath(name_));
    }
    return claimed_;
}

bool SingleInstance::handOver(const QString& hub, const QVariantMap& platformData) {
    auto call = QDBusMessage::createMethodCall(name_, objectPath(name_), interface,
                                               hub.isEmpty() ? "Activate" : "Open");
    if (!hub.isEmpty()) {
        call << QStringList{hub};
    }
    call << platformData;
    // Blocks for up to 10000 ms. An error or a timeout counts as not handed over.
    return bus_.call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

QVariantMap SingleInstance::platformData(const QString& activationToken, const QString& startupId) {
    QVariantMap data;
    if (!activationToken.isEmpty()) {
        data.insert(QStringLiteral("activation-token"), activationToken);
    }
    if (!startupId.isEmpty()) {
        data.insert(QStringLiteral("desktop-startup-id"), startupId);
    }
    return data;
}

QString SingleInstance::tokenOf(const QVariantMap& platformData) {
    // Only strings: a value of another type from any caller on the bus is no token.
    for (const char* key : {"activation-token", "desktop-startup-id"}) {
        const QVariant value = platformData.value(QString::fromLatin1(key));
        if (value.metaType().id() == QMetaType::QString && !value.toString().isEmpty()) {
            return value.toString();
        }
    }
    return {};
}

void SingleInstance::Activate(const QVariantMap& platformData) {
    Q_EMIT activated({}, tokenOf(platformData));
}

void SingleInstance::Open(const QStringList& uris, const QVariantMap& platformData) {
    Q_EMIT activated(uris.isEmpty() ? QString() : uris.front(), tokenOf(platformData));
}

void SingleInstance::ActivateAction(const QString& /*action*/, const QVariantList& /*parameter*/,
                                    const QVariantMap& platformData) {
    // The program has no actions of its own: as Activate.
    Q_EMIT activated({}, tokenOf(platformData));
}

} // namespace morrowlamp
