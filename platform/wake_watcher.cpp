/*
 * Passes on one half of logind's sleep signal: true comes before the machine sleeps and is
 * dropped, false comes after and becomes woke().
 */
#include "platform/wake_watcher.h"

namespace morrowlamp {

WakeWatcher::WakeWatcher(QDBusConnection systemBus, QObject* parent) : QObject(parent) {
    if (systemBus.isConnected()) {
        systemBus.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                          "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                          SLOT(prepareForSleep(bool)));
    }
}

void WakeWatcher::prepareForSleep(bool sleeping) {
    if (!sleeping) {
        Q_EMIT woke();
    }
}

} // namespace morrowlamp
