#include "core/model/health.h"

#include "core/model/verdict.h"

#include <cstddef>

namespace morrowlamp {

Health healthFromWorst(std::string_view worst) noexcept {
    for (std::size_t i = 1; i < verdictWords.size(); ++i) {
        if (verdictWords[i] == worst) {
            return healthOf(static_cast<Verdict>(i));
        }
    }
    return Health::ok;
}

std::optional<Health> healthFromRaw(int raw) noexcept {
    if (raw < static_cast<int>(Health::ok) || raw > static_cast<int>(Health::down)) {
        return std::nullopt;
    }
    return static_cast<Health>(raw);
}

std::string_view healthName(Health health) noexcept {
    switch (health) {
    case Health::ok:
        return "ok";
    case Health::unknown:
        return "unknown";
    case Health::warn:
        return "warn";
    case Health::bad:
        return "bad";
    case Health::down:
        return "down";
    }
    return "ok";
}

} // namespace morrowlamp
