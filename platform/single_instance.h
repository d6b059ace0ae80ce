#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace morrowlamp {

// One program per session. The first start owns the application identifier as a name
// on the session bus and answers org.freedesktop.Application there (the interface
// desktops use to activate a running application); a later start hands its request
// over and ends, so that there is one status item, one set of notifications and one
// writer of the settings. Without a session bus, every start runs alone.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    SingleInstance(QDBusConnection bus, QString name, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the name; false when another start holds it already.
    bool claim();
    // Asks the start that holds the name to activate, with a hub's address to offer
    // (empty for none) and the desktop's tokens this start was given (see
    // platformData); true when it answered.
    bool handOver(const QString& hub, const QVariantMap& platformData);

    // The platform-data org.freedesktop.Application defines for the tokens a launcher
    // gives a start: "activation-token" (Wayland's, from XDG_ACTIVATION_TOKEN) and
    // "desktop-startup-id" (X11's, from DESKTOP_STARTUP_ID); empty ones are left out.
    static QVariantMap platformData(const QString& activationToken, const QString& startupId);
    // The token a request's platform-data carries: the activation token, else the
    // startup id; empty for none.
    static QString tokenOf(const QVariantMap& platformData);

    // "/app/example/App" for "app.example.App", as the interface asks.
    static QString objectPath(const QString& name);

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& action, const QVariantList& parameter,
                                     const QVariantMap& platformData);

Q_SIGNALS:
    // The program was started again: with a hub's address to offer, or an empty one, and
    // the token that lets its window come to the front (empty for none).
    void activated(const QString& hub, const QString& activationToken);

private:
    QDBusConnection bus_;
    QString name_;
    bool claimed_ = false;
};

} // namespace morrowlamp
