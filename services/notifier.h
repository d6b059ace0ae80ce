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
    // Small values that come back with a click ("server", "update").
    std::map<std::string, std::string> payload;
};

// Posts desktop notifications and reports clicks on them with their payload, and with
// the activation token the notification service gave for the click (empty when it gave
// none), which lets what the click opens come to the front. Every notification goes
// out with normal urgency: none of them should outstay its welcome or pass Do Not
// Disturb. Without a notification service, posting does nothing.
class Notifier {
public:
    using Click = std::function<void(const std::map<std::string, std::string>& payload,
                                     const std::string& activationToken)>;

    virtual ~Notifier() = default;
    virtual void post(const Notification& notification) = 0;
    virtual void onClick(Click click) = 0;
};

} // namespace morrowlamp
