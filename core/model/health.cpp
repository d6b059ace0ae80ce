#include "core/model/health.h"

#include "core/model/verdict.h"

namespace morrowlamp {

Health healthFromWorst(std::string_view worst) noexcept {
    return healthOf(VerdictWord::known(worst));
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
