/*
 * Turns the signals of two watcher objects into plain callbacks: every registration adds a
 * connection, so callbacks accumulate rather than replace one another, and they stay connected
 * until this object, which owns both watchers, is destroyed.
 */
#pragma once

#include "platform/network_watcher.h"
#include "platform/wake_watcher.h"
#include "services/wake_source.h"

#include <QDBusConnection>

namespace morrowlamp {

// logind's wake signal and the network's return, for the application.
class DesktopWake : public WakeSource {
public:
    explicit DesktopWake(QDBusConnection systemBus) : watcher_(std::move(systemBus)) {}

    void onWake(std::function<void()> woke) override {
        QObject::connect(&watcher_, &WakeWatcher::woke, [woke = std::move(woke)] { woke(); });
    }

    void onNetworkBack(std::function<void()> back) override {
        QObject::connect(&network_, &NetworkWatcher::back, [back = std::move(back)] { back(); });
    }

private:
    WakeWatcher watcher_;
    NetworkWatcher network_;
};

} // namespace morrowlamp
