/*
 * Changes the mutes held by the hubs, keeps one timer at the earliest end still to come, and sends
 * a notification when a mute runs out on a server that still has a problem line. `end` does the
 * ending, called by the timer and after a read. `schedule` replaces the timer and is called again
 * once mutes were added, removed, reloaded or ended.
 */
#include "logic/mute_keeper.h"

#include "core/model/unicode_text.h"
#include "logic/hub_section.h"
#include "logic/notification_target.h"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace morrowlamp {

MuteKeeper::MuteKeeper(Needs needs, QObject* parent) : QObject(parent), needs_(std::move(needs)) {}

Notification::Action MuteKeeper::button() const {
    return {std::string(muteAction), needs_.text.t("Mute for {n} hours", {{"n", "1"}})};
}

const MuteList* MuteKeeper::of(const std::string& hub) const {
    const auto* watched = needs_.hubs.at(hub);
    return watched != nullptr ? &watched->mutes() : nullptr;
}

// Points into the hub's own list, so the result holds only until that list changes.
const Mute* MuteKeeper::find(const std::string& hub, std::string_view server) const {
    const auto* list = of(hub);
    return list != nullptr ? list->find(server) : nullptr;
}

void MuteKeeper::mute(const std::string& hub, const std::string& server, MuteFor choice) {
    auto* watched = needs_.hubs.at(hub);
    if (watched == nullptr) {
        return; // forgotten meanwhile
    }
    watched->mutes().add(server, MuteList::endOf(choice, needs_.clock.now()));
    schedule();
    needs_.redraw();
}

void MuteKeeper::unmute(const std::string& hub, const std::string& server) {
    auto* watched = needs_.hubs.at(hub);
    if (watched != nullptr && watched->mutes().remove(server) != MuteList::Outcome::unchanged) {
        schedule();
        needs_.redraw();
    }
}

// `settle` drops mutes without a notice; `end` then goes through every hub, not only this one, for
// those past their time.
void MuteKeeper::read(const std::string& hub, const Fleet& fleet) {
    if (auto* watched = needs_.hubs.at(hub)) {
        watched->mutes().settle(fleet, needs_.clock.now());
    }
    end();
}

void MuteKeeper::reload() {
    for (const auto& hub : needs_.hubs.all()) {
        hub->mutes().reload();
    }
    schedule();
}

void MuteKeeper::end() {
    const auto now = needs_.clock.now();
    bool anyEnded = false;
    for (const auto& hub : needs_.hubs.all()) {
        const Fleet* fleet = hub->watch().fleet().get();
        if (fleet == nullptr) {
            continue; // not read yet: its mutes wait for its read
        }
        // Ended mutes leave the list here, before any is told of, so that each is told of once at
        // most.
        const auto ended = hub->mutes().takeEnded(now);
        anyEnded = anyEnded || !ended.empty();
        if (ended.empty()) {
            continue;
        }
        // The lines come worst first: a server's first is its worst problem.
        const auto lines = fleet->lines();
        for (const auto& mute : ended) {
            const auto worst = std::find_if(lines.begin(), lines.end(), [&mute](const Line& line) {
                return UnicodeText::equal(line.server, mute.server);
            });
            if (worst == lines.end()) {
                continue; // fine by now: nothing to say
            }
            const L10n& text = needs_.text;
            needs_.tell(*hub, {text.t("{server} is no longer muted", {{"server", mute.server}}),
                               lineDetail(*worst, text), false,
                               NotificationTarget{std::nullopt, mute.server}.payload()});
        }
    }
    if (anyEnded) {
        schedule();
        needs_.redraw();
    }
}

void MuteKeeper::schedule() {
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    const auto now = needs_.clock.now();
    std::optional<Clock::TimePoint> next;
    for (const auto& hub : needs_.hubs.all()) {
        // `nextEnd` passes over ends that are not after `now`: an overdue mute on a hub not read
        // yet would otherwise arm a timer with no wait again and again.
        if (const auto end = hub->mutes().nextEnd(now); end && (!next || *end < *next)) {
            next = end;
        }
    }
    if (!next) {
        return;
    }
    // The wait is rounded up to whole milliseconds: with 1500.4 ms left it becomes 1501, as a
    // timer of 1500 could run before the mute is due.
    const QPointer<MuteKeeper> self(this);
    // A timer's clock stops while the computer sleeps: the read at waking ends what
    // ran out meanwhile.
    timer_ = needs_.timers.once(std::chrono::ceil<std::chrono::milliseconds>(*next - now), [self] {
        if (self) {
            self->timer_.reset();
            self->end();
            // Needed although `end` may have scheduled already: when it ended nothing, it did not.
            self->schedule();
        }
    });
}

} // namespace morrowlamp
