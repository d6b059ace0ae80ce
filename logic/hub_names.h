#pragma once

#include "services/settings_store.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morrowlamp {

// Each paired hub's last known name, kept in the settings under "hubNames" as
// "<address> <name>" (an address holds no space, so the name is the rest), so that a
// hub that cannot be read after a restart keeps its heading.
class HubNames {
public:
    explicit HubNames(SettingsStore& settings) : settings_(settings) {}

    std::optional<std::string> of(const std::string& hub) const;
    // Keeps `name` for the hub; writes only when it differs from the one kept. False
    // when the settings could not keep it.
    bool keep(const std::string& hub, const std::string& name);
    bool remove(const std::string& hub);

    // The names as the user sees them, in the order given (address, name): where two
    // hubs share a name, or one's name is another's host, each of those adds its host,
    // and its port too where the hosts are the same, so that no two read alike.
    static std::vector<std::string>
    distinct(const std::vector<std::pair<std::string, std::string>>& hubs);

private:
    std::vector<std::string> stored() const;
    // The entries of every other hub (and none that holds no name).
    std::vector<std::string> storedWithout(const std::string& hub) const;

    SettingsStore& settings_;
};

} // namespace morrowlamp
