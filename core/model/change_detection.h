#pragma once

#include "core/model/change.h"
#include "core/model/change_list.h"
#include "core/model/fleet.h"

#include <vector>

namespace morrowlamp {

// What happened between two snapshots: for each shown server known to both, its going
// down, its coming back, or its new, renewed and resolved problems, in the order of
// the new snapshot; then the hub's finished actions not seen before, last one first.
// With no previous snapshot nothing is reported. Linear in the size of both.
std::vector<ChangeList::Place> changePlaces(const Fleet* from, const Fleet& to);
// The same, each change made with its texts.
std::vector<Change> changes(const Fleet* from, const Fleet& to);

} // namespace morrowlamp
