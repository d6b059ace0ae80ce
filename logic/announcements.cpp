#include "logic/announcements.h"

#include "core/model/unicode_text.h"
#include "logic/flapping.h"
#include "logic/notification_target.h"

#include <string>

namespace morrowlamp {

std::string titleOf(const Change& change, const L10n& text) {
    return text.t(NotificationKind::announcementOf(change).title,
                  {{"server", UnicodeText::shown(change.server)}});
}

Notification summaryOf(std::size_t changes, const L10n& text) {
    return {text.t("{n} changes on the fleet", {{"n", std::to_string(changes)}}),
            text.t("Open the panel icon to see them."),
            false,
            {}};
}

Notification flappingOf(const Change& change, std::size_t changes, const L10n& text) {
    static_assert(Flapping::window == std::chrono::minutes(10), "the title names the window");
    return {text.t("{server} keeps changing: {n} changes in 10 minutes",
                   {{"server", UnicodeText::shown(change.server)}, {"n", std::to_string(changes)}}),
            titleOf(change, text), false,
            NotificationTarget{std::nullopt, change.server}.payload()};
}

namespace {

// Whether the change at `i` counts: of a kind wanted, of a server not muted. Read from
// its place: a batch may hold a change of every server of a large fleet.
bool counts(const ChangeList& changes, std::size_t i, const WantedKind& wanted,
            const IsMuted& muted) {
    return wanted(NotificationKind::of(changes.kind(i), changes.state(i))) &&
           !(muted && muted(changes.server(i)));
}

} // namespace

std::size_t counted(const ChangeList& changes, const WantedKind& wanted, const IsMuted& muted) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        out += counts(changes, i, wanted, muted) ? 1 : 0;
    }
    return out;
}

std::vector<Notification> announcements(const ChangeList& changes, const WantedKind& wanted,
                                        const L10n& text, std::size_t from, const IsMuted& muted) {
    // Only as many are made as can be told one by one.
    std::vector<Change> kept;
    std::size_t count = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (counts(changes, i, wanted, muted) && ++count < from) {
            kept.push_back(changes[i]);
        }
    }
    std::vector<Notification> out;
    if (count >= from) {
        out.push_back(summaryOf(count, text));
        return out;
    }
    for (const auto& change : kept) {
        // The hub's texts on a line each, nothing hidden, cut: a server's name cannot
        // add a line that reads as another notification's, or another hub's.
        std::string body;
        if (change.kind == Change::Kind::automatic && !change.action.empty()) {
            body = UnicodeText::shown(change.action) + "\n";
        }
        body += UnicodeText::shown(change.text);
        out.emplace_back(titleOf(change, text), std::move(body),
                         NotificationKind::announcementOf(change).sound,
                         NotificationTarget{std::nullopt, change.server}.payload());
    }
    return out;
}

} // namespace morrowlamp
