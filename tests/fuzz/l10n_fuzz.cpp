// Every text of the table, in each language, with arbitrary values (which may look
// like placeholders themselves).
#include "core/text/l10n.h"

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

// Picks a key, up to four name and value pairs and one of three languages from the input, then
// formats that text; nothing is asserted, so only a crash or sanitizer report fails a run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using morrowlamp::L10n;
    static const L10n languages[] = {L10n::init("en", {}), L10n::init("pl", {}),
                                     L10n::init("it", {})};
    FuzzedDataProvider input(data, size);
    const auto& keys = L10n::keys();
    // The index range needs a non-empty key list, or size() - 1 wraps.
    const std::string key =
        input.ConsumeBool() ? keys[input.ConsumeIntegralInRange<std::size_t>(0, keys.size() - 1)]
                            : input.ConsumeRandomLengthString(64);
    L10n::Values values;
    const auto count = input.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < count; ++i) {
        std::string name = input.ConsumeRandomLengthString(16);
        // The name is read in its own statement because argument evaluation order is unspecified,
        // and one input must split the same way everywhere.
        values.emplace_back(std::move(name), input.ConsumeRandomLengthString(128));
    }
    const auto& l10n = languages[input.ConsumeIntegralInRange<int>(0, 2)];
    (void)l10n.t(key, values);
    (void)l10n.termsURL();
    return 0;
}
