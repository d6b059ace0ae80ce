/*
 * Converts a pinned certificate to its text file and back. Writing puts out the hub line and then
 * the certificate bytes as base64 between the PEM markers; reading walks the same layout line by
 * line with one moving offset and gives up at the first departure from it. The reader is a little
 * wider than the writer: it takes CRLF ends, body lines of another length and blank lines at the
 * end. The certificate bytes themselves are not parsed, only their base64 form is checked.
 */
#include "core/hub/certificate_pin.h"

#include <array>

namespace morrowlamp {

namespace {

// A character's position is its six-bit value, from A = 0 to / = 63. Encoding indexes this text
// and decoding searches it, so the order must stay.
constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view hubPrefix = "hub: ";
constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view end = "-----END CERTIFICATE-----";
// Used for writing only; `read` joins body lines of whatever length.
constexpr std::size_t lineLength = 64;

// The next line of `text` from `at` without its end, moving `at` past it.
std::optional<std::string_view> nextLine(std::string_view text, std::size_t& at) {
    // A final line break opens no further line: "a\n" gives "a" and then nothing.
    if (at >= text.size()) {
        return std::nullopt;
    }
    const std::size_t stop = text.find('\n', at);
    const std::size_t until = stop == std::string_view::npos ? text.size() : stop;
    std::string_view line = text.substr(at, until - at);
    at = stop == std::string_view::npos ? text.size() : stop + 1;
    // Just one carriage return is dropped, so a CRLF file reads the same and a second one stays in
    // the line.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

} // namespace

std::string CertificatePin::base64(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups of three: 4 bytes make 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as a sum because `bytes.size() - 2` would wrap round for fewer than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter where char is signed: a byte from 0x80 up would otherwise spread its
        // sign over the higher bits. "Man" is 0x4D616E, which splits into 19, 22, 5, 46 and gives
        // "TWFu".
        const unsigned value = static_cast<unsigned char>(bytes[i]) << 16 |
                               static_cast<unsigned char>(bytes[i + 1]) << 8 |
                               static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[value >> 18 & 63];
        out += alphabet[value >> 12 & 63];
        out += alphabet[value >> 6 & 63];
        out += alphabet[value & 63];
    }
    // One byte left fills two characters, so "M" gives "TQ=="; two bytes left fill three, so "Ma"
    // gives "TWE=".
    if (i + 1 == bytes.size()) {
        const unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        out += alphabet[value >> 18 & 63];
        out += alphabet[value >> 12 & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned value = static_cast<unsigned char>(bytes[i]) << 16 |
                               static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[value >> 18 & 63];
        out += alphabet[value >> 12 & 63];
        out += alphabet[value >> 6 & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> CertificatePin::fromBase64(std::string_view text) {
    // Empty text passes and decodes to an empty string; `read` refuses that case itself.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padded places stay zero, which the check of the dropped bits relies on.
        std::array<unsigned, 4> sextets{};
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the last two places of the last group. Elsewhere "=" goes on
            // to the search, is not found and is refused.
            if (c == '=' && last && k >= 2) {
                ++padding;
                continue;
            }
            const std::size_t found = alphabet.find(c);
            if (found == std::string_view::npos || padding > 0) {
                return std::nullopt; // a foreign byte, or a sextet after padding
            }
            sextets[k] = static_cast<unsigned>(found);
        }
        // "TWE=" leaves the low byte zero and is taken; "TWF=" leaves 0x40 there and is refused,
        // though both would give "Ma".
        const unsigned value = sextets[0] << 18 | sextets[1] << 12 | sextets[2] << 6 | sextets[3];
        // Bits the padding drops must be zero: each text then has one reading.
        if ((padding == 1 && (value & 0xFF) != 0) || (padding == 2 && (value & 0xFFFF) != 0)) {
            return std::nullopt;
        }
        out += static_cast<char>(value >> 16 & 0xFF);
        if (padding < 2) {
            out += static_cast<char>(value >> 8 & 0xFF);
        }
        if (padding < 1) {
            out += static_cast<char>(value & 0xFF);
        }
    }
    return out;
}

std::string CertificatePin::text() const {
    std::string out;
    out.append(hubPrefix).append(hub).append("\n").append(begin).append("\n");
    const std::string encoded = base64(der);
    // `append` stops at the end of the text, so the last line may be shorter: 100 bytes make 136
    // characters, in lines of 64, 64 and 8.
    for (std::size_t at = 0; at < encoded.size(); at += lineLength) {
        out.append(encoded, at, lineLength).append("\n");
    }
    out.append(end).append("\n");
    return out;
}

std::optional<CertificatePin> CertificatePin::read(std::string_view text) {
    std::size_t at = 0;
    const auto first = nextLine(text, at);
    // `substr` shortens itself for a line smaller than the prefix, so such a line just compares
    // unequal. The size test refuses an empty address.
    if (!first || first->substr(0, hubPrefix.size()) != hubPrefix ||
        first->size() == hubPrefix.size()) {
        return std::nullopt;
    }
    CertificatePin pin;
    pin.hub = std::string(first->substr(hubPrefix.size()));
    // An address is printable: a control character (a stray carriage return, say) is
    // not part of one, and would not survive being written back.
    for (const char c : pin.hub) {
        // Without the cast, UTF-8 bytes would be negative where char is signed and count as
        // control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return std::nullopt;
        }
    }
    // A missing line compares unequal too, so a file cut off here is refused.
    if (nextLine(text, at) != begin) {
        return std::nullopt;
    }
    std::string encoded;
    for (;;) {
        const auto line = nextLine(text, at);
        if (!line) {
            return std::nullopt; // no end line
        }
        if (*line == end) {
            break;
        }
        // Joined without checks: blank lines vanish, and a space or other foreign byte is left for
        // `fromBase64` to refuse.
        encoded.append(*line);
    }
    for (auto rest = nextLine(text, at); rest; rest = nextLine(text, at)) {
        if (!rest->empty()) {
            return std::nullopt; // a second certificate, or anything else
        }
    }
    auto der = fromBase64(encoded);
    // Markers with nothing between them decode to an empty string, which is no certificate.
    if (!der || der->empty()) {
        return std::nullopt;
    }
    pin.der = std::move(*der);
    return pin;
}

std::string CertificatePin::fingerprintText(std::string_view digest) {
    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string out;
    for (const char byte : digest) {
        // A colon goes before each byte but the first, so 32 bytes give 95 characters.
        if (!out.empty()) {
            out += ':';
        }
        out += hex[static_cast<unsigned char>(byte) >> 4];
        out += hex[static_cast<unsigned char>(byte) & 15];
    }
    return out;
}

} // namespace morrowlamp
