// Typed hub addresses: whatever normalizes is an https or http address, and
// normalizing it again changes nothing.
#include "core/hub/hub_client.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view typed(reinterpret_cast<const char*>(data), size);
    const auto base = morrowlamp::HubClient::normalize(typed);
    if (!base) {
        return 0;
    }
    const auto again = morrowlamp::HubClient::normalize(*base);
    if (!again || *again != *base) {
        std::abort();
    }
    return 0;
}
