#pragma once

#include <filesystem>
#include <string>

namespace morrowlamp::devhub {

// The development hub's own certificate authority and its certificate for localhost
// and 127.0.0.1, made on first start in the state folder and reused after; or, self-
// signed, a certificate no authority vouches for, as many hubs on home networks have.
class Certificates {
public:
    // Throws std::runtime_error when they can be neither read nor made.
    // The hub's certificate names `hostName` alone when one is given (for tests of a
    // certificate made out to another name), else localhost and the loopback addresses.
    explicit Certificates(const std::filesystem::path& folder, const std::string& hostName = {},
                          bool selfSigned = false);

    // Empty for a self-signed certificate.
    const std::filesystem::path& authority() const noexcept { return authority_; }
    const std::filesystem::path& certificate() const noexcept { return certificate_; }
    const std::filesystem::path& key() const noexcept { return key_; }
    // The hub certificate's SHA-256 fingerprint, as OpenSSL prints it.
    std::string fingerprint() const;

private:
    std::filesystem::path authority_;
    std::filesystem::path certificate_;
    std::filesystem::path key_;
};

} // namespace morrowlamp::devhub
