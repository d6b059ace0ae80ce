#pragma once

#include <chrono>
#include <string>

namespace morrowlamp {

// The certificate a server presented when this computer could not verify it, as the
// user is shown it before choosing to trust it.
struct PeerCertificate {
    std::string der;      // the certificate itself, the bytes a pin is compared with
    std::string sha256;   // its SHA-256 digest, 32 bytes
    std::string issuedTo; // the subject's common name, or its whole name without one
    std::chrono::system_clock::time_point validFrom{};
    std::chrono::system_clock::time_point validUntil{};
    // A certificate was pinned for this origin, and this one is another.
    bool replacesPinned = false;

    bool operator==(const PeerCertificate&) const = default;
};

} // namespace morrowlamp
