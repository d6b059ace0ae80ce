#include "core/hub/hub_client.h"

#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <limits>
#include <simdjson.h>

namespace morrowlamp {
namespace {

struct NormalizeCase {
    const char* label;
    std::string typed;
    std::optional<std::string> base;

    friend void PrintTo(const NormalizeCase& value, std::ostream* out) { *out << value.label; }
};

class Normalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalize, GivesTheBaseAddressOrNothing) {
    EXPECT_EQ(HubClient::normalize(GetParam().typed), GetParam().base) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    ::testing::Values(
        NormalizeCase{"spaces and a line break around", "  box.lan:8490\n", "https://box.lan:8490"},
        NormalizeCase{"user, password, path, query and fragment dropped",
                      "https://me:secret@box.lan:8490/hub/x?y=1#z", "https://box.lan:8490"},
        NormalizeCase{"trailing slash", "box.lan/", "https://box.lan"},
        NormalizeCase{"already a base", "https://box.lan", "https://box.lan"},
        NormalizeCase{"host case kept", "https://Box.LAN:8490", "https://Box.LAN:8490"},
        NormalizeCase{"IPv4", "192.168.1.5:8490", "https://192.168.1.5:8490"},
        NormalizeCase{"IPv6 literal", "[fd00::1]:8490", "https://[fd00::1]:8490"},
        NormalizeCase{"unicode spaces trimmed",
                      "\xC2\xA0\xE3\x80\x80"
                      "box.lan\xE2\x80\xA8",
                      "https://box.lan"},
        NormalizeCase{"http", "http://box.lan", std::nullopt},
        NormalizeCase{"scheme in capitals", "HTTPS://box.lan", std::nullopt},
        NormalizeCase{"no host", "https://", std::nullopt},
        NormalizeCase{"empty", "", std::nullopt},
        NormalizeCase{"spaces only", " \t\n ", std::nullopt},
        NormalizeCase{"address in the query of a schemeless text",
                      "box.lan/?next=https://other.lan", std::nullopt},
        NormalizeCase{"space inside", "box lan", std::nullopt},
        NormalizeCase{"port not a number", "box.lan:http", std::nullopt},
        NormalizeCase{"non-ASCII host",
                      "h\xC3\xBC"
                      "b.lan",
                      std::nullopt}));

const auto noTransport = std::shared_ptr<Transport>();

HubClient client(std::optional<std::string> token = "tok-123",
                 std::string base = "https://box.lan:8490") {
    return HubClient(std::move(base), std::move(token), noTransport);
}

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(HubRequests, FleetInTheUsersLanguage) {
    const auto request = client().fleetRequest("pl");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "https://box.lan:8490/api/v1/fleet?lang=pl");
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->headers, (Headers{{"Accept", "application/json"},
                                         {"Authorization", "Bearer tok-123"},
                                         {"Accept-Language", "pl"}}));
    EXPECT_EQ(request->body, "");
    EXPECT_EQ(request->timeoutSeconds, 20);
    EXPECT_TRUE(request->bypassCache);
}

