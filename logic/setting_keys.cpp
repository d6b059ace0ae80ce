/*
 * Builds the list of known settings keys, the fixed ones first and then one switch for each
 * notification kind, and answers membership from that same list.
 */
#include "logic/setting_keys.h"

#include "logic/notification_kind.h"

#include <algorithm>

namespace morrowlamp {

std::vector<std::string> SettingKeys::all() {
    std::vector<std::string> keys{
        std::string(hub),         std::string(browser),   std::string(hubs),
        std::string(mutes),       std::string(recent),    std::string(hubNames),
        std::string(noPanelTold), std::string(hubNotify), std::string(hubHold)};
    for (const auto& kind : NotificationKind::all()) {
        keys.emplace_back(kind.settingKey);
    }
    return keys;
}

// Searches a list built afresh on each call, so the answer cannot differ from all().
bool SettingKeys::isKnown(std::string_view key) {
    const auto keys = all();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::vector<std::string> SettingKeys::sets() {
    return {std::string(hubs), std::string(mutes), std::string(hubNames)};
}

} // namespace morrowlamp
