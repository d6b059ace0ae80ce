// Changes between two fuzzed snapshots never throw; a snapshot compared with itself,
// when its server names, problem keys and action ids are unique, shows no change.
#include "core/model/change_detection.h"
#include "core/model/fleet.h"
#include "core/model/unicode_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <set>
#include <string>

namespace {

bool unique(const morrowlamp::Fleet& fleet) {
    using morrowlamp::UnicodeText;
    std::set<std::string> names;
    for (const auto& agent : fleet.agents) {
        if (!names.insert(UnicodeText::nfc(agent.name)).second) {
            return false;
        }
        std::set<std::string> keys;
        for (const auto& problem : agent.problems) {
            // What identifies a problem on its server; an absent instance counts as empty.
            const std::string key = problem.pack + "|" + problem.check + "|" +
                                    std::string(problem.instance ? problem.instance->view() : "");
            if (!keys.insert(UnicodeText::nfc(key)).second) {
                return false;
            }
        }
    }
    std::set<std::int64_t> ids;
    for (const auto& act :
         fleet.autoActions.value_or(morrowlamp::Records<morrowlamp::Fleet::AutoAct>{})) {
        if (!ids.insert(act.id).second) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string first = input.ConsumeRandomLengthString(size);
    const std::string second = input.ConsumeRemainingBytesAsString();
    const auto from = morrowlamp::Fleet::decode(std::string_view(first));
    const auto to = morrowlamp::Fleet::decode(std::string_view(second));
    if (to) {
        (void)morrowlamp::changes(nullptr, *to);
        if (from) {
            (void)morrowlamp::changes(&*from, *to);
        }
        if (unique(*to) && !morrowlamp::changes(&*to, *to).empty()) {
            std::abort();
        }
    }
    return 0;
}
