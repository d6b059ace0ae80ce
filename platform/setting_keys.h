/*
 * Names the settings' keys as compile-time strings and checks whether a given string is one of
 * them.
 */
#pragma once

#include <array>
#include <string_view>

namespace morrowlamp {

// The only settings the application keeps.
struct SettingKeys {
    static constexpr std::string_view hub = "hub";         // string: the paired hub's address
    static constexpr std::string_view browser = "browser"; // string: the chosen browser's id
    static constexpr std::string_view notifyDown = "notify.down";
    static constexpr std::string_view notifyBad = "notify.bad";
    static constexpr std::string_view notifyWarn = "notify.warn";
    static constexpr std::string_view notifyResolved = "notify.resolved";
    static constexpr std::string_view notifyAuto = "notify.auto";

    // The count is written out, so a new key needs its constant, its place here and a larger
    // number; isKnown accepts only what is listed.
    static constexpr std::array<std::string_view, 7> all{
        hub, browser, notifyDown, notifyBad, notifyWarn, notifyResolved, notifyAuto};

    // Compares whole keys: "notify.down" is known, "notify" is not.
    static constexpr bool isKnown(std::string_view key) {
        for (const auto known : all) {
            if (known == key) {
                return true;
            }
        }
        return false;
    }
};

} // namespace morrowlamp
