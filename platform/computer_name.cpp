/*
 * Finds a name to show for this computer by asking hostnamed over the system bus and falling back
 * to the host name; a failed call just leaves the pretty name empty for choose() to pass over.
 */
#include "platform/computer_name.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QSysInfo>

namespace morrowlamp {

QString ComputerName::get(const QDBusConnection& systemBus) {
    QString pretty;
    if (systemBus.isConnected()) {
        // A short wait: where hostnamed is not running, activating it may hang.
        QDBusMessage get = QDBusMessage::createMethodCall("org.freedesktop.hostname1",
                                                          "/org/freedesktop/hostname1",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
        // This blocks the calling thread for up to 1000 ms. A timeout or error comes back as
        // another message type, not as an exception.
        const QDBusMessage reply = systemBus.call(get, QDBus::Block, 1000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            pretty = qvariant_cast<QDBusVariant>(reply.arguments().front()).variant().toString();
        }
    }
    return choose(pretty, QSysInfo::machineHostName());
}

QString ComputerName::choose(const QString& prettyName, const QString& hostName) {
    // A name of spaces alone counts as missing, and "desk " becomes "desk".
    if (!prettyName.trimmed().isEmpty()) {
        return prettyName.trimmed();
    }
    if (!hostName.trimmed().isEmpty()) {
        return hostName.trimmed();
    }
    return QStringLiteral("Linux");
}

} // namespace morrowlamp
