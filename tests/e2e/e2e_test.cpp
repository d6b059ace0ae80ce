// The application as a user meets it: real settings file, Secret Service, notification
// service, HTTPS transport and timers, against the development hub, with the pairing
// window filled in and its button pressed as a person would.
#include "logic/app_delegate.h"
#include "tests/e2e/recorder_browser.h"
#include "tests/support/first_hub.h"
#include "tests/support/live_rig.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::firstHub;
using testing::waitFor;
using testing::watchOf;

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
    EXPECT_EQ(watchOf(*app).fleet()->hub.name, "devhub");
    EXPECT_TRUE(waitFor([&] { return received("Morrowlamp"); }));
    EXPECT_EQ(server.received().front().body,
              "Paired with devhub at " + QString::fromStdString(hub.base()) + " as developer.");
    EXPECT_EQ(settings.string("hub"), hub.base());
    ASSERT_TRUE(keychain.load(hub.base()));

    hub.control("step"); // db1's disk fills up
    ASSERT_TRUE(waitFor([&] { return received("db1: bad"); }, 15000));
    hub.control("step"); // web1 stops answering
    ASSERT_TRUE(waitFor([&] { return received("web1 does not answer"); }, 15000));
    EXPECT_EQ(status.shown.back().pupil, Pupil::red);

    hub.control("revoke");
    app->status().checkNow();
    ASSERT_TRUE(waitFor([&] { return watchOf(*app).needsPair(); }, 15000));
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));
    EXPECT_EQ(watchOf(*app).trouble(), "The hub refused the app: pair it again");
    EXPECT_TRUE(watchOf(*app).fleet()); // the last good snapshot stays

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

// The notification's button mutes its server: the eye leaves it out, the settings file
// keeps it, and its line in the menu unmutes it.
TEST_F(EndToEnd, TheNotificationsMuteButtonQuietsItsServerUntilUnmuted) {
    pairThroughTheWindow();
    hub.control("step"); // db1's disk fills up
    ASSERT_TRUE(waitFor([&] { return received("db1: bad"); }, 15000));
    const auto all = titles();
    const auto index =
        static_cast<std::size_t>(std::find(all.begin(), all.end(), "db1: bad") - all.begin());
    EXPECT_EQ(server.received()[index].actions,
              (QStringList{"default", "", "mute-hour", "Mute for 1 hour"}));
    // The development hub has a warning from the start.
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::red, " 2"}));
    testing::settle(200); // the notification's id comes back after it is shown

    server.click(static_cast<uint>(index + 1), "mute-hour");
    ASSERT_TRUE(waitFor([&] { return app->mutes().muted(hub.base(), "db1"); }));
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::yellow, " 1"}));
    QFile file(folder.path() + "/settings.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(QByteArray::fromStdString(" " + hub.base() + " db1")));

    hub.control("step"); // web1 stops answering; db1 stays bad
    ASSERT_TRUE(waitFor([&] { return received("web1 does not answer"); }, 15000));
    const auto later = titles();
    EXPECT_EQ(std::count_if(later.begin(), later.end(),
                            [](const QString& title) { return title.startsWith("db1"); }),
              1);
    const auto menu = status.menu();
    const auto muted = std::find_if(menu.begin(), menu.end(), [](const MenuEntry& entry) {
        return entry.title.rfind("db1: muted until ", 0) == 0;
    });
    ASSERT_NE(muted, menu.end());
    muted->action();
    EXPECT_FALSE(app->mutes().muted(hub.base(), "db1"));
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::red, " 3"}));
}

// Locks the session's login keyring, as a screen lock or a timeout does.
bool lockKeyring() {
    auto lock =
        QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                       "org.freedesktop.Secret.Service", "Lock");
    lock << QVariant::fromValue(
        QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/collection/login")});
    return QDBusConnection::sessionBus().call(lock, QDBus::Block, 10000).type() ==
           QDBusMessage::ReplyMessage;
}

// The hub grants a token, but the keyring refuses to keep it (locked, and no prompt
// can open in this session): the pairing window stays open and says so, and nothing
// of a pairing is left behind.
TEST_F(EndToEnd, APairingTheKeyringRefusesKeepsTheWindowOpenSayingWhy) {
    app->launch();
    PairDialog* window = dialogs.pairWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(lockKeyring());
    window->addressField()->setText(QString::fromStdString(hub.base()));
    window->codeField()->setText(QString::fromStdString(hub.code()));
    window->pairButton()->click();
    ASSERT_TRUE(waitFor([&] { return window->errorLine()->isVisible(); }, 20000));
    EXPECT_TRUE(window->errorLine()->text().startsWith(
        "The hub accepted the code, but the keyring did not keep the token."))
        << window->errorLine()->text().toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(settings.string("hub"));
    EXPECT_FALSE(firstHub(*app).isPaired());
    testing::settle(300);
    EXPECT_FALSE(received("Morrowlamp")); // no "Paired with…"
}

} // namespace
} // namespace morrowlamp
