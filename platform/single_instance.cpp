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
    return "/" + QString(name).replace('.', '/').replace('-', '_');
}

bool SingleInstance::claim() {
    if (!bus_.isConnected()) {
        return true;
    }
    if (!bus_.registerObject(objectPath(name_), this, QDBusConnection::ExportScriptableSlots)) {
        return false;
    }
    const auto reply =
        bus_.interface()->registerService(name_, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    claimed_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!claimed_) {
        bus_.unregisterObject(objectPath(name_));
    }
    return claimed_;
}

bool SingleInstance::handOver(const QString& hub) {
    auto call = QDBusMessage::createMethodCall(name_, objectPath(name_), interface,
                                               hub.isEmpty() ? "Activate" : "Open");
    if (!hub.isEmpty()) {
        call << QStringList{hub};
    }
    call << QVariantMap{};
    return bus_.call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate(const QVariantMap& /*platformData*/) {
    Q_EMIT activated({});
}

void SingleInstance::Open(const QStringList& uris, const QVariantMap& /*platformData*/) {
    Q_EMIT activated(uris.isEmpty() ? QString() : uris.front());
}

void SingleInstance::ActivateAction(const QString& /*action*/, const QVariantList& /*parameter*/,
                                    const QVariantMap& /*platformData*/) {
    Q_EMIT activated({}); // the program has no actions of its own: as Activate
}

} // namespace morrowlamp
