#include "core/hub/certificate_pin.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

// RFC 4648's examples, both ways.
TEST(Base64, ReadsAndWritesTheStandardExamples) {
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {std::string("\0\xff\xfe", 3), "AP/+"}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(CertificatePin::base64(bytes), text);
        EXPECT_EQ(CertificatePin::fromBase64(text), bytes) << text;
    }
}

TEST(Base64, RefusesAnythingButOneStrictReading) {
    for (const std::string text :
         {"Zg=", "Zg", "Z===", "Zh==", "Zm9=", "Zg==Zg==", "Zm-v", "Zm9v\n", "Zm 9v", "=Zm9"}) {
        EXPECT_FALSE(CertificatePin::fromBase64(text)) << text;
    }
}

const std::string der = std::string("\x30\x82\x01\x0a", 4) + std::string(200, '\x5a') + "end";

TEST(CertificatePin, IsWrittenAsPemUnderTheHubsAddressAndReadBack) {
    const CertificatePin pin{"https://box.lan:8490", der};
    const std::string text = pin.text();
    EXPECT_EQ(text.rfind("hub: https://box.lan:8490\n-----BEGIN CERTIFICATE-----\n", 0), 0U);
    EXPECT_TRUE(text.ends_with("\n-----END CERTIFICATE-----\n"));
    std::size_t longest = 0;
    for (std::size_t at = 0, next = 0; at < text.size(); at = next + 1) {
        next = text.find('\n', at);
        longest = std::max(longest, next - at);
    }
    EXPECT_EQ(longest, 64U); // PEM's lines
    EXPECT_EQ(CertificatePin::read(text), pin);
}

TEST(CertificatePin, ReadsNothingButAWholePin) {
    const std::string good = CertificatePin{"https://box.lan", der}.text();
    const auto without = [&good](std::string_view part) {
        std::string text = good;
        text.erase(text.find(part), part.size());
        return text;
    };
    const std::size_t body = good.find("-----\n") + 6;
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"no hub line", without("hub: https://box.lan\n")},
        {"a hub line without an address", without("https://box.lan")},
        {"no begin line", without("-----BEGIN CERTIFICATE-----\n")},
        {"no end line", without("-----END CERTIFICATE-----\n")},
        {"a second certificate", good + good.substr(good.find("-----BEGIN"))},
        {"a control character in the address",
         std::string(good).replace(good.find("box.lan"), 7, "box.lan\r\r")},
        {"a foreign byte in the body", std::string(good).replace(body, 1, "*")},
        {"an empty body",
         "hub: https://box.lan\n-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n"},
        {"a key in place of a certificate",
         "hub: https://box.lan\n-----BEGIN PRIVATE KEY-----\nZm9v\n-----END PRIVATE KEY-----\n"},
    };
    for (const auto& [label, text] : cases) {
        EXPECT_FALSE(CertificatePin::read(text)) << label;
    }
    // Line ends written by another editor, and a blank line at the end, still read.
    std::string crlf;
    for (const char c : good) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(CertificatePin::read(crlf + "\n"), (CertificatePin{"https://box.lan", der}));
}

TEST(CertificatePin, FingerprintsReadAsOpenSslPrintsThem) {
    EXPECT_EQ(CertificatePin::fingerprintText(std::string("\x00\x0f\xa5\xff", 4)), "00:0F:A5:FF");
    EXPECT_EQ(CertificatePin::fingerprintText(""), "");
}

} // namespace
} // namespace morrowlamp
