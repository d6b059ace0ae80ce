// The single-pass decoder, built for each kernel this machine runs, against the tree
// decoder on arbitrary bytes: whatever a kernel vouches for, the tree decoder reads to
// the same Fleet; and Fleet::decode answers as the tree decoder does, a refusal word
// for word.
#include "core/model/decoder_kernel.h"
#include "core/model/fleet.h"
#include "core/model/fleet_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <simdjson.h>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morrowlamp;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto tree = FleetReader::tree(bytes, false);
    std::string padded;
    padded.reserve(size + simdjson::SIMDJSON_PADDING);
    padded.assign(bytes);
    for (const auto& kernel : DecoderKernel::available()) {
        for (const bool withPadding : {false, true}) {
            Fleet fleet;
            const bool vouched = withPadding ? kernel.decode(padded, true, fleet)
                                             : kernel.decode(bytes, false, fleet);
            if (vouched && (!tree || !(fleet == *tree))) {
                std::abort();
            }
        }
    }
    const auto dispatched = Fleet::decode(bytes);
    if (bool(dispatched) != bool(tree)) {
        std::abort();
    }
    if (tree ? !(*dispatched == *tree) : dispatched.error().message() != tree.error().message()) {
        std::abort();
    }
    return 0;
}
