#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morrowlamp {

// The settings the application keeps: these three, and each notification kind's switch
// (NotificationKind::settingKey). A key is a name in the user's settings file: renaming
// one loses what users chose.
namespace SettingKeys {
inline constexpr std::string_view hub = "hub";         // string: the paired hub's address
inline constexpr std::string_view browser = "browser"; // string: the chosen browser's id
// List of strings: every paired hub's address, in the order they were paired. `hub`
// holds the first as well, for a version that knows one hub.
inline constexpr std::string_view hubs = "hubs";

// Every key, for the settings store to know: the three above, then the kinds' in the
// menu's order.
std::vector<std::string> all();
bool isKnown(std::string_view key);
} // namespace SettingKeys

} // namespace morrowlamp
