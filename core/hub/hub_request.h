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
    // The longest the connection may stand still (nothing sent, nothing received)
    // before the request fails; 0: only the timeout counts (a long poll is silent by
    // design).
    int stallSeconds = 0;
    bool bypassCache = true; // never answered from a local cache
    // A certificate (DER) the user trusted for this request's origin: a server there
    // presenting exactly it is accepted whatever its chain or name. Empty for none.
    std::string pinnedCertificate;

    bool operator==(const HubRequest&) const = default;
};

} // namespace morrowlamp
