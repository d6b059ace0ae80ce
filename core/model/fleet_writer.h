#pragma once

#include "core/model/fleet.h"

#include <string>

namespace morrowlamp {

// A snapshot as the hub sends it: every member the reader reads, and only those. For
// the development hub, the benchmarks and the snapshots made by hand.
namespace FleetWriter {
std::string toJson(const Fleet& fleet);
std::string toJson(const Fleet::Draft& draft);
} // namespace FleetWriter

} // namespace morrowlamp
