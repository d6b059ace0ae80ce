// A server's page on the hub, for any name the hub may send: always the hub's own
// origin, with exactly one path segment below "agents" (no name: the hub itself).
#include "core/hub/hub_client.h"
#include "core/hub/uri_reference.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

// Builds the page address for an arbitrary server name on one of four hub bases and aborts if the
// result could lead elsewhere. An empty name must give the base itself. Any other name must pass a
// check of the prefix, then of the single segment, then a parse that compares origins.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const bases[] = {"https://hub.lan:8490", "https://hub.lan/watch",
                                        "http://10.0.0.5:8490", "https://[::1]:8490/a/b"};
    FuzzedDataProvider input(data, size);
    const std::string base = bases[input.ConsumeIntegralInRange<int>(0, 3)];
    const std::string server = input.ConsumeRemainingBytesAsString();
    const morrowlamp::HubClient client(base, std::nullopt, nullptr);
    const std::string page = client.page(server);
    if (server.empty()) {
        if (page != base) {
            std::abort();
        }
        return 0;
    }

    const std::string prefix = base + "/agents/";
    // With the first base the prefix is 28 characters, so a page needs 30: one for the segment,
    // one for the closing slash. This also keeps the subtraction below from wrapping.
    if (page.compare(0, prefix.size(), prefix) != 0 || page.size() < prefix.size() + 2 ||
        page.back() != '/') {
        std::abort();
    }
    const std::string segment = page.substr(prefix.size(), page.size() - prefix.size() - 1);
    // A raw separator or dot segment would change the path once resolved; an escaped slash, %2F,
    // passes.
    if (segment.find_first_of("/?#\\") != std::string::npos || segment == "." || segment == "..") {
        std::abort();
    }
    const auto parsed = morrowlamp::UriReference::parse(page);
    const auto origin = morrowlamp::UriReference::parse(base);
    if (!parsed || !origin || parsed->host() != origin->host() ||
        parsed->port() != origin->port() || parsed->scheme() != origin->scheme()) {
        std::abort();
    }
    return 0;
}
