/*
 * Holds the latest changes of one hub in memory, newest first, and keeps them in a settings list
 * shared with the other hubs. That list is flat, a fixed number of strings for each change;
 * reading picks out this hub's, and saving merges them back among the others' by time. Added
 * changes are written after a delay, in one save for those that arrive meanwhile, and `flush`
 * writes a waiting save at once.
 */
#include "logic/recent_changes.h"

#include "logic/logging.h"
#include "logic/setting_keys.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

namespace morrowlamp {

namespace {

// Time in whole seconds, hub, server, title: `stored` reads and `save` writes them in this order,
// so both change together.
constexpr std::size_t fieldCount = 4;

// The whole string must be one number that fits: an empty one, "12x" or one too large gives
// nothing.
std::optional<Clock::TimePoint> timeOf(const std::string& stored) {
    long long seconds = 0;
    const auto [rest, error] =
        std::from_chars(stored.data(), stored.data() + stored.size(), seconds);
    if (error != std::errc() || rest != stored.data() + stored.size()) {
        return std::nullopt;
    }
    return Clock::TimePoint(std::chrono::seconds(seconds));
}

// Each stored change, read; a damaged one is passed over.
std::vector<RecentChange> stored(SettingsStore& settings) {
    std::vector<RecentChange> out;
    const auto fields = settings.strings(SettingKeys::recent).value_or(std::vector<std::string>{});
    // Takes whole groups only: of ten strings, those from 0 and from 4 are read and the last two
    // are left, as 8 + 4 is more than 10. A bad time skips its group alone, and the next stays
    // aligned.
    for (std::size_t i = 0; i + fieldCount <= fields.size(); i += fieldCount) {
        if (const auto when = timeOf(fields[i])) {
            out.push_back({*when, fields[i + 1], fields[i + 2], fields[i + 3]});
        }
    }
    return out;
}

} // namespace

RecentChanges::RecentChanges(SettingsStore& settings, Timers& timers,
                             std::optional<std::string> hub)
    : settings_(settings), timers_(timers), hub_(std::move(hub)) {
    reload();
}

void RecentChanges::reload() {
    changes_.clear();
    if (!hub_) {
        return;
    }
    for (auto& change : stored(settings_)) {
        if (change.hub == *hub_) {
            changes_.push_back(std::move(change));
        }
    }
    trim();
}

// The waiting save is dropped before the hub changes, since it would otherwise run for the new
// one. What is held for the old hub is not written: `reload` starts again from the settings.
void RecentChanges::belongTo(std::string hub) {
    drop();
    hub_ = std::move(hub);
    reload();
}

// A server text over the limit, counted in bytes, is emptied rather than cut, and its change
// stays. The newest are in front, so cutting the end drops the oldest.
void RecentChanges::trim() {
    for (auto& change : changes_) {
        if (change.server.size() > longestServer) {
            change.server.clear();
        }
    }
    if (changes_.size() > kept) {
        changes_.erase(changes_.begin() + static_cast<std::ptrdiff_t>(kept), changes_.end());
    }
}

// Writes what still waits and cancels the timer, whose callback uses this object.
RecentChanges::~RecentChanges() {
    flush();
}

void RecentChanges::add(std::vector<RecentChange> changes) {
    if (changes.empty() || !hub_) {
        return;
    }
    // Each goes to the front, so the last one given ends up first: a then b are held as b, a.
    // Callers give the oldest first.
    for (auto& change : changes) {
        changes_.push_front(std::move(change));
    }
    trim();
    saveLater();
}

void RecentChanges::clear() {
    if (!changes_.empty()) {
        changes_.clear();
        // The save below covers whatever the waiting one would have written.
        drop();
        save();
    }
}

void RecentChanges::drop() {
    if (saving_) {
        saving_->cancel();
        saving_.reset();
    }
}

void RecentChanges::saveLater() {
    // The waiting save takes new changes along, as it reads the list only when it runs. The delay
    // is not started anew, so a steady stream of changes cannot put the save off for ever.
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

std::vector<RecentChange> RecentChanges::merged(const std::vector<const RecentChanges*>& hubs) {
    std::vector<RecentChange> out;
    for (const auto* hub : hubs) {
        out.insert(out.end(), hub->all().begin(), hub->all().end());
    }
    // Each hub's are newest first already: a stable sort keeps a hub's own order among
    // changes of one second.
    std::stable_sort(out.begin(), out.end(),
                     [](const RecentChange& a, const RecentChange& b) { return a.when > b.when; });
    return out;
}

// Other hubs' objects write the same setting, so it is read again here: working from an older copy
// would undo what they saved since.
void RecentChanges::save() {
    if (!hub_) {
        return;
    }
    // The other hubs' as they are in the file now, and this hub's in place of what it
    // had there, newest first.
    auto all = stored(settings_);
    std::erase_if(all, [this](const RecentChange& change) { return change.hub == *hub_; });
    std::vector<RecentChange> joined;
    joined.reserve(all.size() + changes_.size());
    // Ours first among changes of one second: they are the newest written.
    auto other = all.begin();
    // With others at 30 and 10 and ours at 20 and 10, the result is 30, 20, our 10, their 10. Both
    // lists must already be newest first.
    for (const auto& change : changes_) {
        while (other != all.end() && other->when > change.when) {
            joined.push_back(std::move(*other++));
        }
        joined.push_back(change);
    }
    joined.insert(joined.end(), std::make_move_iterator(other), std::make_move_iterator(all.end()));
    std::vector<std::string> fields;
    fields.reserve(joined.size() * fieldCount);
    for (const auto& change : joined) {
        fields.push_back(std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(change.when.time_since_epoch())
                .count()));
        fields.push_back(change.hub);
        fields.push_back(change.server);
        fields.push_back(change.title);
    }
    const bool written =
        fields.empty() ? settings_.remove(SettingKeys::recent)
                       : settings_.set({{std::string(SettingKeys::recent), std::move(fields)}});
    // The changes stay in memory, so the next save tries them again.
    if (!written) {
        qCWarning(appLog) << "the settings did not keep the recent changes";
    }
}

} // namespace morrowlamp
