#pragma once

#include <QDBusConnection>
#include <QObject>

namespace morrowlamp {

// Tells when the machine wakes: logind's PrepareForSleep(false) on the system bus,
// accepted only from the owner of org.freedesktop.login1. Without that bus or logind
// nothing is ever said, and nothing fails.
class WakeWatcher : public QObject {
    Q_OBJECT

public:
    explicit WakeWatcher(QDBusConnection systemBus, QObject* parent = nullptr);

Q_SIGNALS:
    void woke();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
};

} // namespace morrowlamp
