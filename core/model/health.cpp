/*
 * Maps each case of the health scale to its lower-case word, returned as a view of a string
 * literal that never expires.
 */
#include "core/model/health.h"

#include "core/model/verdict.h"

namespace morrowlamp {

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
