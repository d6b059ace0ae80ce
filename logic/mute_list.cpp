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

MuteList::MuteList(SettingsStore& settings) : settings_(settings) {
    reload();
}

void MuteList::reload() {
    mutes_.clear();
    for (const auto& stored :
         settings_.strings(SettingKeys::mutes).value_or(std::vector<std::string>{})) {
        if (auto mute = decode(stored); mute && !find(mute->hub, mute->server)) {
            mutes_.push_back(std::move(*mute));
        }
    }
}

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
        if (error != std::errc() || rest != end.data() + end.size()) {
            return std::nullopt;
        }
        mute.until = Clock::TimePoint(std::chrono::seconds(seconds));
    }
    return mute;
}

MuteList::Outcome MuteList::add(Mute mute) {
    const auto held = std::find_if(mutes_.begin(), mutes_.end(), [&mute](const Mute& kept) {
        return kept.hub == mute.hub && UnicodeText::equal(kept.server, mute.server);
    });
    if (held != mutes_.end()) {
        *held = std::move(mute);
    } else {
        mutes_.push_back(std::move(mute));
    }
    return save() ? Outcome::saved : Outcome::unsaved;
}

MuteList::Outcome MuteList::remove(const std::string& hub, const std::string& server) {
    const auto gone = std::erase_if(mutes_, [&](const Mute& mute) {
        return mute.hub == hub && UnicodeText::equal(mute.server, server);
    });
    if (gone == 0) {
        return Outcome::unchanged;
    }
    return save() ? Outcome::saved : Outcome::unsaved;
}

void MuteList::removeHub(const std::string& hub) {
    if (std::erase_if(mutes_, [&hub](const Mute& mute) { return mute.hub == hub; }) > 0) {
        save();
    }
}

const Mute* MuteList::find(const std::string& hub, std::string_view server) const {
    const auto found = std::find_if(mutes_.begin(), mutes_.end(), [&](const Mute& mute) {
        return mute.hub == hub && UnicodeText::equal(mute.server, server);
    });
    return found == mutes_.end() ? nullptr : &*found;
}

std::vector<Mute> MuteList::of(const std::string& hub) const {
    std::vector<Mute> out;
    std::copy_if(mutes_.begin(), mutes_.end(), std::back_inserter(out),
                 [&hub](const Mute& mute) { return mute.hub == hub; });
    return out;
}

std::vector<Mute> MuteList::takeEnded(Clock::TimePoint now,
                                      const std::function<bool(const Mute&)>& ready) {
    std::vector<Mute> ended;
    std::erase_if(mutes_, [&](const Mute& mute) {
        if (mute.until && *mute.until <= now && ready(mute)) {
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

void MuteList::settle(const std::string& hub, const Fleet& fleet, Clock::TimePoint now) {
    // Only the hub's muted servers are looked for: a fleet may hold a million others.
    // Names are matched as the snapshot matches them, under canonical equivalence.
    UnicodeText::Keys keys;
    std::set<std::string_view> muted;
    for (const auto& mute : mutes_) {
        if (mute.hub == hub) {
            muted.insert(keys.key(mute.server));
        }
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
        const auto key = std::pair(mute.hub, mute.server);
        if (present.contains(keys.key(mute.server))) {
            missingSince_.erase(key);
            return false;
        }
        const auto since = missingSince_.try_emplace(key, now).first->second;
        return now - since >= goneFor;
    };
    const auto gone = std::erase_if(mutes_, [&](const Mute& mute) {
        if (mute.hub != hub) {
            return false;
        }
        const auto name = keys.key(mute.server);
        const bool ends = goneLongEnough(mute) ||
                          (present.contains(name) && !mute.until && !ailing.contains(name));
        if (ends) {
            missingSince_.erase(std::pair(mute.hub, mute.server));
        }
        return ends;
    });
    if (gone > 0) {
        save();
    }
}

bool MuteList::save() {
    std::vector<std::string> stored;
    stored.reserve(mutes_.size());
    for (const auto& mute : mutes_) {
        stored.push_back(encode(mute));
    }
    const bool kept = stored.empty() ? settings_.remove(SettingKeys::mutes)
                                     : settings_.set({{std::string(SettingKeys::mutes), stored}});
    if (!kept) {
        qCWarning(appLog) << "the settings did not keep the muted servers";
    }
    return kept;
}

} // namespace morrowlamp
