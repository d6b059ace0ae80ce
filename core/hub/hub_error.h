#pragma once

#include "core/hub/peer_certificate.h"

#include <optional>
#include <string>

namespace morrowlamp {

// Every way a hub call can fail short of decoding its answer, with the text the
// user is shown for it.
class HubError {
public:
    enum class Kind { unauthorized, refused, unreachable, untrusted, notHTTPS };

    // The hub answered 401; `text` is its answer body, trimmed.
    static HubError unauthorized(std::string text) {
        return {Kind::unauthorized, 0, std::move(text)};
    }
    // Any other status outside 200 to 299 (0 for an answer that is not HTTP), with the
    // Retry-After it came with, in seconds.
    static HubError refused(int status, std::string text,
                            std::optional<int> retryAfter = std::nullopt) {
        HubError error{Kind::refused, status, std::move(text)};
        error.retryAfter_ = retryAfter;
        return error;
    }
    // No answer: the transport's own description of why.
    static HubError unreachable(std::string text) {
        return {Kind::unreachable, 0, std::move(text)};
    }
    // The hub's certificate could not be verified (nor matched its pin): nothing was
    // sent. `text` is the transport's description.
    static HubError untrusted(std::string text, PeerCertificate certificate) {
        HubError error{Kind::untrusted, 0, std::move(text)};
        error.certificate_ = std::move(certificate);
        return error;
    }
    // The client's address is not https; nothing was sent.
    static HubError notHTTPS() { return {Kind::notHTTPS, 0, {}}; }

    Kind kind() const noexcept { return kind_; }
    int status() const noexcept { return status_; }
    const std::string& text() const noexcept { return text_; }
    // The hub is there but too busy to answer: 503 Service Unavailable, or 429 Too
    // Many Requests.
    bool busy() const noexcept {
        return kind_ == Kind::refused && (status_ == 503 || status_ == 429);
    }
    // How long a refusal asked to be left alone, in seconds, when it said.
    const std::optional<int>& retryAfter() const noexcept { return retryAfter_; }
    // What the hub presented, for Kind::untrusted.
    const std::optional<PeerCertificate>& certificate() const noexcept { return certificate_; }

    std::string message() const { return kind_ == Kind::notHTTPS ? "https://" : text_; }

    bool operator==(const HubError&) const = default;

private:
    HubError(Kind kind, int status, std::string text)
        : kind_(kind), status_(status), text_(std::move(text)) {}

    Kind kind_;
    int status_;
    std::string text_;
    std::optional<PeerCertificate> certificate_;
    std::optional<int> retryAfter_;
};

} // namespace morrowlamp
