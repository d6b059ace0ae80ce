// The application as a user meets it: real settings file, Secret Service, notification
// service, HTTPS transport and timers, against the development hub, with the pairing
// window filled in and its button pressed as a person would.
#include "app/app_delegate.h"
#include "tests/e2e/recorder_browser.h"
#include "tests/support/live_rig.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::waitFor;

class EndToEnd : public ::testing::Test, protected testing::LiveRig {
protected:
    EndToEnd() { app = std::make_unique<AppDelegate>(services()); }

    std::vector<QString> titles() const {
        std::vector<QString> out;
        for (const auto& received : server.received()) {
            out.push_back(received.summary);
        }
        return out;
    }

    bool received(const QString& title) const {
        const auto all = titles();
        return std::find(all.begin(), all.end(), title) != all.end();
    }

    void pairThroughTheWindow() { ASSERT_TRUE(LiveRig::pairThroughTheWindow(*app)); }

    std::unique_ptr<AppDelegate> app;
};

TEST_F(EndToEnd, PairsWatchesNotifiesAndNoticesARevokedToken) {
    pairThroughTheWindow();
    EXPECT_EQ(app->fleet()->hub.name, "devhub");
    EXPECT_TRUE(waitFor([&] { return received("Morrowlamp"); }));
    EXPECT_EQ(server.received().front().body, "Paired with devhub as developer.");
    EXPECT_EQ(settings.string("hub"), hub.base());
    ASSERT_TRUE(keychain.load(hub.base()));

    hub.control("step"); // db1's disk fills up
    ASSERT_TRUE(waitFor([&] { return received("db1: bad"); }, 15000));
    hub.control("step"); // web1 stops answering
    ASSERT_TRUE(waitFor([&] { return received("web1 does not answer"); }, 15000));
    EXPECT_EQ(status.shown.back().pupil, Pupil::red);

    hub.control("revoke");
    app->checkNow();
    ASSERT_TRUE(waitFor([&] { return app->needsPair(); }, 15000));
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));
    EXPECT_EQ(app->trouble(), "The hub refused the app: pair it again");
    EXPECT_TRUE(app->fleet()); // the last good snapshot stays

    // The token is in the secret store and nowhere in the settings.
    QFile file(folder.path() + "/settings.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(QByteArray::fromStdString(*keychain.load(hub.base()))));
}

TEST_F(EndToEnd, AClickOnANotificationOpensTheServersPage) {
    pairThroughTheWindow();
    hub.control("step");
    ASSERT_TRUE(waitFor([&] { return received("db1: bad"); }, 15000));
    const auto all = titles();
    const auto index =
        static_cast<uint>(std::find(all.begin(), all.end(), "db1: bad") - all.begin());
    testing::settle(200); // the notification's id comes back after it is shown
    // Recorded by a browser of the session's own: the default for https.
    const QString log = testing::installRecorderBrowser(folder.path());
    ASSERT_FALSE(log.isEmpty());

    server.click(index + 1);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(log); }, 10000));
    QFile opened(log);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll().trimmed(), QByteArray::fromStdString(hub.base() + "/agents/db1/"));
}

} // namespace
} // namespace morrowlamp
