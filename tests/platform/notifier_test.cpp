#include "core/build_config.h"
#include "platform/freedesktop_notifier.h"
#include "tests/support/notification_server.h"
#include "tests/support/wait_for.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::NotificationServer;
using testing::settle;
using testing::waitFor;
using Payload = std::map<std::string, std::string>;

// The body holds a tag and a bare ampersand, so it shows whether text was escaped. The flag after
// it asks for sound.
Notification downNotice() {
    return {"web1 does not answer", "connection <b>refused</b> & gone", true, {{"server", "web1"}}};
}

// Every notification, a server going down included, has normal urgency: critical ones
// stay on screen until dismissed and pass Do Not Disturb.
TEST(Notifier, PostsTitleBodySoundUrgencyAndTheDefaultAction) {
    // The argument says whether the service reads bodies as markup; with false, as in the next
    // test, the body must arrive unescaped.
    NotificationServer server(true);
    ASSERT_TRUE(server.registered());
    FreedesktopNotifier notifier(QDBusConnection::sessionBus());
    notifier.post(downNotice());
    notifier.post({"Paired with box as ana.", "plain", false, {}});
    ASSERT_TRUE(waitFor([&] { return server.received().size() == 2; }));

    const auto& loud = server.received()[0];
    EXPECT_EQ(loud.appName, "Morrowlamp");
    // 0 asks for a new notification instead of replacing one on screen.
    EXPECT_EQ(loud.replacesId, 0U);
    EXPECT_EQ(loud.summary, "web1 does not answer");
    EXPECT_EQ(loud.body, "connection &lt;b&gt;refused&lt;/b&gt; &amp; gone");
    // Actions come as pairs of key and label. "default" stands for a click on the notification
    // itself, so its label can stay empty.
    EXPECT_EQ(loud.actions, (QStringList{"default", ""}));
    // The type is checked apart from the value, because the protocol wants a byte and toUInt()
    // would accept a wider integer just as well.
    EXPECT_EQ(loud.hints.value("urgency").metaType().id(), QMetaType::UChar);
    EXPECT_EQ(loud.hints.value("urgency").toUInt(), 1U);
    EXPECT_EQ(loud.hints.value("sound-name").toString(), "message-new-instant");
    EXPECT_FALSE(loud.hints.contains("suppress-sound"));
    EXPECT_EQ(loud.hints.value("desktop-entry").toString(), build::applicationId);
    // -1 leaves it to the service how long the notification stays.
    EXPECT_EQ(loud.timeout, -1);

    const auto& quiet = server.received()[1];
    EXPECT_EQ(quiet.hints.value("urgency").toUInt(), 1U);
    EXPECT_TRUE(quiet.hints.value("suppress-sound").toBool());
    EXPECT_FALSE(quiet.hints.contains("sound-name"));
}

TEST(Notifier, LeavesBodiesAloneWhereTheyAreNotMarkup) {
    NotificationServer server(false);
    FreedesktopNotifier notifier(QDBusConnection::sessionBus());
    notifier.post(downNotice());
    ASSERT_TRUE(waitFor([&] { return server.received().size() == 1; }));
    EXPECT_EQ(server.received()[0].body, "connection <b>refused</b> & gone");
}

// A notification service with a notifier that records every click it reports.
class NotifierClicks : public ::testing::Test {
protected:
    NotifierClicks() {
        // The three lists grow together, so one index describes one click in all of them.
        notifier.onClick(
            [this](const Payload& payload, const std::string& action, const std::string& token) {
                clicks.push_back(payload);
                actions.push_back(action);
                tokens.push_back(token);
            });
    }

    // Waits until the service shows `count` notifications and their ids are back.
    void shown(std::size_t count) {
        ASSERT_TRUE(waitFor([&] { return server.received().size() == count; }));
        settle(100); // the ids come back asynchronously
    }

