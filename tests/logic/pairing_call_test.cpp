// The pairing window's call, without the window: what goes to the hub, what is stored,
// and what the window is told.
#include "logic/pairing_call.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::FakeTransport;
using Outcome = PairRequest::Outcome;

// Each test starts a PairingCall over a fake transport, completes the recorded request by hand,
// and reads what two callbacks left in the fixture. The store callback adds to `stored` and
// answers with `storeFailure`; the outcome callback adds to `outcomes`. The fake holds a request
// until `complete` is called, so a test can look at what was sent before there is an answer. This
// constant is the answer of a hub that accepts the code.
const TransportResult granted = TransportResponse{200, R"({"token":"t","user":"ana","hub":"box"})"};

class PairingCallTest : public ::testing::Test {
protected:
    // The tests pass the result straight to `attempt`, so the PairingCall is gone before its
    // request is completed; the answer must still reach both callbacks.
    PairingCall call(std::optional<CertificatePin> trusted = std::nullopt) {
        return PairingCall(L10n::init("en", {}), transport, "Morrowlamp · desk",
                           trusted ? std::vector{*trusted} : std::vector<CertificatePin>{},
                           [this](const std::string& base, const HubClient::Paired& paired,
                                  const std::string& certificate, const PairRequest::Stored& said) {
                               // Recorded before the store answers, so a pairing the store then
                               // refuses is in `stored` as well.
                               stored.push_back({base, paired, certificate});
                               said(storeFailure);
                           });
    }

    // Tries `address` with a code; the outcomes heard land in `outcomes`.
    void attempt(const PairingCall& pairing, const std::string& address,
                 const std::optional<CertificatePin>& chosen = std::nullopt) {
        // The space before the code is deliberate: the first test expects it unchanged in the
        // request body.
        pairing(address, " abcd-efgh", chosen,
                [this](const Outcome& outcome) { outcomes.push_back(outcome); });
    }

    // Inside the fixture, `Stored` means this record; `PairRequest::Stored` is the callback
    // through which the store gives its answer.
    struct Stored {
        std::string base;
        HubClient::Paired paired;
        std::string certificate;
    };
    // Shared with the PairingCall, so the recorded calls can still be read and completed once that
    // object is destroyed.
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::vector<Stored> stored;
    std::vector<Outcome> outcomes;
    // Read when the store callback runs, not when `call()` is made. Unset means the pairing was
    // kept.
    std::optional<std::string> storeFailure;
};

TEST_F(PairingCallTest, SendsTheCodeAsTypedUnderThisComputersNameAndStoresTheAnswer) {
    attempt(call(), "box.lan:8490");
    ASSERT_EQ(transport->calls.size(), 1U);
    const auto& request = transport->calls[0]->request;
    EXPECT_EQ(request.url, "https://box.lan:8490/api/v1/apps/pair");
    EXPECT_EQ(request.body, R"({"code":" abcd-efgh","name":"Morrowlamp · desk"})");
    EXPECT_EQ(request.pinnedCertificate, "");
    EXPECT_TRUE(outcomes.empty()); // nothing until the hub answers

    transport->calls[0]->complete(granted);
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0].base, "https://box.lan:8490");
    EXPECT_EQ(stored[0].paired, (HubClient::Paired{"t", "ana", "box"}));
    EXPECT_EQ(stored[0].certificate, "");
    ASSERT_EQ(outcomes.size(), 1U);
    // Success has no mark of its own: it is an outcome with neither a failure nor an untrusted
    // certificate.
    EXPECT_FALSE(outcomes[0].failure);
    EXPECT_FALSE(outcomes[0].untrusted);
}

