#pragma once

#include <string_view>

namespace morrowlamp {

// The verdict scale, ordered by raw value: ok < unknown < warn < bad < down.
enum class Health : int { ok = 0, unknown = 1, warn = 2, bad = 3, down = 4 };

// "ok", "unknown", "warn", "bad", "down".
std::string_view healthName(Health health) noexcept;

} // namespace morrowlamp
