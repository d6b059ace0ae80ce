#include "logic/announcer.h"

#include "logic/announcements.h"
#include "logic/hub_section.h"
#include "logic/notification_target.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace morrowlamp {

Announcer::Announcer(Needs needs) : needs_(needs) {}

Announcer::From Announcer::from(WatchedHub& hub) const {
    const auto& hubs = needs_.hubs;
    return {hub.pairing().hub(),
            hubs.pairedCount() > 1 ? std::optional(hubs.nameOf(hub)) : std::nullopt,
            hub.budget(),
            hub.watch().fleet().get(),
            &hub == &hubs.first(),
            &hub.flapping(),
            &hub.held(),
            &hub.recent()};
}

NotifyChoices::Choices Announcer::choicesOf(const From& from) const {
    return needs_.choices.of(from.hub.value_or(std::string()), from.first);
}

void Announcer::post(const Notification& notification) const {
    if (needs_.identified) {
        needs_.notifier.post(notification);
    }
}

void Announcer::notify(const From& from, const ChangeList& found, bool afterAbsence) {
    const auto& hub = from.hub;
    const auto now = needs_.clock.now();
    const auto& text = needs_.text;
    // Every change is kept for the menu, muted or not, wanted or not. The hub keeps
    // only its last few, so of a large batch only those are made.
    std::vector<RecentChange> recent;
    for (auto i = found.size() - std::min(found.size(), RecentChanges::kept); i < found.size();
         ++i) {
        const auto change = found[i];
        recent.push_back({now, hub.value_or(std::string()), change.server, titleOf(change, text)});
    }
    if (from.recent != nullptr) {
        from.recent->add(std::move(recent));
    }
    // The mutes as they were when the changes were read: a mute this read ends still
    // held for them.
    auto& mutes = needs_.mutes;
    const MuteList* hubMutes = hub ? mutes.of(*hub) : nullptr;
    const bool anyMuted = hubMutes != nullptr && !hubMutes->all().empty();
    const IsMuted muted = [&](std::string_view server) {
        return anyMuted && hubMutes->muted(server);
    };
    const auto choices = choicesOf(from);
    const auto wanted = wantedBy(choices);
    // A server that keeps changing is told of once; the rest waits as long as the user
    // asked, but for a batch too large to hold, which is a summary anyway.
    std::vector<Notification> flapping;
    std::optional<ChangeList> patient;
    if (hub && from.flapping != nullptr && from.held != nullptr &&
        found.size() <= ChangeHold::held) {
        std::map<std::string, Flapping::Verdict, std::less<>> verdicts; // one per server
        std::vector<Change> tellNow;
        for (std::size_t i = 0; i < found.size(); ++i) {
            auto change = found[i];
            const auto [at, first] = verdicts.try_emplace(change.server, Flapping::Verdict::tell);
            if (first) {
                at->second = from.flapping->changed(change.server, now);
            }
            if (at->second == Flapping::Verdict::tell) {
                tellNow.push_back(std::move(change));
            } else if (first && at->second == Flapping::Verdict::starts) {
                from.held->drop(change.server); // nothing of it waits to be told
                if (wanted(NotificationKind::of(change)) && !muted(change.server)) {
                    flapping.push_back(
                        flappingOf(change, from.flapping->changes(change.server), text));
                }
            }
        }
        patient = ChangeList(from.held->hold(std::move(tellNow), choices.hold));
    }
    const ChangeList& telling = patient ? *patient : found;
    auto told = announcements(telling, wanted, text,
                              afterAbsence ? summaryFromAfterAbsence : summaryFrom, muted);
    told.insert(told.begin(), std::make_move_iterator(flapping.begin()),
                std::make_move_iterator(flapping.end()));
    const auto changes =
        countOf(from, told, [&] { return counted(telling, wanted, muted) + flapping.size(); });
    if (hub && from.fleet != nullptr) {
        // What this read shows ends the mutes of servers gone, or fine again.
        mutes.read(*hub, *from.fleet);
    }
    deliver(from, std::move(told), changes);
}

void Announcer::lasted(const From& from, std::vector<Change> changes) {
    const auto now = needs_.clock.now();
    const auto& hub = from.hub;
    const MuteList* hubMutes = hub ? needs_.mutes.of(*hub) : nullptr;
    // As the user wants them now: muted meanwhile, or flapping since, they stay quiet.
    std::erase_if(changes, [&](const Change& change) {
        return (hubMutes != nullptr && hubMutes->muted(change.server)) ||
               (from.flapping != nullptr && from.flapping->flaps(change.server, now));
    });
    const ChangeList telling(std::move(changes));
    const auto wanted = wantedBy(choicesOf(from));
    auto told = announcements(telling, wanted, needs_.text);
    const auto count = countOf(from, told, [&] { return counted(telling, wanted); });
    deliver(from, std::move(told), count);
}

WantedKind Announcer::wantedBy(NotifyChoices::Choices choices) {
    // Read once for the batch: it may hold a change of every server.
    return [chosen = std::make_shared<const NotifyChoices::Choices>(std::move(choices))](
               const NotificationKind& kind) { return chosen->wants(kind); };
}

std::size_t Announcer::countOf(const From& from, const std::vector<Notification>& told,
                               const std::function<std::size_t()>& count) const {
    // Counted once, where the notifications cannot all go one by one: a summary in
    // place of several, or none at all without a notification service.
    return shows_ && told.size() <= from.budget.left() ? told.size() : count();
}

void Announcer::deliver(const From& from, std::vector<Notification> told, std::size_t changes) {
    if (!shows_) {
        missed_ += changes; // told of when a notification service answers again
        return;
    }
    // A hub that churns is told of a few times a minute; the rest folds into a summary.
    auto& budget = from.budget;
    const auto left = budget.left();
    if (told.size() > left) {
        if (left == 0) {
            budget.fold(changes);
            return;
        }
        told = {summaryOf(changes, needs_.text)};
    }
    for (auto& notification : told) {
        postFrom(from, std::move(notification));
    }
}

void Announcer::availability(bool shown, std::size_t dropped) {
    shows_ = shown;
    if (!shown) {
        return;
    }
    const auto missed = std::exchange(missed_, 0) + dropped;
    if (missed > 0) {
        const auto& text = needs_.text;
        post({text.t("{n} changes could not be shown: no notification service was running",
                     {{"n", std::to_string(missed)}}),
              text.t("They are in Recent changes."),
              false,
              {}});
    }
}

void Announcer::folded(const From& from, std::size_t changes) {
    postFrom(from, summaryOf(changes, needs_.text));
}

void Announcer::postFrom(const From& from, Notification notification) {
    // A click opens the page on the hub the change came from, whatever is paired then.
    if (from.hub) {
        auto target = NotificationTarget::of(notification.payload);
        target.hub = from.hub;
        notification.payload = target.payload();
        if (target.server) {
            notification.actions.push_back(needs_.mutes.button());
        }
    }
    if (from.named) {
        notification.title = followedBy(*from.named, notification.title);
    }
    from.budget.spend();
    post(notification);
}

} // namespace morrowlamp
