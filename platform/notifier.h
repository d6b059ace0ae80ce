#pragma once

#include <functional>
#include <map>
#include <string>

namespace morrowlamp {

// One desktop notification.
struct Notification {
    std::string title;
    std::string body;
    bool sound = false;
    bool critical = false;
    // Small values that come back with a click ("server", "update").
    std::map<std::string, std::string> payload;
};

// Posts desktop notifications and reports clicks on them with their payload.
// Without a notification service, posting does nothing.
class Notifier {
public:
    using Click = std::function<void(const std::map<std::string, std::string>& payload)>;

    virtual ~Notifier() = default;
    virtual void post(const Notification& notification) = 0;
    virtual void onClick(Click click) = 0;
};

} // namespace morrowlamp
