#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morrowlamp {

// A certificate the user trusted for one hub, kept as a small text file: the hub's
// base address on the first line, then the certificate in PEM, so that
// `openssl x509 -in FILE -noout -fingerprint -sha256` reads it as it stands.
//
//   hub: https://hub.lan:8490
//   -----BEGIN CERTIFICATE-----
//   MIIB…
//   -----END CERTIFICATE-----
struct CertificatePin {
    std::string hub; // the base address it was trusted for
    std::string der;

    // The file's text.
    std::string text() const;
    // A file's text; none for anything that is not one pin written as above.
    static std::optional<CertificatePin> read(std::string_view text);

    // A SHA-256 digest as OpenSSL prints it: upper-case hexadecimal pairs between colons.
    static std::string fingerprintText(std::string_view digest);

    static std::string base64(std::string_view bytes);
    // Strict: the standard alphabet, padded; none for anything else.
    static std::optional<std::string> fromBase64(std::string_view text);

    bool operator==(const CertificatePin&) const = default;
};

} // namespace morrowlamp
