#pragma once

#include "core/model/decode_error.h"
#include "core/model/expected.h"
#include "core/model/fleet.h"

#include <cstddef>
#include <string_view>

namespace morrowlamp {

class SnapshotArena;

// The two ways a snapshot becomes a Fleet. The tree decoder reads simdjson's tree of the
// whole document and words every refusal; the single pass (see DecoderKernel) reads the
// document once, straight into the arena, and hands anything it cannot vouch for to the
// tree decoder, so that both always agree.
class FleetReader {
public:
    // The tree decoder alone. `padded` says that SIMDJSON_PADDING readable bytes follow
    // the text.
    static Expected<Fleet, DecodeError> tree(std::string_view bytes, bool padded);
    // The single pass of the kernel chosen for this CPU, if any, else the tree decoder.
    static Expected<Fleet, DecodeError> decode(std::string_view bytes, bool padded);

    // Gives `fleet` an empty arena for a snapshot of `size` bytes, for a decoder to fill.
    static SnapshotArena& startArena(Fleet& fleet, std::size_t size);
};

} // namespace morrowlamp
