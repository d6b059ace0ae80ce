#pragma once

#include <map>
#include <optional>
#include <string>

namespace morrowlamp {

// Where a click on a notification leads, kept in the notification as its payload: the
// update's page, or a server's page on the hub the notification came from, or that
// hub's own page. What the payload holds is read back only through here.
struct NotificationTarget {
    std::optional<std::string> hub;    // the hub's address
    std::optional<std::string> server; // the server's name as the hub gave it
    bool update = false;               // the update's page, whatever else
    bool window = false;               // the status window
    bool pairing = false;              // the pairing window, for the hub

    std::map<std::string, std::string> payload() const;
    static NotificationTarget of(const std::map<std::string, std::string>& payload);

    friend bool operator==(const NotificationTarget&, const NotificationTarget&) = default;
};

} // namespace morrowlamp
