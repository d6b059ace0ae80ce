#include "logic/announcements.h"

#include "core/model/unicode_text.h"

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

std::vector<Notification> announcements(const std::vector<Change>& changes,
                                        const std::function<bool(const NotificationKind&)>& wanted,
                                        const L10n& text, std::size_t from,
                                        const std::function<bool(const Change&)>& muted) {
    // A batch may hold a change of every server of a large fleet: only as many are
    // kept as can be told one by one.
    std::vector<const Change*> kept;
    std::size_t count = 0;
    for (const auto& change : changes) {
        if (wanted(NotificationKind::of(change)) && !(muted && muted(change)) && ++count < from) {
            kept.push_back(&change);
        }
    }
    std::vector<Notification> out;
    if (count >= from) {
        out.push_back(summaryOf(count, text));
        return out;
    }
    for (const Change* change : kept) {
        // The hub's texts on a line each, nothing hidden, cut: a server's name cannot
        // add a line that reads as another notification's, or another hub's.
        std::string body;
        if (change->kind == Change::Kind::automatic && !change->action.empty()) {
            body = UnicodeText::shown(change->action) + "\n";
        }
        body += UnicodeText::shown(change->text);
        out.push_back({titleOf(*change, text),
                       std::move(body),
                       NotificationKind::announcementOf(*change).sound,
                       {{"server", change->server}}});
    }
    return out;
}

} // namespace morrowlamp