TEST(HubTokens, OnlyTheBearerTokenAlphabetMayGoOnTheWire) {
    const struct {
        std::string token;
        bool usable;
    } cases[] = {
        {"tok-123", true},
        {"aZ09-._~+/", true},
        {"YWJj==", true},
        {std::string(4096, 'a'), true},
        {"", false},
        {"==", false},
        {std::string(4097, 'a'), false},
        {"a=b", false},
        {"a b", false},
        {"a\r\nX-Evil: 1", false},
        {std::string("a\0b", 3), false},
        {"caf\xc3\xa9", false},
        {"a:b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HubClient::usableToken(c.token), c.usable) << c.token.substr(0, 20);
    }
    // A token that may not go on the wire builds no request at all.
    const HubClient client("https://box.lan:8490", std::string("t\r\nX-Evil: 1"), noTransport);
    for (const auto& request : {client.fleetRequest("en"), client.fleetWaitRequest(3)}) {
        ASSERT_FALSE(request);
        EXPECT_EQ(request.error().kind(), HubError::Kind::unauthorized);
    }
}

TEST(HubRequests, WaitSinceAGenerationWithALongerTimeout) {
    for (const auto& [since, digits] :
         {std::pair<std::uint64_t, std::string>{0, "0"},
          {7, "7"},
          {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"}}) {
        const auto request = client().fleetWaitRequest(since);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->url, "https://box.lan:8490/api/v1/fleet/wait?since=" + digits);
        EXPECT_EQ(request->method, "GET");
        EXPECT_EQ(request->timeoutSeconds, 45);
        EXPECT_EQ(request->headers,
                  (Headers{{"Accept", "application/json"}, {"Authorization", "Bearer tok-123"}}));
    }
}

TEST(HubRequests, PairPostsTheCodeAndNameWithOrWithoutAToken) {
    const auto unpaired = client(std::nullopt).pairRequest("AB12-CD34", "Morrowlamp · desk");
    ASSERT_TRUE(unpaired);
    EXPECT_EQ(unpaired->url, "https://box.lan:8490/api/v1/apps/pair");
    EXPECT_EQ(unpaired->method, "POST");
    EXPECT_EQ(unpaired->timeoutSeconds, 20);
    EXPECT_EQ(unpaired->headers, (Headers{{"Accept", "application/json"},
                                          {"Content-Type", "application/json"},
                                          {"X-ML", "1"}}));
    EXPECT_EQ(unpaired->body, R"({"code":"AB12-CD34","name":"Morrowlamp · desk"})");

    const auto withToken = client("old").pairRequest("c", "n");
    ASSERT_TRUE(withToken);
    EXPECT_EQ(withToken->headers.back(),
              (std::pair<std::string, std::string>{"Authorization", "Bearer old"}));
}

TEST(HubRequests, PairBodyReadsBackExactly) {
    std::string hostile = "quote\" back\\slash \n\t\x01\x1f end ";
    hostile += "Z\xC3\xBCrich \xE6\x97\xA5 \xF0\x9F\x98\x80";
    const std::string body = HubClient::pairBody(hostile, "name\"}, \"code\": \"x");
    simdjson::dom::parser parser;
    simdjson::dom::object object;
    ASSERT_EQ(parser.parse(body).get_object().get(object), simdjson::SUCCESS) << body;
    EXPECT_EQ(object.size(), 2U);
    std::string_view code;
    std::string_view name;
    ASSERT_EQ(object["code"].get_string().get(code), simdjson::SUCCESS);
    ASSERT_EQ(object["name"].get_string().get(name), simdjson::SUCCESS);
    EXPECT_EQ(code, hostile);
    EXPECT_EQ(name, "name\"}, \"code\": \"x");
}

TEST(HubRequests, OnlyHttpsAddressesAreAsked) {
    for (const std::string base :
         {"http://box.lan", "HTTPS://box.lan", "box.lan", "", "https://"}) {
        const auto request = client("t", base).fleetRequest("en");
        ASSERT_FALSE(request) << base;
        EXPECT_EQ(request.error(), HubError::notHTTPS());
        EXPECT_EQ(request.error().message(), "https://");
    }
}

struct ClassifyCase {
    const char* label;
    TransportResult result;
    Expected<std::string, HubError> expected;

    friend void PrintTo(const ClassifyCase& value, std::ostream* out) { *out << value.label; }
};

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, TurnsAnswersIntoBodiesOrErrors) {
    const auto got = HubClient::classify(GetParam().result);
    const auto& want = GetParam().expected;
    ASSERT_EQ(got.has_value(), want.has_value()) << GetParam().label;
    if (want) {
        EXPECT_EQ(*got, *want) << GetParam().label;
    } else {
        EXPECT_EQ(got.error(), want.error()) << GetParam().label << ": " << got.error().message();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Classify,
    ::testing::Values(
        ClassifyCase{"200 body untouched", TransportResponse{200, " {\"gen\":1}\n"},
                     std::string(" {\"gen\":1}\n")},
        ClassifyCase{"204 empty", TransportResponse{204, ""}, std::string()},
        ClassifyCase{"299 is success", TransportResponse{299, "x"}, std::string("x")},
        ClassifyCase{"401 trimmed", TransportResponse{401, "  token revoked \n"},
                     failure(HubError::unauthorized("token revoked"))},
        ClassifyCase{"500 with invalid UTF-8", TransportResponse{500, "\xC3\x28 oops"},
                     failure(HubError::refused(500, ""))},
        ClassifyCase{"302 reaching send", TransportResponse{302, "moved"},
                     failure(HubError::refused(302, "moved"))},
        ClassifyCase{"404", TransportResponse{404, "not found\n"},
                     failure(HubError::refused(404, "not found"))},
        ClassifyCase{"not HTTP", TransportResponse{0, ""}, failure(HubError::refused(0, ""))},
        ClassifyCase{"transport failure", TransportFailure{"Connection refused"},
                     failure(HubError::unreachable("Connection refused"))},
        ClassifyCase{"certificate nobody vouches for",
                     TransportFailure{"SSL handshake failed", PeerCertificate{"DER", "#", "box"}},
                     failure(HubError::untrusted("SSL handshake failed",
                                                 PeerCertificate{"DER", "#", "box"}))}));

// The certificate the user trusted goes with every request of the client's, the
// pairing's as well as the reads'; a client without one asks for the usual checks.
TEST(HubRequests, CarryTheTrustedCertificate) {
    const HubClient pinned("https://box.lan:8490", "tok", noTransport, "DER");
    for (const auto& request : {pinned.fleetRequest("en"), pinned.fleetWaitRequest(3),
                                pinned.pairRequest("ABCD-EFGH", "desk")}) {
        ASSERT_TRUE(request);
        EXPECT_EQ(request->pinnedCertificate, "DER") << request->url;
    }
    EXPECT_EQ(client().fleetRequest("en")->pinnedCertificate, "");
}

TEST(HubErrors, CompareByCaseAndPayloadAndShowTheirText) {
    EXPECT_EQ(HubError::refused(404, "x"), HubError::refused(404, "x"));
    EXPECT_NE(HubError::refused(404, "x"), HubError::refused(404, "y"));
    EXPECT_NE(HubError::refused(404, "x"), HubError::refused(500, "x"));
    EXPECT_NE(HubError::unreachable("x"), HubError::unauthorized("x"));
    EXPECT_EQ(HubError::refused(503, "busy").message(), "busy");
    EXPECT_EQ(HubError::unauthorized("go away").message(), "go away");
    EXPECT_EQ(HubError::unreachable("timed out").message(), "timed out");
    const PeerCertificate one{"A", "#", "box"};
    const PeerCertificate other{"B", "#", "box"};
    EXPECT_NE(HubError::untrusted("x", one), HubError::untrusted("x", other));
    EXPECT_NE(HubError::untrusted("x", one), HubError::unreachable("x"));
    EXPECT_EQ(HubError::untrusted("x", one).certificate(), one);
    EXPECT_FALSE(HubError::unreachable("x").certificate());
}

TEST(HubAnswers, WaitGeneration) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {R"({"gen": 7, "other": "x"})", 7},
        {R"({"gen": 0})", 0},
        {R"({"gen": 18446744073709551615})", std::numeric_limits<std::uint64_t>::max()},
        {R"({"gen": 18446744073709551616})", std::nullopt},
        {R"({"gen": -1})", std::nullopt},
        {R"({"gen": "7"})", std::nullopt},
        {R"({"gen": 7.5})", std::nullopt},
        {R"({"gen": null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([7])", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [body, gen] : cases) {
        const auto got = HubClient::decodeGeneration(body);
        EXPECT_EQ(got.has_value(), gen.has_value()) << body;
        if (got && gen) {
            EXPECT_EQ(*got, *gen) << body;
        }
        if (!got) {
            EXPECT_FALSE(got.error().message().empty());
        }
    }
}

TEST(HubAnswers, Pairing) {
    const auto paired =
        HubClient::Paired::decode(R"({"token":"t0k","user":"ana","hub":"box","extra":1})");
    ASSERT_TRUE(paired);
    EXPECT_EQ(*paired, (HubClient::Paired{"t0k", "ana", "box"}));
    for (const char* body :
         {R"({"token":"t","user":"u"})", R"({"token":"t","user":"u","hub":null})",
          R"({"token":1,"user":"u","hub":"h"})", "[]", "not json"}) {
        EXPECT_FALSE(HubClient::Paired::decode(body)) << body;
    }
    EXPECT_EQ(HubClient::Paired::decode(R"({"token":"t","user":"u"})").error().message(),
              "the top level lacks the required member \"hub\"");
}

struct PageCase {
    const char* label;
    std::optional<std::string> server;
    std::string page;

    friend void PrintTo(const PageCase& value, std::ostream* out) { *out << value.label; }
};

class Page : public ::testing::TestWithParam<PageCase> {};

TEST_P(Page, IsOneSegmentBelowAgents) {
    EXPECT_EQ(client().page(GetParam().server), GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Page,
    ::testing::Values(
        PageCase{"plain name", "web1", "https://box.lan:8490/agents/web1/"},
        PageCase{"space", "web 1", "https://box.lan:8490/agents/web%201/"},
        PageCase{"no server", std::nullopt, "https://box.lan:8490"},
        PageCase{"empty name", "", "https://box.lan:8490"},
        PageCase{"slashes", "../../api/v1/apps",
                 "https://box.lan:8490/agents/..%2F..%2Fapi%2Fv1%2Fapps/"},
        PageCase{"dot", ".", "https://box.lan:8490/agents/%2E/"},
        PageCase{"dot dot", "..", "https://box.lan:8490/agents/%2E%2E/"},
        PageCase{"query and fragment", "a?b#c", "https://box.lan:8490/agents/a%3Fb%23c/"},
        PageCase{"percent", "100%", "https://box.lan:8490/agents/100%25/"},
        PageCase{"backslash", "a\\b", "https://box.lan:8490/agents/a%5Cb/"},
        PageCase{"sub-delims kept", "a+b=c;d", "https://box.lan:8490/agents/a+b=c;d/"},
        PageCase{"non-ASCII", "Z\xC3\xBCrich", "https://box.lan:8490/agents/Z%C3%BCrich/"}));

// Answers requests from a queue, recording them.
class ScriptedTransport : public Transport {
public:
    std::shared_ptr<TransportCall> perform(const HubRequest& request, Done done) override {
        requests.push_back(request);
        TransportResult result = answers.front();
        answers.pop_front();
        done(std::move(result));
        return nullptr;
    }

    std::deque<TransportResult> answers;
    std::vector<HubRequest> requests;
};

TEST(HubCalls, PassDecodingFailuresAndHubErrorsUpApart) {
    auto transport = std::make_shared<ScriptedTransport>();
    transport->answers = {
        TransportResponse{200, R"({"hub":{"name":"h","version":"1"},"agents":[]})"},
        TransportResponse{200, R"({"hub":{}})"}, TransportResponse{401, "revoked"},
        TransportResponse{200, R"({"gen":42})"},
        TransportResponse{200, R"({"token":"t","user":"u","hub":"h"})"}};
    const HubClient hub("https://box.lan", "tok", transport);

    std::vector<HubClient::Result<Fleet>> fleets;
    for (int i = 0; i < 3; ++i) {
        hub.fleet("it", [&](auto result) { fleets.push_back(std::move(result)); });
    }
    ASSERT_EQ(fleets.size(), 3U);
    EXPECT_TRUE(fleets[0]);
    ASSERT_FALSE(fleets[1]);
    EXPECT_TRUE(std::holds_alternative<DecodeError>(fleets[1].error()));
    ASSERT_FALSE(fleets[2]);
    EXPECT_EQ(std::get<HubError>(fleets[2].error()), HubError::unauthorized("revoked"));

    std::optional<std::uint64_t> gen;
    hub.fleetWait(41, [&](auto result) { gen = *result; });
    EXPECT_EQ(gen, 42U);

    std::optional<HubClient::Paired> paired;
    hub.pair("AAAA-BBBB", "desk", [&](auto result) { paired = *result; });
    EXPECT_EQ(paired, (HubClient::Paired{"t", "u", "h"}));
    ASSERT_EQ(transport->requests.size(), 5U);
    EXPECT_EQ(transport->requests[3].url, "https://box.lan/api/v1/fleet/wait?since=41");
}

TEST(HubCalls, NotHttpsFailsBeforeAnythingIsSent) {
    auto transport = std::make_shared<ScriptedTransport>();
    const HubClient hub("http://box.lan", "tok", transport);
    std::optional<HubClient::Failure> failed;
    hub.fleet("en", [&](auto result) { failed = result.error(); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(std::get<HubError>(*failed), HubError::notHTTPS());
    EXPECT_TRUE(transport->requests.empty());
}

} // namespace
} // namespace morrowlamp
