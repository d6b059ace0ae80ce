#pragma once

#include <functional>

namespace morrowlamp {

// Tells the application when the machine wakes.
class WakeSource {
public:
    virtual ~WakeSource() = default;
    virtual void onWake(std::function<void()> woke) = 0;
};

} // namespace morrowlamp
