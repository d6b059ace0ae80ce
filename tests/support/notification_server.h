#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace morrowlamp::testing {

// A notification service for tests, on a connection of its own to the session bus:
// records every Notify call and can report clicks and closings as a real one does.
class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Received {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
        QString sender;
    };

    // `markup`: whether it announces the body-markup capability.
    explicit NotificationServer(bool markup, const QString& connectionName = "notification-server");
    ~NotificationServer() override;

    bool registered() const noexcept { return registered_; }
    const std::vector<Received>& received() const noexcept { return received_; }

    // Sends ActionInvoked for the notification to the program that posted it; with an
    // activation token, ActivationToken first, as servers of protocol 1.2 do.
    void click(uint id, const QString& action = "default", const QString& activationToken = {});
    void close(uint id);

    // Whether it announces the actions capability (buttons), as most do.
    bool buttons = true;
    // When false, only the count of notifications is kept (for long runs).
    bool keep = true;
    std::size_t count() const noexcept { return count_; }

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion);

private:
    QDBusConnection connection_;
    QString connectionName_;
    bool markup_;
    bool registered_ = false;
    uint next_ = 1;
    std::size_t count_ = 0;
    std::vector<Received> received_;
};

} // namespace morrowlamp::testing
