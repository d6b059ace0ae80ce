#pragma once

#include "core/hub/hub_request.h"
#include "core/hub/peer_certificate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace morrowlamp {

// What came back from the other end.
struct TransportResponse {
    int status = 0; // 0 when the answer was not HTTP
    std::string body;
    // How long the other end asked to be left alone (its Retry-After, in seconds from
    // now), when it said.
    std::optional<int> retryAfter = std::nullopt;
};

// No answer at all, in the transport's own words ("Connection refused", …).
struct TransportFailure {
    std::string description;
    // Set when the server's certificate could not be verified: nothing was sent.
    std::optional<PeerCertificate> untrusted = std::nullopt;
};

using TransportResult = std::variant<TransportResponse, TransportFailure>;

// A request under way; cancelling it makes it complete promptly as a failure.
class TransportCall {
public:
    virtual ~TransportCall() = default;
    virtual void cancel() = 0;
};

// Performs requests for the core. The platform implements it over its HTTPS client,
// and tests over anything they like.
class Transport {
public:
    using Done = std::function<void(TransportResult)>;

    virtual ~Transport() = default;

    // Starts the request; `done` is called exactly once, later, on the thread that
    // started it.
    virtual std::shared_ptr<TransportCall> perform(const HubRequest& request, Done done) = 0;
};

} // namespace morrowlamp
