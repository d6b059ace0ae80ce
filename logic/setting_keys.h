#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morrowlamp {

// The settings the application keeps: these, and each notification kind's switch
// (NotificationKind::settingKey). A key is a name in the user's settings file: renaming
// one loses what users chose.
namespace SettingKeys {
inline constexpr std::string_view hub = "hub";         // string: the paired hub's address
inline constexpr std::string_view browser = "browser"; // string: the chosen browser's id
// List of strings: every paired hub's address, in the order they were paired. `hub`
// holds the first as well, for a version that knows one hub.
inline constexpr std::string_view hubs = "hubs";
// List of strings: the muted servers (see MuteList).
inline constexpr std::string_view mutes = "mutes";
// List of strings: the recent changes (see RecentChanges).
inline constexpr std::string_view recent = "recent";
// List of strings: each paired hub's last known name, as "<address> <name>", so that a
// hub that cannot be read after a restart keeps its heading.
inline constexpr std::string_view hubNames = "hubNames";
// List of strings: the notification kinds chosen for each paired hub but the first, as
// "<address> <kind's key> on|off" (see NotifyChoices). The first hub's are the kinds'
// own keys, as a version that knows one hub reads them.
inline constexpr std::string_view hubNotify = "hubNotify";
// List of strings: how long each hub's changes must last before they are told, as
// "<address> <seconds>"; a hub without one is told at once (see NotifyChoices).
inline constexpr std::string_view hubHold = "hubHold";
// Boolean: the user was told that no panel shows the eye; it goes once one does.
inline constexpr std::string_view noPanelTold = "noPanelTold";

// Every key, for the settings store to know: those above, then the kinds' in the
// menu's order.
std::vector<std::string> all();
bool isKnown(std::string_view key);
// The lists whose entries stand on their own: two copies of the program that change
// one each keep both changes.
std::vector<std::string> sets();
} // namespace SettingKeys

} // namespace morrowlamp
