#include "logic/hub_names.h"

#include "core/hub/uri_reference.h"
#include "core/model/unicode_text.h"
#include "logic/setting_keys.h"

#include <algorithm>

namespace morrowlamp {

namespace {

// The address of an entry, and its name; none for an entry that holds no name.
std::optional<std::pair<std::string, std::string>> split(const std::string& entry) {
    const auto space = entry.find(' ');
    if (space == std::string::npos || space == 0 || space + 1 == entry.size()) {
        return std::nullopt;
    }
    return std::pair(entry.substr(0, space), entry.substr(space + 1));
}

struct Place {
    std::string host;
    std::string port; // as the address gives it; empty for the scheme's own
};

Place placeOf(const std::string& address) {
    const auto parsed = UriReference::parse(address);
    const auto host = parsed ? parsed->host() : std::nullopt;
    if (!host || host->empty()) {
        return {address, {}};
    }
    return {*host, parsed->port().value_or(std::string())};
}

} // namespace

std::vector<std::string> HubNames::stored() const {
    return settings_.strings(SettingKeys::hubNames).value_or(std::vector<std::string>{});
}

std::vector<std::string> HubNames::storedWithout(const std::string& hub) const {
    auto list = stored();
    std::erase_if(list, [&hub](const std::string& entry) {
        const auto named = split(entry);
        return !named || named->first == hub;
    });
    return list;
}

std::optional<std::string> HubNames::of(const std::string& hub) const {
    for (const auto& entry : stored()) {
        if (const auto named = split(entry); named && named->first == hub) {
            return named->second;
        }
    }
    return std::nullopt;
}

bool HubNames::keep(const std::string& hub, const std::string& claimed) {
    // Kept as it is shown: a hub's name of megabytes, or one with line breaks, never
    // reaches the file.
    const std::string name = UnicodeText::shown(claimed);
    if (name.empty() || of(hub) == name) {
        return true;
    }
    auto list = storedWithout(hub);
    list.push_back(hub + " " + name);
    return settings_.set({{std::string(SettingKeys::hubNames), std::move(list)}});
}

bool HubNames::remove(const std::string& hub) {
    if (!of(hub)) {
        return true;
    }
    auto list = storedWithout(hub);
    return list.empty() ? settings_.remove(SettingKeys::hubNames)
                        : settings_.set({{std::string(SettingKeys::hubNames), std::move(list)}});
}

std::vector<std::string>
HubNames::distinct(const std::vector<std::pair<std::string, std::string>>& hubs) {
    std::vector<Place> places;
    places.reserve(hubs.size());
    for (const auto& hub : hubs) {
        places.push_back(placeOf(hub.first));
    }
    std::vector<std::string> out;
    out.reserve(hubs.size());
    for (std::size_t i = 0; i < hubs.size(); ++i) {
        const std::string& name = hubs[i].second;
        bool clash = false;
        bool sameHost = false;
        for (std::size_t j = 0; j < hubs.size(); ++j) {
            if (j == i) {
                continue;
            }
            // A name like another's, or like another's host (which is what a hub not
            // read yet is called) when this one is elsewhere, would let the one pass for
            // the other.
            if (hubs[j].second == name || (places[j].host == name && places[i].host != name)) {
                clash = true;
                sameHost = sameHost || places[j].host == places[i].host;
            }
        }
        if (!clash) {
            out.push_back(name);
            continue;
        }
        std::string where = places[i].host;
        if (sameHost && !places[i].port.empty()) {
            where += ":" + places[i].port;
        }
        if (where == name) {
            out.push_back(name);
            continue;
        }
        std::string shown = name;
        shown += " (";
        shown += where;
        shown += ')';
        out.push_back(std::move(shown));
    }
    return out;
}

} // namespace morrowlamp
