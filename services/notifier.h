#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace morrowlamp {

// One desktop notification.
struct Notification {
    struct Action;

    Notification() = default;
    Notification(std::string title_, std::string body_, bool sound_,
                 std::map<std::string, std::string> payload_ = {},
                 std::vector<Action> actions_ = {})
        : title(std::move(title_)), body(std::move(body_)), sound(sound_),
          payload(std::move(payload_)), actions(std::move(actions_)) {}

    std::string title;
    std::string body;
    bool sound = false;
    // Small values that come back with a click ("server", "update").
    std::map<std::string, std::string> payload;
    // Buttons, where the notification service shows them: each a key that comes back
    // with its click, and its label.
    struct Action {
        std::string key;
        std::string label;

        bool operator==(const Action&) const = default;
    };
    std::vector<Action> actions;
};

// Posts desktop notifications and reports clicks on them with their payload, the action
// chosen ("default" for the notification itself, else a button's key), and with
// the activation token the notification service gave for the click (empty when it gave
// none), which lets what the click opens come to the front. Every notification goes
// out with normal urgency: none of them should outstay its welcome or pass Do Not
// Disturb. Without a notification service, posting does nothing.
class Notifier {
public:
    using Click =
        std::function<void(const std::map<std::string, std::string>& payload,
                           const std::string& action, const std::string& activationToken)>;

    // Hears whether notifications can be shown: `false` when no notification service
    // answers, `true` when one does again, with how many were dropped meanwhile.
    using Availability = std::function<void(bool shown, std::size_t dropped)>;

    virtual ~Notifier() = default;
    virtual void post(const Notification& notification) = 0;
    virtual void onClick(Click click) = 0;
    // A notifier that cannot tell never says.
    virtual void onAvailability(const Availability& /*heard*/) {}
};

} // namespace morrowlamp
