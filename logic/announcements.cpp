#include "logic/announcements.h"

#include "core/model/unicode_text.h"

#include <string>

namespace morrowlamp {

Notification summaryOf(std::size_t changes, const L10n& text) {
    return {text.t("{n} changes on the fleet", {{"n", std::to_string(changes)}}),
            text.t("Open the panel icon to see them."),
            false,
            {}};
}

std::vector<Notification> announcements(const std::vector<Change>& changes,
                                        const std::function<bool(const NotificationKind&)>& wanted,
                                        const L10n& text, std::size_t from) {
    std::vector<const Change*> kept;
    for (const auto& change : changes) {
        if (wanted(NotificationKind::of(change))) {
            kept.push_back(&change);
        }
    }
    std::vector<Notification> out;
    if (kept.size() >= from) {
        out.push_back(summaryOf(kept.size(), text));
        return out;
    }
    for (const Change* change : kept) {
        const auto& announcement = NotificationKind::announcementOf(*change);
        // The hub's texts on a line each, nothing hidden, cut: a server's name cannot
        // add a line that reads as another notification's, or another hub's.
        const auto shown = [](std::string_view hubText) {
            return UnicodeText::shown(hubText, UnicodeText::shownLength);
        };
        std::string body;
        if (change->kind == Change::Kind::automatic && !change->action.empty()) {
            body = shown(change->action) + "\n";
        }
        body += shown(change->text);
        out.push_back({text.t(announcement.title, {{"server", shown(change->server)}}),
                       std::move(body),
                       announcement.sound,
                       {{"server", change->server}}});
    }
    return out;
}

} // namespace morrowlamp
