#pragma once

#include "core/model/fleet.h"

#include <string>

namespace morrowlamp {

// What the application would make of a snapshot, and of the step from an earlier one,
// as one JSON object: {"health", "shown", "lines", "changes"}.
namespace Inspector {
std::string report(const Fleet* previous, const Fleet& now);
} // namespace Inspector

} // namespace morrowlamp
