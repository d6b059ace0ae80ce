/*
 * Turns a click target into string pairs and back. Absent parts and false flags write no key, and
 * reading takes a missing key as absent or false, so of(payload()) gives back an equal target.
 */
#include "logic/notification_target.h"

namespace morrowlamp {

namespace {

constexpr const char* hubKey = "hub";
constexpr const char* serverKey = "server";
constexpr const char* updateKey = "update";
constexpr const char* windowKey = "window";
constexpr const char* pairingKey = "pairing";

} // namespace

std::map<std::string, std::string> NotificationTarget::payload() const {
    std::map<std::string, std::string> out;
    if (hub) {
        out.emplace(hubKey, *hub);
    }
    if (server) {
        out.emplace(serverKey, *server);
    }
    if (update) {
        out.emplace(updateKey, "true");
    }
    if (window) {
        out.emplace(windowKey, "true");
    }
    if (pairing) {
        out.emplace(pairingKey, "true");
    }
    return out;
}

NotificationTarget NotificationTarget::of(const std::map<std::string, std::string>& payload) {
    const auto value = [&payload](const char* key) {
        const auto found = payload.find(key);
        return found == payload.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    // A flag is set only by the exact text "true"; a missing key gives nullopt, which compares
    // unequal. The order is that of the struct's fields.
    return {value(hubKey), value(serverKey), value(updateKey) == "true", value(windowKey) == "true",
            value(pairingKey) == "true"};
}

} // namespace morrowlamp
