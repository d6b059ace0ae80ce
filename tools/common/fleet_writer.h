#pragma once

#include "core/model/fleet.h"

#include <string>

namespace morrowlamp {

// A snapshot as the hub sends it, for the development hub and the benchmarks.
namespace FleetWriter {
std::string toJson(const Fleet& fleet);
} // namespace FleetWriter

} // namespace morrowlamp
