// Version comparison on arbitrary strings: a strict order, never a crash.
#include "core/updates/updates.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

// Splits the input into two version strings and aborts if isNewer breaks a strict order; parts
// only has to return.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string a = input.ConsumeRandomLengthString(64);
    const std::string b = input.ConsumeRemainingBytesAsString();
    using morrowlamp::Updates;
    (void)Updates::parts(a);
    if (Updates::isNewer(a, a)) {
        std::abort();
    }
    // Both directions may be false, as for equal strings, but never both true.
    if (Updates::isNewer(a, b) && Updates::isNewer(b, a)) {
        std::abort();
    }
    return 0;
}
