/*
 * Merges two settings keys into one ordered list of hub addresses and writes both back in a single
 * call. Edits start from the merged list as stored, whereas readers get it without the entries
 * that do not parse as an address. Nothing is cached here, so each call sees what the settings
 * hold at that moment.
 */
#include "logic/paired_hubs.h"

#include "core/hub/uri_reference.h"
#include "logic/setting_keys.h"

#include <algorithm>

namespace morrowlamp {

namespace {

void appendOnce(std::vector<std::string>& list, const std::string& address) {
    if (std::find(list.begin(), list.end(), address) == list.end()) {
        list.push_back(address);
    }
}

} // namespace

std::vector<std::string>
PairedHubs::reconciled(const std::optional<std::string>& hub,
                       const std::optional<std::vector<std::string>>& hubs) {
    std::vector<std::string> out;
    if (!hubs) {
        if (hub) {
            out.push_back(*hub);
        }
        return out;
    }
    // An empty list differs from a missing one: it is what remains after the last hub was removed.
    if (hubs->empty()) {
        if (hub) {
            out.push_back(*hub); // paired by a version that knows one hub, after all were gone
        }
        return out;
    }
    if (hub) {
        out.push_back(*hub); // the first as it is now, whoever changed it last
    }
    // Index 0 is skipped because the single key speaks for the first place. With hub C and list A,
    // B the result is C, B; with hub B it is B alone; with no hub, A is dropped and B moves up.
    for (std::size_t i = 1; i < hubs->size(); ++i) {
        appendOnce(out, (*hubs)[i]);
    }
    return out;
}

std::vector<std::string> PairedHubs::stored() const {
    return reconciled(settings_.string(SettingKeys::hub), settings_.strings(SettingKeys::hubs));
}

std::vector<std::string> PairedHubs::addresses() const {
    std::vector<std::string> out;
    for (const auto& address : stored()) {
        if (UriReference::parse(address)) {
            appendOnce(out, address);
        }
    }
    return out;
}

std::optional<std::string> PairedHubs::first() const {
    const auto all = addresses();
    return all.empty() ? std::nullopt : std::optional<std::string>(all.front());
}

bool PairedHubs::add(const std::string& base) {
    auto list = stored();
    // Works on the stored list, so an entry that does not parse is written back rather than lost.
    // An address already present keeps its place.
    appendOnce(list, base);
    return write(list);
}

bool PairedHubs::replace(const std::string& old, const std::string& base) {
    auto list = stored();
    std::vector<std::string> out;
    bool placed = false;
    for (const auto& address : list) {
        if (address == old && !placed) {
            appendOnce(out, base);
            // The new address takes the old one's position, and its own earlier or later entry is
            // dropped. Replacing C by A in A, B, C gives B, A.
            placed = true;
        } else if (address != base) {
            appendOnce(out, address);
        }
    }
    if (!placed) {
        appendOnce(out, base);
    }
    return write(out);
}

bool PairedHubs::remove(const std::string& base) {
    auto list = stored();
    list.erase(std::remove(list.begin(), list.end(), base), list.end());
    return write(list);
}

bool PairedHubs::write(const std::vector<std::string>& list) {
    // Stays empty for an empty list, so the single key does not go on naming a hub that was
    // removed.
    std::optional<SettingsStore::Value> first;
    if (!list.empty()) {
        first = list.front();
    }
    return settings_.set({{std::string(SettingKeys::hubs), list},
                          {std::string(SettingKeys::hub), std::move(first)}});
}

} // namespace morrowlamp