    // Declared before the notifier, so the service is on the bus by the time the notifier is
    // built.
    NotificationServer server{true};
    FreedesktopNotifier notifier{QDBusConnection::sessionBus()};
    std::vector<Payload> clicks;
    std::vector<std::string> actions;
    std::vector<std::string> tokens;
};

TEST_F(NotifierClicks, AButtonComesBackWithItsKeyAndOnlyItsOwn) {
    auto withButton = downNotice();
    withButton.actions = {{"mute-hour", "Mute for 1 hour"}};
    notifier.post(withButton);
    notifier.post(downNotice());
    shown(2);
    EXPECT_EQ(server.received()[0].actions,
              (QStringList{"default", "", "mute-hour", "Mute for 1 hour"}));
    EXPECT_EQ(server.received()[1].actions, (QStringList{"default", ""}));

    server.click(2, "mute-hour"); // a button the second never had
    settle();
    EXPECT_TRUE(clicks.empty());
    server.click(1, "mute-hour");
    ASSERT_TRUE(waitFor([&] { return clicks.size() == 1; }));
    EXPECT_EQ(actions[0], "mute-hour");
    EXPECT_EQ(clicks[0], (Payload{{"server", "web1"}}));
    // This click must be dropped. The next one to come back is then the second notification's,
    // whose action is "default".
    server.click(1); // the notification is gone once a button was chosen
    server.click(2);
    ASSERT_TRUE(waitFor([&] { return clicks.size() == 2; }));
    EXPECT_EQ(actions[1], "default");
}

