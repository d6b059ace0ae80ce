#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace morrowlamp {

// A scheduled piece of work; cancelling it means it will not run (again).
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
};

// Work for later, on the event loop's thread: the application's timers, its pause
// between failed waits, and its deferred tasks. Tests drive a fake one by hand.
class Timers {
public:
    virtual ~Timers() = default;
    virtual std::shared_ptr<TimerHandle> repeat(std::chrono::milliseconds interval,
                                                std::function<void()> work) = 0;
    virtual std::shared_ptr<TimerHandle> once(std::chrono::milliseconds delay,
                                              std::function<void()> work) = 0;
};

} // namespace morrowlamp
