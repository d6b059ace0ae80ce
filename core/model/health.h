#pragma once

#include <optional>
#include <string_view>

namespace morrowlamp {

// The verdict scale, ordered by raw value: ok < unknown < warn < bad < down.
enum class Health : int { ok = 0, unknown = 1, warn = 2, bad = 3, down = 4 };

// Exact, case-sensitive: "bad", "warn", "down" and "unknown" name their case;
// every other word, the empty one included, reads as ok.
Health healthFromWorst(std::string_view worst) noexcept;

// Raw values 0 to 4 name a case; any other gives nothing.
std::optional<Health> healthFromRaw(int raw) noexcept;

// "ok", "unknown", "warn", "bad", "down".
std::string_view healthName(Health health) noexcept;

} // namespace morrowlamp
