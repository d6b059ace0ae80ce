// The fleet snapshot decoder on arbitrary bytes: it accepts or refuses, never more.
#include "core/model/fleet.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto fleet = morrowlamp::Fleet::decode(bytes);
    if (fleet) {
        // What the application does with every snapshot it keeps.
        (void)fleet->health();
        (void)fleet->lines();
        (void)fleet->shown();
    } else {
        (void)fleet.error().message();
    }
    return 0;
}
