#pragma once

#include <string>
#include <utility>
#include <vector>

namespace morrowlamp {

// One request to the hub or the product site, exactly as it goes on the wire.
struct HubRequest {
    std::string url;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers; // in the order they are sent
    std::string body;
    int timeoutSeconds = 20;
    bool bypassCache = true; // never answered from a local cache

    bool operator==(const HubRequest&) const = default;
};

} // namespace morrowlamp
