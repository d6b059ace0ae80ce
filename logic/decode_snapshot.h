#pragma once

#include "core/model/change_list.h"
#include "core/model/fleet.h"
#include "services/background.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morrowlamp {

// What the decoding of a snapshot found changed since `from`.
struct DetectedChanges {
    std::shared_ptr<const Fleet> from;
    std::vector<ChangeList::Place> found;
};

// Decodes a snapshot's body and compares it with `from`: a large one on `pool`, off the
// event loop's thread, as that is many changes, too long for the loop; a small one here
// at once, keeping its memory in this thread's arena rather than spreading it over the
// pool's. `done` hears both on the event loop's thread.
void decodeSnapshot(
    Background& pool, std::string body, std::shared_ptr<const Fleet> from,
    std::function<void(Expected<Fleet, DecodeError> fleet, DetectedChanges changes)> done);

} // namespace morrowlamp
