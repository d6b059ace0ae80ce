/*
 * Plays the desktop's notification service on the session bus under a connection of its own.
 * Programs call the slots over D-Bus; Notify() hands out ids and records each call with its sender
 * while keep is true. click() and close() later look up that record by id and signal its sender
 * alone, so they need a notification that was recorded.
 */
#include "tests/support/notification_server.h"

#include <QDBusMessage>

namespace morrowlamp::testing {

namespace {
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

NotificationServer::NotificationServer(bool markup, const QString& connectionName)
    : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)),
      connectionName_(connectionName), markup_(markup) {
    // The object goes up before the name is claimed, so a program that sees the name appear finds
    // something to call. If either step fails, registered() stays false.
    registered_ =
        connection_.registerObject(path, interface, this, QDBusConnection::ExportAllSlots) &&
        connection_.registerService("org.freedesktop.Notifications");
}

NotificationServer::~NotificationServer() {
    connection_.unregisterService("org.freedesktop.Notifications");
    connection_.unregisterObject(path);
    QDBusConnection::disconnectFromBus(connectionName_);
}

QStringList NotificationServer::GetCapabilities() {
    QStringList capabilities{"body"};
    if (buttons) {
        capabilities << "actions";
    }
    if (markup_) {
        capabilities << "body-markup"
                     << "body-hyperlinks";
    }
    return capabilities;
}

uint NotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                const QString& summary, const QString& body,
                                const QStringList& actions, const QVariantMap& hints, int timeout) {
    // message() has meaning just inside a D-Bus call; a direct call from a test records an empty
    // sender.
    const QString sender = calledFromDBus() ? message().service() : QString();
    ++count_;
    if (keep) {
        received_.push_back(
            {appName, replacesId, appIcon, summary, body, actions, hints, timeout, sender});
    }
    // Ids start at 1 and rise by one for each call, whether or not it was kept.
    return next_++;
}

void NotificationServer::CloseNotification(uint id) {
    close(id);
}

QString NotificationServer::GetServerInformation(QString& vendor, QString& version,
                                                 QString& protocolVersion) {
    vendor = "Morrowlamp tests";
    version = "1";
    protocolVersion = "1.2";
    return "test-notification-server";
}

void NotificationServer::click(uint id, const QString& action, const QString& activationToken) {
    // Id 1 sits at index 0. This holds while keep has been true since the first call; at() throws
    // for an id past the end of the records.
    const auto& target = received_.at(id - 1).sender;
    // Sent first because messages on one connection keep their order: the program has the token in
    // hand when the action arrives.
    if (!activationToken.isEmpty()) {
        QDBusMessage token =
            QDBusMessage::createTargetedSignal(target, path, interface, "ActivationToken");
        token << id << activationToken;
        connection_.send(token);
    }
    QDBusMessage signal =
        QDBusMessage::createTargetedSignal(target, path, interface, "ActionInvoked");
    signal << id << action;
    connection_.send(signal);
}

void NotificationServer::close(uint id) {
    const auto& target = received_.at(id - 1).sender;
    QDBusMessage signal =
        QDBusMessage::createTargetedSignal(target, path, interface, "NotificationClosed");
    // The cast matters: a bare 2 would travel as a signed integer, and the signal's signature is
    // two unsigned ones.
    signal << id << uint(2);
    connection_.send(signal);
}

} // namespace morrowlamp::testing