TEST_F(PairingCallTest, WhatWentWrongIsToldAndNothingIsStored) {
    const struct {
        const char* address;
        TransportResult answer;
        const char* told;
    } cases[] = {
        {"http://box.lan", TransportResponse{}, "The address starts with https://"},
        {"https://box.lan", TransportResponse{403, "Wrong <b>code</b>"}, "Wrong <b>code</b>"},
        {"https://box.lan", TransportResponse{403, ""}, "The hub refused the code (HTTP 403)"},
        {"https://box.lan", TransportResponse{200, R"({"token":"t"})"}, nullptr},
        // A token that could not go into a request as it is: kept nowhere.
        {"https://box.lan",
         TransportResponse{200, R"({"token":"t\r\nX-Evil: 1","user":"ana","hub":"box"})"},
         "The hub answered with a token that cannot be used."},
        {"https://box.lan", TransportResponse{200, R"({"token":"","user":"ana","hub":"box"})"},
         "The hub answered with a token that cannot be used."},
        {"https://box.lan",
         TransportResponse{200, R"({"token":"a\u0000b","user":"ana","hub":"box"})"},
         "The hub answered with a token that cannot be used."},
    };
    for (const auto& c : cases) {
        outcomes.clear();
        // The transport keeps the calls of earlier rows, so only a grown count shows that this row
        // sent something, and `back()` is then its request.
        const auto before = transport->calls.size();
        attempt(call(), c.address);
        if (transport->calls.size() > before) {
            transport->calls.back()->complete(c.answer);
        } else {
            EXPECT_STREQ(c.address, "http://box.lan") << "nothing sent for " << c.address;
        }
        ASSERT_EQ(outcomes.size(), 1U) << c.address;
        ASSERT_TRUE(outcomes[0].failure) << c.address;
        if (c.told != nullptr) {
            EXPECT_EQ(*outcomes[0].failure, c.told);
        } else {
            EXPECT_FALSE(outcomes[0].failure->empty()); // the reader's own words
        }
        EXPECT_FALSE(outcomes[0].untrusted);
    }
    // `stored` is not cleared between rows, so one check after the loop covers them all.
    EXPECT_TRUE(stored.empty());
}

TEST_F(PairingCallTest, APairingTheStoreCouldNotKeepIsAFailure) {
    storeFailure = "The keyring did not keep the token.";
    attempt(call(), "https://box.lan");
    transport->calls[0]->complete(granted);
    // The store was asked once; its refusal alone turns the hub's 200 into a failure, told in the
    // store's own words.
    EXPECT_EQ(stored.size(), 1U);
    ASSERT_EQ(outcomes.size(), 1U);
    EXPECT_EQ(outcomes[0].failure, "The keyring did not keep the token.");
}

// `der` is plain text, so the test can compare it directly.
PeerCertificate selfSigned() {
    return PeerCertificate{"DER-BYTES", std::string(32, '\x01'), "box.lan", {}, {}, false};
}

TEST_F(PairingCallTest, AnUntrustedCertificateIsToldForItsHubAndNothingIsStored) {
    attempt(call(), "box.lan:8490");
    transport->calls[0]->complete(TransportFailure{"SSL handshake failed", selfSigned()});
    EXPECT_TRUE(stored.empty());
    ASSERT_EQ(outcomes.size(), 1U);
    // A transport failure that brings the peer's certificate is told as `untrusted` instead of as
    // a failure, so the handshake's error text does not appear as one.
    EXPECT_FALSE(outcomes[0].failure);
    ASSERT_TRUE(outcomes[0].untrusted);
    // The hub is named with its scheme and port, the same form the pins below use for their hub.
    EXPECT_EQ(outcomes[0].untrusted->hub, "https://box.lan:8490");
    EXPECT_EQ(outcomes[0].untrusted->certificate.der, "DER-BYTES");
}

// The certificate that goes with the call: the one the user chose in the window for that
// hub, else the one trusted already for that hub, else none.
TEST_F(PairingCallTest, TrustsOnlyCertificatesForTheHubAddressed) {
    const CertificatePin known{"https://box.lan:8490", "KNOWN"};
    const CertificatePin chosen{"https://box.lan:8490", "CHOSEN"};
    const CertificatePin elsewhere{"https://other.lan", "OTHER"};
    // An empty `sent` means no certificate. In the fourth row the chosen pin is for `other.lan`,
    // so it is passed over and `KNOWN` still goes to `box.lan`.
    const struct {
        std::optional<CertificatePin> trusted;
        std::optional<CertificatePin> chosen;
        const char* address;
        const char* sent;
    } cases[] = {
        {std::nullopt, std::nullopt, "https://box.lan:8490", ""},
        {known, std::nullopt, "https://box.lan:8490", "KNOWN"},
        {known, chosen, "https://box.lan:8490", "CHOSEN"},
        {known, elsewhere, "https://box.lan:8490", "KNOWN"},
        {known, std::nullopt, "https://other.lan", ""},
        {std::nullopt, elsewhere, "https://other.lan", "OTHER"},
    };
    for (const auto& c : cases) {
        attempt(call(c.trusted), c.address, c.chosen);
        EXPECT_EQ(transport->calls.back()->request.pinnedCertificate, c.sent) << c.address;
        transport->calls.back()->complete(granted);
        // What is stored is the certificate the request went out with, so the two cannot differ
        // after a choice in the window.
        EXPECT_EQ(stored.back().certificate, c.sent);
    }
}

} // namespace
} // namespace morrowlamp
