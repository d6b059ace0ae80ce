/*
 * Holds one hub's mutes in memory and keeps them in a settings list shared with other hubs, one
 * text entry per mute. `reload` picks out this hub's entries through `decode`; `add`, `remove`,
 * `clear`, `takeEnded` and `settle` call `save` after a change, which merges them back through
 * `encode`. The caller passes the time in. Without a hub the list stays empty and nothing is
 * written.
 */
#include "logic/mute_list.h"

#include "core/model/unicode_text.h"
#include "logic/logging.h"
#include "logic/setting_keys.h"

#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <set>

namespace morrowlamp {

namespace {

constexpr std::string_view untilFine = "fine";

// The hour "until tomorrow morning" ends at, in the local time.
constexpr int morningHour = 8;

QDateTime local(Clock::TimePoint when) {
    return QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count());
}

} // namespace

MuteList::MuteList(SettingsStore& settings, std::optional<std::string> hub)
    : settings_(settings), hub_(std::move(hub)) {
    reload();
}

// Absences are noted by server name alone, so those of the former hub must not count against a
// server of the same name on the new one.
void MuteList::belongTo(std::string hub) {
    hub_ = std::move(hub);
    missingSince_.clear();
    reload();
}

void MuteList::reload() {
    mutes_.clear();
    if (!hub_) {
        return;
    }
    for (const auto& stored :
         settings_.strings(SettingKeys::mutes).value_or(std::vector<std::string>{})) {
        if (auto mute = decode(stored); mute && mute->hub == *hub_ && !find(mute->server)) {
            mutes_.push_back(std::move(*mute));
        }
    }
}

// True at 07:59 and false at 08:00 sharp, when `endOf` gives 08:00 of the next day and not an end
// that is already here.
bool MuteList::morningIsToday(Clock::TimePoint now) {
    return local(now).time() < QTime(morningHour, 0);
}

std::optional<Clock::TimePoint> MuteList::endOf(MuteFor choice, Clock::TimePoint now) {
    using std::chrono::hours;
    switch (choice) {
    case MuteFor::oneHour:
        return now + hours(1);
    case MuteFor::fourHours:
        return now + hours(4);
    case MuteFor::tomorrowMorning: {
        const QDate today = local(now).date();
        // Adds a calendar day, not 24 hours, so the end stays at 08:00 local time across a clock
        // change.
        const QDateTime end(morningIsToday(now) ? today : today.addDays(1), QTime(morningHour, 0));
        return Clock::TimePoint(std::chrono::seconds(end.toSecsSinceEpoch()));
    }
    case MuteFor::untilFine:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string MuteList::encode(const Mute& mute) {
    std::string out = mute.until ? std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                      mute.until->time_since_epoch())
                                                      .count())
                                 : std::string(untilFine);
    out += ' ';
    out += mute.hub;
    out += ' ';
    out += mute.server;
    return out;
}

