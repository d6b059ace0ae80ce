#include "logic/recent_changes.h"

#include "logic/logging.h"
#include "logic/setting_keys.h"

#include <charconv>
#include <map>
#include <string_view>

namespace morrowlamp {

namespace {

constexpr std::size_t fields = 4;

std::optional<Clock::TimePoint> timeOf(const std::string& stored) {
    long long seconds = 0;
    const auto [rest, error] =
        std::from_chars(stored.data(), stored.data() + stored.size(), seconds);
    if (error != std::errc() || rest != stored.data() + stored.size()) {
        return std::nullopt;
    }
    return Clock::TimePoint(std::chrono::seconds(seconds));
}

} // namespace

RecentChanges::RecentChanges(SettingsStore& settings, Timers& timers)
    : settings_(settings), timers_(timers) {
    const auto stored = settings_.strings(SettingKeys::recent).value_or(std::vector<std::string>{});
    for (std::size_t i = 0; i + fields <= stored.size(); i += fields) {
        if (const auto when = timeOf(stored[i])) {
            changes_.push_back({*when, stored[i + 1], stored[i + 2], stored[i + 3]});
        }
    }
    trim();
}

void RecentChanges::trim() {
    for (auto& change : changes_) {
        if (change.server.size() > longestServer) {
            change.server.clear();
        }
    }
    std::map<std::string_view, std::size_t> seen;
    std::erase_if(changes_,
                  [&seen](const RecentChange& change) { return ++seen[change.hub] > kept; });
}

RecentChanges::~RecentChanges() {
    flush();
}

void RecentChanges::add(std::vector<RecentChange> changes) {
    if (changes.empty()) {
        return;
    }
    for (auto& change : changes) {
        changes_.push_front(std::move(change));
    }
    trim();
    saveLater();
}

void RecentChanges::removeHub(const std::string& hub) {
    if (std::erase_if(changes_, [&hub](const RecentChange& change) { return change.hub == hub; }) >
        0) {
        saveLater();
    }
}

void RecentChanges::saveLater() {
    if (saving_) {
        return;
    }
    // Cancelled when this goes (see flush), so it never outlives it.
    saving_ = timers_.once(saveDelay, [this] {
        saving_.reset();
        save();
    });
}

void RecentChanges::flush() {
    if (saving_) {
        saving_->cancel();
        saving_.reset();
        save();
    }
}

void RecentChanges::save() {
    std::vector<std::string> stored;
    stored.reserve(changes_.size() * fields);
    for (const auto& change : changes_) {
        stored.push_back(std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(change.when.time_since_epoch())
                .count()));
        stored.push_back(change.hub);
        stored.push_back(change.server);
        stored.push_back(change.title);
    }
    if (!settings_.set({{std::string(SettingKeys::recent), std::move(stored)}})) {
        qCWarning(appLog) << "the settings did not keep the recent changes";
    }
}

} // namespace morrowlamp
