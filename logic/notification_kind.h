#pragma once

#include "core/model/action_state.h"
#include "core/model/change.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace morrowlamp {

// One kind of notification the user turns on or off under "Notify me of": the setting
// that keeps the choice, its row in the menu, whether it is on before the user chose,
// and the changes it covers, each with its title and whether it sounds. A new kind of
// notification is one row of `all()` (and its texts in core/text/text_table.cpp): the
// settings store learns its key from the row.
struct NotificationKind {
    struct Announcement {
        Change::Kind change;
        // For the hub's own actions, the state the title is for; none: any other state.
        std::optional<ActionState> state;
        const char* title; // a key of the text table, with {server}
        bool sound;
    };

    std::string_view settingKey; // its name in the settings file: never renamed
    const char* menuRow;         // a key of the text table
    bool byDefault;
    std::vector<Announcement> announcements;

    // Every kind, in the menu's order.
    static std::span<const NotificationKind> all();
    // The kind that covers a change: each change has exactly one.
    static const NotificationKind& of(const Change& change);
    static const NotificationKind& of(Change::Kind change, const ActionStateWord& state);
    // The change's title and sound.
    static const Announcement& announcementOf(const Change& change);
};

} // namespace morrowlamp
