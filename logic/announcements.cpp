#include "logic/announcements.h"

#include <string>

namespace morrowlamp {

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
        out.push_back({text.t("{n} changes on the fleet", {{"n", std::to_string(kept.size())}}),
                       text.t("Open the panel icon to see them."),
                       false,
                       {}});
        return out;
    }
    for (const Change* change : kept) {
        const auto& announcement = NotificationKind::announcementOf(*change);
        std::string body = change->text;
        if (change->kind == Change::Kind::automatic && !change->action.empty()) {
            body = change->action + "\n" + change->text;
        }
        out.push_back({text.t(announcement.title, {{"server", change->server}}),
                       std::move(body),
                       announcement.sound,
                       {{"server", change->server}}});
    }
    return out;
}

} // namespace morrowlamp
