// The hub's wait and pairing answers on arbitrary bytes.
#include "core/hub/hub_client.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Borrows the fuzzer's buffer, which has no terminating null, so both decoders must stop at
    // its length.
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)morrowlamp::HubClient::decodeGeneration(body);
    const auto paired = morrowlamp::HubClient::Paired::decode(body);
    // A refusal must also yield its message without crashing.
    if (!paired) {
        (void)paired.error().message();
    }
    return 0;
}
