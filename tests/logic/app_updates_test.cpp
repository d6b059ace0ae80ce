// The update check, quiet and asked for.
#include "tests/logic/app_fixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

// --- updates -------------------------------------------------------------------------

TEST_F(AppTest, AQuietCheckAnnouncesANewVersionOnce) {
    // Launching sends a manifest request by itself, which is why one can be answered below before
    // the test asks for any check.
    launched();
    const TransportResponse newer{
        200, R"({"version":"1.3.0","url":"https://example.org/d","notes":{"en":"Faster"}})"};
    ASSERT_TRUE(transport->answer(manifestPath, newer));
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "Morrowlamp 1.3.0 is available");
    EXPECT_EQ(notifier.posted[0].body, "Faster");
    EXPECT_EQ(notifier.posted[0].payload, (std::map<std::string, std::string>{{"update", "true"}}));
    // True makes the check quiet: its outcome goes to the notifier, if anywhere.
    app->updates().check(true);
    ASSERT_TRUE(transport->answer(manifestPath, newer));
    EXPECT_EQ(notifier.posted.size(), 1U); // the same version again: nothing new
    // The click carries no address, so the one opened has to come from what the app kept of the
    // manifest.
    notifier.clicked({{"update", "true"}}, "default", "");
    ASSERT_EQ(browsers.opened.size(), 1U);
    EXPECT_EQ(browsers.opened[0], (std::pair<std::string, std::optional<std::string>>{
                                      "https://example.org/d", std::nullopt}));
}

TEST_F(AppTest, AManualCheckAnswersEveryOutcome) {
    launched();
    // Settles the launch's own check first. Its failure stays silent: the alert count of 1 below
    // belongs to the manual check alone.
    ASSERT_TRUE(transport->answer(manifestPath, TransportFailure{"x"}));

    app->status().checkUpdatesNow();
    // "1.2" equals the running 1.2.0, as a missing third part counts as zero; the alert names the
    // running version in full.
    ASSERT_TRUE(transport->answer(
        manifestPath,
        TransportResponse{200, R"({"version":"1.2","url":"https://example.org/d"})"}));
    ASSERT_EQ(dialogs.alerts.size(), 1U);
    EXPECT_EQ(dialogs.alerts[0],
              (std::pair<std::string, std::string>{"Morrowlamp is up to date",
                                                   "You have 1.2.0, the newest version."}));

    app->status().checkUpdatesNow();
    ASSERT_TRUE(transport->answer(manifestPath, TransportResponse{404, ""}));
    ASSERT_EQ(dialogs.alerts.size(), 2U);
    EXPECT_EQ(dialogs.alerts[1].first, "Could not check for updates");
    EXPECT_EQ(dialogs.alerts[1].second, "example.org did not answer: HTTP 404");

    // An index into the buttons, set before the manifest is answered because that answer brings up
    // the question.
    dialogs.answer = 0; // Download
    app->status().checkUpdatesNow();
    ASSERT_TRUE(transport->answer(
        manifestPath,
        TransportResponse{200, R"({"version":"2.0","url":"https://example.org/2"})"}));
    ASSERT_EQ(dialogs.asked.size(), 1U);
    // The version is shown as the manifest spells it, not padded to 2.0.0.
    EXPECT_EQ(dialogs.asked[0].message, "Morrowlamp 2.0 is available");
    EXPECT_EQ(dialogs.asked[0].informative, "You have 1.2.0.");
    EXPECT_EQ(dialogs.asked[0].buttons, (std::vector<std::string>{"Download", "Later"}));
    ASSERT_EQ(browsers.opened.size(), 1U);
    EXPECT_EQ(browsers.opened[0].first, "https://example.org/2");
    // Choosing Download does not clear the update found.
    EXPECT_TRUE(app->updates().update());
}

} // namespace
} // namespace morrowlamp
