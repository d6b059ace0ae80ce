#include "logic/mute_keeper.h"

#include "core/model/unicode_text.h"
#include "logic/hub_section.h"
#include "logic/notification_target.h"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace morrowlamp {

MuteKeeper::MuteKeeper(Needs needs, QObject* parent)
    : QObject(parent), needs_(std::move(needs)), list_(needs_.settings) {}

Notification::Action MuteKeeper::button() const {
    return {std::string(muteAction), needs_.text.t("Mute for {n} hours", {{"n", "1"}})};
}

void MuteKeeper::mute(const std::string& hub, const std::string& server, MuteFor choice) {
    if (needs_.hubs.at(hub) == nullptr) {
        return; // forgotten meanwhile
    }
    list_.add({hub, server, MuteList::endOf(choice, needs_.clock.now())});
    schedule();
    needs_.redraw();
}

void MuteKeeper::unmute(const std::string& hub, const std::string& server) {
    if (list_.remove(hub, server) != MuteList::Outcome::unchanged) {
        schedule();
        needs_.redraw();
    }
}

void MuteKeeper::read(const std::string& hub, const Fleet& fleet) {
    list_.settle(hub, fleet, needs_.clock.now());
    end();
}

void MuteKeeper::reload() {
    list_.reload();
    schedule();
}

void MuteKeeper::forgetHub(const std::string& hub) {
    list_.removeHub(hub);
    schedule();
}

void MuteKeeper::end() {
    // A mute of a hub no longer paired just goes; one of a hub not read yet waits.
    const auto& hubs = needs_.hubs;
    const auto ended = list_.takeEnded(needs_.clock.now(), [&hubs](const Mute& mute) {
        const auto* hub = hubs.at(mute.hub);
        return hub == nullptr || hub->watch().fleet() != nullptr;
    });
    for (const auto& mute : ended) {
        auto* hub = hubs.at(mute.hub);
        const Fleet* fleet = hub != nullptr ? hub->watch().fleet().get() : nullptr;
        if (fleet == nullptr) {
            continue;
        }
        // The lines come worst first: the server's first is its worst problem.
        const auto lines = fleet->lines();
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
    if (!ended.empty()) {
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
    const auto next = list_.nextEnd(now);
    if (!next) {
        return;
    }
    const QPointer<MuteKeeper> self(this);
    // A timer's clock stops while the computer sleeps: the read at waking ends what
    // ran out meanwhile.
    timer_ = needs_.timers.once(std::chrono::ceil<std::chrono::milliseconds>(*next - now), [self] {
        if (self) {
            self->timer_.reset();
            self->end();
            self->schedule();
        }
    });
}

} // namespace morrowlamp
