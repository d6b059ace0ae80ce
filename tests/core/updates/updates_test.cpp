/*
 * Pins down how the update check reads versions, decodes the site's manifest, builds its request
 * and judges the answer. The pieces meet in `evaluate`: it takes a transport result, the running
 * version and a site, and gives a newer release, nothing newer, or an error. Everything here works
 * on literal input, so no test needs a network. The request tests tie the manifest's address to
 * the build's site, and the last test covers the failures in turn: a download elsewhere, an
 * unexpected status, a lost connection and a broken body.
 */
#include "core/build_config.h"
#include "core/updates/updates.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

TEST(Versions, NewerFollowsTheNumbers) {
    // Versions compare part by part as numbers, so 1.2.10 beats 1.2.9, and a missing part counts
    // as 0, so 1.2 and 1.2.0 tie. Whatever follows `-` or `+` is cut, which makes a release
    // candidate equal to its release. One lowercase `v` is dropped; in "vv1.3" the second one
    // spoils the first part, giving 0.3, which is below 0.4.
    const struct {
        const char* a;
        const char* b;
        bool newer;
    } cases[] = {
        {"1.2.10", "1.2.9", true},
        {"1.2.9", "1.2.10", false},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"v1.3", "1.2", true},
        {"V1.3", "1.2", false},
        {"vv1.3", "0.4", false},
        {"1.3.0-rc1", "1.3.0", false},
        {"1.3.0+7", "1.3.0", false},
        {"1.3.0", "1.3.0-rc1", false},
        {"1.0", "dev", true},
        {"0.0", "dev", false},
        {"1.x.2", "1.0.1", true},
        {"1..2", "1.1", true},
        {" 1.4\t", "1.3", true},
        {"1.3\n", "1.2", false},
        {"1.3\n", "0.9", true},
        {"2.0", "1.9.9", true},
        {"v2.0", "1.9.9", true},
        {"99999999999999999999", "1", false},
        {"", "", false},
        {"1-2.0", "1", false},
    };
    for (const auto& [a, b, newer] : cases) {
        EXPECT_EQ(Updates::isNewer(a, b), newer) << '"' << a << "\" than \"" << b << '"';
    }
    // Spaces and the `v` go, `-rc.5` is cut, the empty part between the dots is skipped, "02" is 2
    // and "x" is 0.
    EXPECT_EQ(Updates::parts(" v1..02.x-rc.5"), (std::vector<std::int64_t>{1, 2, 0}));
    // A newline is not trimmed as a space or tab is: "3\n" is no number, so the part becomes 0.
    EXPECT_EQ(Updates::parts("1.3\n"), (std::vector<std::int64_t>{1, 0}));
}

TEST(Latest, NotesFallBackToEnglishOnly) {
    const Latest both{"1.4.0", "https://x",
                      std::map<std::string, std::string>{{"en", "E"}, {"pl", "P"}}};
    EXPECT_EQ(both.notesFor("pl"), "P");
    EXPECT_EQ(both.notesFor("it"), "E");
    const Latest german{"1.4.0", "https://x", std::map<std::string, std::string>{{"de", "D"}}};
    // Only English stands in for a missing language; the German text is not offered to a Polish
    // reader.
    EXPECT_EQ(german.notesFor("pl"), std::nullopt);
    const Latest empty{"1.4.0", "https://x", std::map<std::string, std::string>{}};
    EXPECT_EQ(empty.notesFor("en"), std::nullopt);
    EXPECT_EQ((Latest{"1", "u", std::nullopt}).notesFor("en"), std::nullopt);
    // An empty set of notes and no notes at all stay different values, though both give nothing to
    // show.
    EXPECT_NE(empty, (Latest{"1.4.0", "https://x", std::nullopt}));
}

