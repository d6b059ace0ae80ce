// The fleet snapshot decoder on arbitrary bytes: it accepts or refuses, never more; and
// what it accepts, the writer sends again as the same snapshot.
#include "core/model/fleet.h"
#include "core/model/fleet_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto fleet = morrowlamp::Fleet::decode(bytes);
    if (fleet) {
        // What the application does with every snapshot it keeps.
        (void)fleet->health();
        (void)fleet->lines();
        (void)fleet->shown();
        const auto again = morrowlamp::Fleet::decode(morrowlamp::FleetWriter::toJson(*fleet));
        if (!again || !(*again == *fleet)) {
            std::abort();
        }
    } else {
        (void)fleet.error().message();
    }
    return 0;
}
