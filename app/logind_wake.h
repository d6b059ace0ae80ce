#pragma once

#include "app/wake_source.h"
#include "platform/wake_watcher.h"

#include <QDBusConnection>

namespace morrowlamp {

// The wake signal of logind, for the application.
class LogindWake : public WakeSource {
public:
    explicit LogindWake(QDBusConnection systemBus) : watcher_(std::move(systemBus)) {}

    void onWake(std::function<void()> woke) override {
        QObject::connect(&watcher_, &WakeWatcher::woke, [woke = std::move(woke)] { woke(); });
    }

private:
    WakeWatcher watcher_;
};

} // namespace morrowlamp
