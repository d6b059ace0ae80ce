#pragma once

#include <functional>

namespace morrowlamp {

// Tells the application when the machine wakes, and when its network comes back or
// moves to another route.
class WakeSource {
public:
    virtual ~WakeSource() = default;
    virtual void onWake(std::function<void()> woke) = 0;
    virtual void onNetworkBack(std::function<void()> back) = 0;
};

} // namespace morrowlamp
