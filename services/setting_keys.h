#pragma once

#include <array>
#include <string_view>

namespace morrowlamp {

// The only settings the application keeps.
namespace SettingKeys {
inline constexpr std::string_view hub = "hub";         // string: the paired hub's address
inline constexpr std::string_view browser = "browser"; // string: the chosen browser's id
inline constexpr std::string_view notifyDown = "notify.down";
inline constexpr std::string_view notifyBad = "notify.bad";
inline constexpr std::string_view notifyWarn = "notify.warn";
inline constexpr std::string_view notifyResolved = "notify.resolved";
inline constexpr std::string_view notifyAuto = "notify.auto";

inline constexpr std::array<std::string_view, 7> all{
    hub, browser, notifyDown, notifyBad, notifyWarn, notifyResolved, notifyAuto};

constexpr bool isKnown(std::string_view key) {
    for (const auto known : all) {
        if (known == key) {
            return true;
        }
    }
    return false;
}
} // namespace SettingKeys

} // namespace morrowlamp
