// The update manifest on arbitrary bytes, and its notes in each language.
#include "core/updates/latest.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto latest = morrowlamp::Latest::decode(body);
    if (latest) {
        for (const char* lang : {"en", "pl", "it", ""}) {
            (void)latest->notesFor(lang);
        }
    }
    return 0;
}
