#pragma once

#include "core/model/action_state.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace morrowlamp {

// One difference between two snapshots, in the terms the user is told of.
struct Change {
    enum class Kind { down, back, bad, warn, resolved, automatic };

    Kind kind;
    std::string server;
    std::string text;
    ActionStateWord state; // for automatic actions: their state
    std::string action;    // for automatic actions: their name, or empty

    Change(Kind what, std::string serverName, std::string detail, ActionStateWord actionState = {},
           std::string actionName = {})
        : kind(what), server(std::move(serverName)), text(std::move(detail)),
          state(std::move(actionState)), action(std::move(actionName)) {}

    friend bool operator==(const Change& a, const Change& b);

    // "down", "back", "bad", "warn", "resolved", "auto".
    static std::string_view raw(Kind kind) noexcept;
};

static_assert(std::is_nothrow_move_constructible_v<Change>);

} // namespace morrowlamp
