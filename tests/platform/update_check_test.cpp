/*
 * Checks the update look-up end to end, over a real transport and a hub process. A test first
 * calls serve to fix the manifest's status and body, then check, which waits in an event loop for
 * the answer. The result has two layers: the outer one holds an error or an answer, the inner one
 * a newer version or nothing.
 */
#include "core/updates/updates.h"
#include "platform/qt_transport.h"
#include "tests/support/devhub_process.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

// The development hub plays the product site, reached as "localhost" on its port.
class UpdateCheckTest : public ::testing::Test {
protected:
    Updates::Result check(const std::string& current) {
        std::optional<Updates::Result> result;
        QEventLoop loop;
        Updates::check(
            current, transport,
            [&](Updates::Result answer) {
                result.emplace(std::move(answer));
                loop.quit();
            },
            site);
        // Skips the loop if the callback has already run inside Updates::check: quitting a loop
        // that has not started does nothing, so exec would then sit out the full 30 seconds.
        if (!result) {
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (!result) {
            throw std::runtime_error("no answer in time");
        }
        return std::move(*result);
    }

    // An empty body adds no trailing space, so 204 goes out as "manifest-status 204". A body must
    // stay on one line, because control ends the command with a newline.
    void serve(int status, const std::string& body) {
        hub.control("manifest-status " + std::to_string(status) + (body.empty() ? "" : " " + body));
    }

    static std::string manifest(const std::string& version, const std::string& url) {
        return R"({"version":")" + version + R"(","url":")" + url +
               R"(","notes":{"en":"Faster reads","pl":"Szybsze odczyty"}})";
    }

    // Declared first, because transport and site are built from its authority and port.
    testing::DevhubProcess hub;
    QtTransport transport{hub.authority()};
    Updates::Site site{"localhost", "localhost:" + hub.port()};
};

TEST_F(UpdateCheckTest, OffersANewerVersion) {
    serve(200, manifest("1.4.0", "https://localhost/download/1.4.0"));
    const auto result = check("1.3.2");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->version, "1.4.0");
    EXPECT_EQ((*result)->notesFor("pl"), "Szybsze odczyty");
}

TEST_F(UpdateCheckTest, SaysNothingForTheSameVersion) {
    serve(200, manifest("1.4.0", "https://localhost/download/1.4.0"));
    const auto result = check("1.4.0");
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());
}

TEST_F(UpdateCheckTest, AcceptsADownloadOnASubdomain) {
    serve(200, manifest("2.0", "https://downloads.localhost/2.0.deb"));
    const auto result = check("dev");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->has_value());
}

TEST_F(UpdateCheckTest, RefusesADownloadOnALookAlikeDomain) {
    // The host ends in "localhost" but has no dot before it, so a bare suffix test would let it
    // through.
    serve(200, manifest("2.0", "https://evillocalhost/2.0.deb"));
    const auto result = check("1.0");
    ASSERT_FALSE(result);
    EXPECT_EQ(std::get<HubError>(result.error()),
              HubError::refused(0, "the download is not on localhost"));
}

TEST_F(UpdateCheckTest, RefusesEveryStatusButOkay) {
    // 204 is a success status too, yet it brings no manifest to read.
    for (const int status : {204, 404}) {
        serve(status, "");
        const auto result = check("1.0");
        ASSERT_FALSE(result) << status;
        EXPECT_EQ(std::get<HubError>(result.error()), HubError::refused(status, "localhost"));
    }
}

TEST_F(UpdateCheckTest, PassesUpTheReadersErrorForAMalformedManifest) {
    serve(200, R"({"version": 2, "url": "https://localhost/x"})");
    const auto result = check("1.0");
    ASSERT_FALSE(result);
    ASSERT_TRUE(std::holds_alternative<DecodeError>(result.error()));
    EXPECT_EQ(std::get<DecodeError>(result.error()).message(),
              "version must be a string, not a whole number");
}

} // namespace
} // namespace morrowlamp