// Only the first two spaces separate, so a server name may contain spaces and a hub address may
// not: in "1700000000 h1 db 2" they stand at 10 and 13, which gives the hub "h1" and the server
// "db 2".
std::optional<Mute> MuteList::decode(std::string_view stored) {
    const auto first = stored.find(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const auto second = stored.find(' ', first + 1);
    if (second == std::string_view::npos || second == first + 1 || second + 1 == stored.size()) {
        return std::nullopt;
    }
    Mute mute{std::string(stored.substr(first + 1, second - first - 1)),
              std::string(stored.substr(second + 1)), std::nullopt};
    const auto end = stored.substr(0, first);
    if (end != untilFine) {
        long long seconds = 0;
        const auto [rest, error] = std::from_chars(end.data(), end.data() + end.size(), seconds);
        // Refuses text left over after the number, as in "17x", and a number too large for `long
        // long`.
        if (error != std::errc() || rest != end.data() + end.size()) {
            return std::nullopt;
        }
        mute.until = Clock::TimePoint(std::chrono::seconds(seconds));
    }
    return mute;
}

MuteList::Outcome MuteList::add(std::string server, std::optional<Clock::TimePoint> until) {
    if (!hub_) {
        return Outcome::unchanged;
    }
    const auto held = std::find_if(mutes_.begin(), mutes_.end(), [&server](const Mute& kept) {
        return UnicodeText::equal(kept.server, server);
    });
    // Muting again puts the new end, even an earlier one, in place of the old; the entry keeps its
    // position and its spelling.
    if (held != mutes_.end()) {
        held->until = until;
    } else {
        mutes_.push_back({*hub_, std::move(server), until});
    }
    return save();
}

MuteList::Outcome MuteList::remove(std::string_view server) {
    const auto gone = std::erase_if(
        mutes_, [&](const Mute& mute) { return UnicodeText::equal(mute.server, server); });
    if (gone == 0) {
        return Outcome::unchanged;
    }
    return save();
}

MuteList::Outcome MuteList::clear() {
    if (mutes_.empty()) {
        return Outcome::unchanged;
    }
    mutes_.clear();
    missingSince_.clear();
    return save();
}

const Mute* MuteList::find(std::string_view server) const {
    const auto found = std::find_if(mutes_.begin(), mutes_.end(), [&](const Mute& mute) {
        return UnicodeText::equal(mute.server, server);
    });
    return found == mutes_.end() ? nullptr : &*found;
}

// An end equal to `now` counts as over here and is passed over by `nextEnd`, so a timed mute is
// either taken or waited for. The mutes leave memory even when `save` fails.
std::vector<Mute> MuteList::takeEnded(Clock::TimePoint now) {
    std::vector<Mute> ended;
    std::erase_if(mutes_, [&](const Mute& mute) {
        if (mute.until && *mute.until <= now) {
            ended.push_back(mute);
            return true;
        }
        return false;
    });
    if (!ended.empty()) {
        save();
    }
    return ended;
}

std::optional<Clock::TimePoint> MuteList::nextEnd(Clock::TimePoint now) const {
    std::optional<Clock::TimePoint> next;
    for (const auto& mute : mutes_) {
        if (mute.until && *mute.until > now && (!next || *mute.until < *next)) {
            next = mute.until;
        }
    }
    return next;
}

void MuteList::settle(const Fleet& fleet, Clock::TimePoint now) {
    // Only the muted servers are looked for: a fleet may hold a million others. Names
    // are matched as the snapshot matches them, under canonical equivalence.
    UnicodeText::Keys keys;
    std::set<std::string_view> muted;
    for (const auto& mute : mutes_) {
        muted.insert(keys.key(mute.server));
    }
    if (muted.empty()) {
        return;
    }
    std::set<std::string_view> present;
    std::set<std::string_view> ailing;
    for (const auto& agent : fleet.agents) {
        if (const auto name = keys.key(agent.name.view()); muted.contains(name)) {
            present.insert(name);
            if (Fleet::hasLine(agent)) {
                ailing.insert(name);
            }
        }
    }
    const auto goneLongEnough = [&](const Mute& mute) {
        if (present.contains(keys.key(mute.server))) {
            missingSince_.erase(mute.server);
            return false;
        }
        // `try_emplace` leaves an earlier time alone: missing at 10:00 and still at 10:05, `since`
        // is 10:00 and five minutes are compared with `goneFor`. Being present in one read starts
        // the count over.
        const auto since = missingSince_.try_emplace(mute.server, now).first->second;
        return now - since >= goneFor;
    };
    const auto gone = std::erase_if(mutes_, [&](const Mute& mute) {
        const auto name = keys.key(mute.server);
        // `goneLongEnough` comes first because it also updates `missingSince_`, which must happen
        // for each mute. A server that is fine ends only a mute without a set end; a timed one
        // runs on.
        const bool ends = goneLongEnough(mute) ||
                          (present.contains(name) && !mute.until && !ailing.contains(name));
        if (ends) {
            missingSince_.erase(mute.server);
        }
        return ends;
    });
    if (gone > 0) {
        save();
    }
}

// Builds the list anew from what the settings hold now. With "A web, B db, A cache" stored, and
// web and mail muted on hub A, the order becomes "A web, B db, A mail".
MuteList::Outcome MuteList::save() {
    if (!hub_) {
        return Outcome::unchanged;
    }
    // The others' entries stay as they are; this hub's stay where they stood, changed
    // or gone, and new ones come last: the list reads as the mutes were made.
    std::vector<std::string> stored;
    std::vector<bool> written(mutes_.size(), false);
    for (auto& entry : settings_.strings(SettingKeys::mutes).value_or(std::vector<std::string>{})) {
        const auto mute = decode(entry);
        if (!mute) {
            continue; // damaged: not read, and not kept
        }
        if (mute->hub != *hub_) {
            stored.push_back(std::move(entry));
            continue;
        }
        for (std::size_t i = 0; i < mutes_.size(); ++i) {
            // `written` lets each mute out once: a second stored entry for the same server matches
            // nothing and is dropped.
            if (!written[i] && UnicodeText::equal(mutes_[i].server, mute->server)) {
                stored.push_back(encode(mutes_[i]));
                written[i] = true;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < mutes_.size(); ++i) {
        if (!written[i]) {
            stored.push_back(encode(mutes_[i]));
        }
    }
    // With no entries left, the key itself is removed instead of holding an empty list.
    const bool kept = stored.empty() ? settings_.remove(SettingKeys::mutes)
                                     : settings_.set({{std::string(SettingKeys::mutes), stored}});
    if (!kept) {
        qCWarning(appLog) << "the settings did not keep the muted servers";
    }
    return kept ? Outcome::saved : Outcome::unsaved;
}

} // namespace morrowlamp