TEST_F(NotifierClicks, AClickComesBackWithThePayloadOnce) {
    notifier.post(downNotice());
    notifier.post({"Morrowlamp 1.4 is available", "", false, {{"update", "true"}}});
    shown(2);

    server.click(2);
    ASSERT_TRUE(waitFor([&] { return clicks.size() == 1; }));
    EXPECT_EQ(clicks[0], (Payload{{"update", "true"}}));
    // An action that was never offered is ignored without using up the notification: the plain
    // click on 1 further down still counts.
    server.click(1, "other-action");
    // The second click on the same notification finds its payload already spent.
    server.click(2);
    settle();
    EXPECT_EQ(clicks.size(), 1U);
    server.click(1);
    ASSERT_TRUE(waitFor([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks[1], (Payload{{"server", "web1"}}));
}

// A summary, or "Paired with…", has no server: a click on it still counts (the
// application opens the hub's own page), with the token the service gave for it.
TEST_F(NotifierClicks, AClickOnANotificationWithoutAPayloadCountsWithItsActivationToken) {
    notifier.post({"5 changes on the fleet", "Open the menu to see them.", false, {}});
    notifier.post(downNotice());
    shown(2);
    server.click(1, "default", "token-for-1");
    ASSERT_TRUE(waitFor([&] { return clicks.size() == 1; }));
    EXPECT_EQ(clicks[0], Payload{});
    EXPECT_EQ(tokens[0], "token-for-1");
    // No token is given this time, and the one from the first click must not be handed out again.
    server.click(2);
    ASSERT_TRUE(waitFor([&] { return clicks.size() == 2; }));
    EXPECT_EQ(tokens[1], ""); // a service that gives none
}

// A service may report a click as soon as it has answered the post, and that report
// can reach the program before the answer does: the click still counts, with its token.
TEST_F(NotifierClicks, AClickReportedAtOnceIsNotLost) {
    // The order of answer and click is a race, so it is tried twenty times.
    for (int round = 1; round <= 20; ++round) {
        notifier.post({"t", "b", false, {{"server", "s" + std::to_string(round)}}});
        ASSERT_TRUE(waitFor([&] { return server.received().size() == std::size_t(round); }));
        // Clicks without the pause that shown() makes, so the notifier may not know the id yet.
        // The number in payload and token shows that the click was matched to its own post.
        server.click(static_cast<uint>(round), "default", "token-" + QString::number(round));
        ASSERT_TRUE(waitFor([&] { return clicks.size() == std::size_t(round); }))
            << "round " << round;
        EXPECT_EQ(clicks.back(), (Payload{{"server", "s" + std::to_string(round)}}));
        EXPECT_EQ(tokens.back(), "token-" + std::to_string(round));
    }
}

TEST_F(NotifierClicks, AClosedNotificationIsForgotten) {
    notifier.post(downNotice());
    shown(1);
    server.close(1);
    server.click(1);
    settle();
    EXPECT_EQ(clicks.size(), 0U);
}

TEST_F(NotifierClicks, IgnoresClicksFromAnyoneButTheNotificationService) {
    notifier.post(downNotice());
    shown(1);

    auto impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
    // Addressed straight to the notifier's own connection, so the bus delivers it whatever the
    // notifier subscribed to. Path, interface and id are all right, and the sender is the one
    // thing that can give it away.
    QDBusMessage spoof = QDBusMessage::createTargetedSignal(
        QDBusConnection::sessionBus().baseService(), "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "ActionInvoked");
    spoof << uint(1) << QString("default");
    ASSERT_TRUE(impostor.send(spoof));
    settle();
    EXPECT_EQ(clicks.size(), 0U);
    QDBusConnection::disconnectFromBus("impostor");
}

TEST_F(NotifierClicks, KeepsOnlyTheNewestPayloadsWhenNothingIsEverClosed) {
    // Nothing is clicked or closed meanwhile, so the stored payloads would pile up without a
    // limit. The test does not pin the limit itself, just that 1 has been dropped after 300 posts
    // and 300 is kept.
    for (int i = 1; i <= 300; ++i) {
        notifier.post({"t", "b", false, {{"server", "s" + std::to_string(i)}}});
    }
    shown(300);
    server.click(1);   // long forgotten
    server.click(300); // still known
    ASSERT_TRUE(waitFor([&] { return !clicks.empty(); }));
    settle();
    // The click on 1 was sent first, so by now it would have shown up beside the one on 300.
    ASSERT_EQ(clicks.size(), 1U);
    EXPECT_EQ(clicks[0], (Payload{{"server", "s300"}}));
}

TEST(Notifier, NoButtonsWhereTheServiceShowsNone) {
    NotificationServer server(true);
    // Set before the notifier exists, so it cannot see the service with buttons first.
    server.buttons = false;
    FreedesktopNotifier notifier(QDBusConnection::sessionBus());
    auto withButton = downNotice();
    withButton.actions = {{"mute-hour", "Mute for 1 hour"}};
    notifier.post(withButton);
    ASSERT_TRUE(waitFor([&] { return server.received().size() == 1; }));
    // The button is left out, but the default action stays, so a click on the notification itself
    // still works.
    EXPECT_EQ(server.received()[0].actions, (QStringList{"default", ""}));
}

// Without a notification service nothing is shown, and the notifier says so; when one
// comes, it says how many were dropped meanwhile, and what is posted from then on shows.
TEST(Notifier, WithoutANotificationServicePostingSaysSoAndCountsWhatWasDropped) {
    FreedesktopNotifier notifier(QDBusConnection::sessionBus());
    std::vector<std::pair<bool, std::size_t>> heard;
    notifier.onAvailability(
        [&heard](bool shown, std::size_t dropped) { heard.emplace_back(shown, dropped); });
    notifier.post(downNotice());
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    notifier.post(downNotice());
    settle(200);
    EXPECT_EQ(heard, (std::vector<std::pair<bool, std::size_t>>{{false, 0}}));
    NotificationServer late(true);
    ASSERT_TRUE(late.registered());
    ASSERT_TRUE(waitFor([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard.back(), (std::pair<bool, std::size_t>{true, 2}));
    EXPECT_TRUE(late.received().empty()); // what was dropped stays dropped
    notifier.post(downNotice());
    EXPECT_TRUE(waitFor([&] { return late.received().size() == 1; }));
}

} // namespace
} // namespace morrowlamp