TEST(Latest, Decodes) {
    const auto latest = Latest::decode(
        R"({"version":"1.4.0","url":"https://morrowlamp.app/dl/1.4.0","notes":{"en":"Faster","it":"Più veloce"},"size":5})");
    ASSERT_TRUE(latest) << latest.error().message();
    // The body's `size` is unknown to the decoder and does no harm, so the manifest can gain
    // fields.
    EXPECT_EQ(*latest,
              (Latest{"1.4.0", "https://morrowlamp.app/dl/1.4.0",
                      std::map<std::string, std::string>{{"en", "Faster"}, {"it", "Più veloce"}}}));
    EXPECT_FALSE(Latest::decode(R"({"version":"1","url":"https://x","notes":null})")->notes);
    // Both `version` and `url` must be there with the right type. Notes may be absent or null, but
    // one note that is not a string refuses the whole manifest.
    for (const char* body :
         {R"({"url":"https://x"})", R"({"version":"1"})", R"({"version":1,"url":"https://x"})",
          R"({"version":"1","url":"not a url"})",
          R"({"version":"1","url":"https://x","notes":{"en":1}})",
          R"({"version":"1","url":"https://x","notes":["a"]})", "<html>"}) {
        const auto bad = Latest::decode(body);
        EXPECT_FALSE(bad) << body;
        if (!bad) {
            EXPECT_FALSE(bad.error().message().empty());
        }
    }
}

TEST(UpdateCheck, AsksTheManifestWithTheVersionAndNothingElse) {
    const Updates::Site site = Updates::Site::fromBuild();
    EXPECT_EQ(site.host, build::siteHost);
    const auto request = Updates::manifestRequest("1.2.0", site);
    EXPECT_EQ(request.url, "https://" + std::string(build::siteHost) + "/linux/latest.json");
    EXPECT_EQ(Updates::manifest(), request.url);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.timeoutSeconds, 20);
    EXPECT_TRUE(request.bypassCache);
    // The whole list is compared, so any added header fails the test.
    EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{
                                   {"User-Agent", "Morrowlamp/1.2.0 (Linux)"}}));
}

TEST(UpdateCheck, TakesAnotherSiteOnlyAsABareAuthority) {
    const auto local = Updates::Site::parse("localhost:8490");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->host, "localhost");
    // The host goes without its port, while the authority keeps it for building the address.
    EXPECT_EQ(local->authority, "localhost:8490");
    EXPECT_EQ(Updates::manifest(*local), "https://localhost:8490/linux/latest.json");
    EXPECT_EQ(Updates::Site::parse("[::1]:8490")->host, "::1");
    EXPECT_EQ(Updates::Site::parse("updates.example.org")->authority, "updates.example.org");
    for (const char* bad :
         {"", "https://example.org", "example.org/path", "user@example.org", "example.org?x",
          "example.org#x", "example.org:port", "exa mple.org", ":8490", "example.org\n"}) {
        EXPECT_FALSE(Updates::Site::parse(bad)) << bad;
    }
}

TEST(UpdateCheck, JudgesTheAnswer) {
    const Updates::Site site{"example.org", "example.org"};
    const auto manifest = [](const std::string& version, const std::string& url) {
        return TransportResponse{200, R"({"version":")" + version + R"(","url":")" + url + R"("})"};
    };
    const auto newer = Updates::evaluate(manifest("1.3", "https://example.org/d"), "1.2", site);
    ASSERT_TRUE(newer);
    ASSERT_TRUE(newer->has_value());
    EXPECT_EQ((*newer)->version, "1.3");
    EXPECT_TRUE(Updates::evaluate(manifest("1.3", "https://dl.example.org/d"), "1.2", site));
    const auto same = Updates::evaluate(manifest("1.2", "https://example.org/d"), "1.2", site);
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->has_value());

    const auto refused = [&](const TransportResult& answer) {
        // A success becomes an empty optional, so a wrongly accepted answer fails the comparison
        // instead of throwing in `std::get`.
        const auto result = Updates::evaluate(answer, "1.2", site);
        return result ? std::optional<HubError>() : std::get<HubError>(result.error());
    };
    const auto elsewhere = HubError::refused(0, "the download is not on example.org");
    // The name ends in "example.org" but without a dot before it, so it is no subdomain, unlike
    // dl.example.org above.
    EXPECT_EQ(refused(manifest("1.3", "https://badexample.org/d")), elsewhere);
    // 1.0 is older than 1.2, so comparing versions first would have answered "nothing newer" and
    // hidden the foreign address.
    EXPECT_EQ(refused(manifest("1.0", "https://evil.test/d")),
              elsewhere); // before the version test
    EXPECT_EQ(refused(manifest("1.3", "http://example.org/d")), elsewhere);
    EXPECT_EQ(refused(manifest("1.3", "HTTPS://example.org/d")), elsewhere);
    EXPECT_EQ(refused(manifest("1.3", "/relative")), elsewhere);
    // A success status other than 200 is refused too, and the error carries the status and the
    // site's host.
    EXPECT_EQ(refused(TransportResponse{204, ""}), HubError::refused(204, "example.org"));
    EXPECT_EQ(refused(TransportResponse{304, ""}), HubError::refused(304, "example.org"));
    EXPECT_EQ(refused(TransportResponse{0, ""}), HubError::refused(0, "example.org"));

    const auto lost = Updates::evaluate(TransportFailure{"Host not found"}, "1.2", site);
    ASSERT_FALSE(lost);
    EXPECT_EQ(std::get<TransportFailure>(lost.error()).description, "Host not found");
    const auto broken = Updates::evaluate(TransportResponse{200, "{"}, "1.2", site);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(std::holds_alternative<DecodeError>(broken.error()));
}

} // namespace
} // namespace morrowlamp
