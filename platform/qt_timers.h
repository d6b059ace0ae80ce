#pragma once

#include "services/timers.h"

namespace morrowlamp {

// Timers on QTimer, precise where the interval matters (the 5-second pause).
class QtTimers : public Timers {
public:
    std::shared_ptr<TimerHandle> repeat(std::chrono::milliseconds interval,
                                        std::function<void()> work) override;
    std::shared_ptr<TimerHandle> once(std::chrono::milliseconds delay,
                                      std::function<void()> work) override;
};

} // namespace morrowlamp
