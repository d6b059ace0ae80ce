/*
 * Maps a change to the menu row that governs it and to the title and sound it is announced with,
 * by searching one constant table. Both lookups share find(), so a change's row and its
 * announcement come from the same match, and the references handed out point into the table
 * itself.
 */
#include "logic/notification_kind.h"

#include <cstdlib>

namespace morrowlamp {

namespace {

using Kind = Change::Kind;

// Order matters inside a row: an entry without a state takes whatever reaches it, so it stands
// last. For Kind::automatic, `done` stops at the first title, while a state other than done,
// failed or off falls through to "needs you".
const std::vector<NotificationKind> kinds{
    {"notify.down",
     "Servers that stop answering",
     true,
     {{Kind::down, std::nullopt, "{server} does not answer", true},
      {Kind::back, std::nullopt, "{server} answers again", false}}},
    {"notify.bad", "New bad problems", true, {{Kind::bad, std::nullopt, "{server}: bad", true}}},
    {"notify.warn", "New warnings", true, {{Kind::warn, std::nullopt, "{server}: warning", false}}},
    {"notify.resolved",
     "Resolved problems",
     true,
     {{Kind::resolved, std::nullopt, "{server}: resolved", false}}},
    {"notify.auto",
     "What the hub did on its own",
     true,
     {{Kind::automatic, ActionState::done, "{server}: fixed on its own", false},
      {Kind::automatic, ActionState::failed, "{server}: a fix on its own failed", true},
      {Kind::automatic, ActionState::off, "{server}: autonomy turned itself off", true},
      {Kind::automatic, std::nullopt, "{server}: needs you", true}}},
};

// The kind and announcement of a change: the first whose state matches, or the one
// for any other state.
std::pair<const NotificationKind*, const NotificationKind::Announcement*>
find(Change::Kind change, const ActionStateWord& state) {
    for (const auto& kind : kinds) {
        for (const auto& announcement : kind.announcements) {
            if (announcement.change == change &&
                (!announcement.state || state == *announcement.state)) {
                return {&kind, &announcement};
            }
        }
    }
    // Every change kind has a row with a catch-all announcement: this is not reached.
    std::abort();
}

} // namespace

std::span<const NotificationKind> NotificationKind::all() {
    // NotifyChoices works out a row's index from its address in this span, so rows must be passed
    // on by reference.
    return kinds;
}

const NotificationKind& NotificationKind::of(const Change& change) {
    return of(change.kind, change.state);
}

const NotificationKind& NotificationKind::of(Change::Kind change, const ActionStateWord& state) {
    return *find(change, state).first;
}

const NotificationKind::Announcement& NotificationKind::announcementOf(const Change& change) {
    return *find(change.kind, change.state).second;
}

} // namespace morrowlamp
