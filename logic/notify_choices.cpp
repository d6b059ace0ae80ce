/*
 * Keeps notification choices and holds as short texts in the settings. A lookup tries the hub's
 * own entry and falls back to the kind's global key, which serves the first hub directly. Before a
 * global key changes, settle() writes the current values out for the other paired hubs, so that
 * none of them follows the change. choose() and forget() build their whole update in memory and
 * pass it to the store in a single set().
 */
#include "logic/notify_choices.h"

#include "logic/logging.h"
#include "logic/setting_keys.h"

#include <algorithm>

namespace morrowlamp {

std::vector<NotifyChoices::Entry> NotifyChoices::entries() const {
    std::vector<Entry> out;
    for (const auto& stored :
         settings_.strings(SettingKeys::hubNotify).value_or(std::vector<std::string>{})) {
        // "<address> <key> on|off"; anything else is skipped, as from a later version.
        const auto space = stored.find(' ');
        const auto last = stored.rfind(' ');
        // With a single space both searches find the same position, and no key stands between
        // address and word.
        if (space == std::string::npos || last == space) {
            continue;
        }
        const std::string word = stored.substr(last + 1);
        if (word != "on" && word != "off") {
            continue;
        }
        out.push_back(
            {stored.substr(0, space), stored.substr(space + 1, last - space - 1), word == "on"});
    }
    return out;
}

std::optional<SettingsStore::Value> NotifyChoices::written(const std::vector<Entry>& entries) {
    if (entries.empty()) {
        return std::nullopt; // no key at all, as before any hub had choices of its own
    }
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) {
        out.push_back(entry.hub + " " + entry.key + (entry.wanted ? " on" : " off"));
    }
    return out;
}

bool NotifyChoices::global(const NotificationKind& kind) const {
    return settings_.boolean(kind.settingKey).value_or(kind.byDefault);
}

bool NotifyChoices::Choices::wants(const NotificationKind& kind) const {
    // The row's position in the table is its index in `wanted`, so `kind` must be a row of all()
    // itself, not a copy. The bound makes a default Choices want nothing.
    const auto at = static_cast<std::size_t>(&kind - NotificationKind::all().data());
    return at < wanted.size() && wanted[at] != 0;
}

NotifyChoices::Choices NotifyChoices::of(std::string_view hub, bool first) const {
    Choices out;
    // The first hub has its choices in the global keys, so the list is not read for it.
    const auto own = first ? std::vector<Entry>() : entries();
    for (const auto& kind : NotificationKind::all()) {
        const auto chosen = std::find_if(own.begin(), own.end(), [&](const Entry& entry) {
            return entry.hub == hub && entry.key == kind.settingKey;
        });
        const bool wanted = chosen != own.end() ? chosen->wanted : global(kind);
        out.wanted.push_back(wanted ? char{1} : char{0});
    }
    // Holds have no global key, so the first hub's is looked up by address like the others'.
    out.hold = hold(hub);
    return out;
}

void NotifyChoices::settle(std::vector<Entry>& entries,
                           const std::vector<std::string>& paired) const {
    // Starts at 1 because the first hub lives in the global keys; with one hub or none, nothing is
    // added.
    for (std::size_t i = 1; i < paired.size(); ++i) {
        const auto& hub = paired[i];
        for (const auto& kind : NotificationKind::all()) {
            const bool held = std::any_of(entries.begin(), entries.end(), [&](const Entry& entry) {
                return entry.hub == hub && entry.key == kind.settingKey;
            });
            if (!held) {
                entries.push_back({hub, std::string(kind.settingKey), global(kind)});
            }
        }
    }
}

bool NotifyChoices::choose(const std::string& hub, const NotificationKind& kind, bool wanted,
                           const std::vector<std::string>& paired) {
    auto entries = this->entries();
    settle(entries, paired);
    SettingsStore::Values values;
    // With hubs a and b paired, turning warnings off for b relies on settle() having given b an
    // entry for each kind: the loop below then finds its notify.warn and turns it off, and a's key
    // is not written. Turning them off for a changes the global key, while b's entries hold the
    // old value.
    if (paired.empty() || paired.front() == hub) {
        values.emplace_back(std::string(kind.settingKey), wanted);
    } else {
        for (auto& entry : entries) {
            if (entry.hub == hub && entry.key == kind.settingKey) {
                entry.wanted = wanted;
            }
        }
    }
    values.emplace_back(std::string(SettingKeys::hubNotify), written(entries));
    return saved(settings_.set(values));
}

bool NotifyChoices::saved(bool landed) {
    if (!landed) {
        qCWarning(appLog) << "the settings did not keep the choice of notifications";
    }
    return landed;
}

bool NotifyChoices::forget(const std::string& hub, const std::vector<std::string>& left) {
    auto entries = this->entries();
    // Those that read the first's choices keep them, whatever the new first had.
    settle(entries, left);
    SettingsStore::Values values;
    if (!left.empty()) {
        for (const auto& kind : NotificationKind::all()) {
            // `first` is false so that the hub's own entries are read; the settings still hold
            // them, as the erasing below touches only the copy. A hub that was already first and
            // has no entries gets its global values written back as they are.
            values.emplace_back(std::string(kind.settingKey), wants(left.front(), false, kind));
        }
    }
    std::erase_if(entries, [&](const Entry& entry) {
        return entry.hub == hub || (!left.empty() && entry.hub == left.front());
    });
    values.emplace_back(std::string(SettingKeys::hubNotify), written(entries));
    auto held = settings_.strings(SettingKeys::hubHold).value_or(std::vector<std::string>{});
    // The space marks the end of the address: forgetting "lamp" must leave "lamp2 60" alone.
    if (std::erase_if(held, [&hub](const std::string& entry) {
            return entry.rfind(hub + " ", 0) == 0;
        }) > 0) {
        values.emplace_back(std::string(SettingKeys::hubHold),
                            held.empty() ? std::nullopt
                                         : std::optional<SettingsStore::Value>(held));
    }
    return saved(settings_.set(values));
}

std::chrono::seconds NotifyChoices::hold(std::string_view hub) const {
    for (const auto& entry :
         settings_.strings(SettingKeys::hubHold).value_or(std::vector<std::string>{})) {
        // "<address> <seconds>"; a hold this version does not offer is none.
        const auto space = entry.rfind(' ');
        if (space == std::string::npos || std::string_view(entry).substr(0, space) != hub) {
            continue;
        }
        const auto word = std::string_view(entry).substr(space + 1);
        for (const auto offered : holds) {
            // Only "0", "60" and "300" match; a stored "90" ends at the default of zero.
            if (word == std::to_string(offered.count())) {
                return offered;
            }
        }
    }
    return holds.front();
}

bool NotifyChoices::setHold(const std::string& hub, std::chrono::seconds hold) {
    auto entries = settings_.strings(SettingKeys::hubHold).value_or(std::vector<std::string>{});
    std::erase_if(entries,
                  [&hub](const std::string& entry) { return entry.rfind(hub + " ", 0) == 0; });
    // The default is not stored: choosing zero just drops the hub's old entry, while one minute
    // stores "<address> 60".
    if (hold != holds.front()) {
        entries.push_back(hub + " " + std::to_string(hold.count()));
    }
    if (entries.empty()) {
        return saved(settings_.remove(SettingKeys::hubHold));
    }
    return saved(settings_.set({{std::string(SettingKeys::hubHold), entries}}));
}

} // namespace morrowlamp
