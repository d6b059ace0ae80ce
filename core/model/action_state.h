#pragma once

#include "core/model/hub_word.h"

#include <array>
#include <span>
#include <string_view>

namespace morrowlamp {

// Where an action the hub took on its own stands.
enum class ActionState { other, running, done, failed, off };

inline constexpr std::array<std::string_view, 5> actionStateWords{"", "running", "done", "failed",
                                                                  "off"};
constexpr std::span<const std::string_view> hubWords(ActionState) noexcept {
    return actionStateWords;
}

using ActionStateWord = HubWord<ActionState>;

} // namespace morrowlamp
