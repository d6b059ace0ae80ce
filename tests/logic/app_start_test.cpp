// Start-up, the secret store's states and the timers.
#include "tests/logic/app_fixture.h"
#include "tests/support/first_hub.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

// --- start-up ------------------------------------------------------------------------

TEST_F(AppTest, LaunchWithoutAPairingOpensThePairingWindowAndReadsNothing) {
    launched();
    ASSERT_EQ(dialogs.pairs.size(), 1U);
    EXPECT_EQ(dialogs.pairs[0].address, "");
    EXPECT_EQ(tryPairing(dialogs.pairs[0], "box.lan")->request.body,
              R"({"code":"ABCD-EFGH","name":"Morrowlamp · desk"})");
    EXPECT_EQ(transport->count(fleetPath), 0U);
    EXPECT_EQ(transport->count(waitPath), 0U);
    EXPECT_EQ(transport->count(manifestPath), 1U); // the quiet update check
    ASSERT_FALSE(status.shown.empty());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));

    const auto drawn = status.shown.size();
    timers.advance(30s); // a tick only redraws
    EXPECT_EQ(transport->count(fleetPath), 0U);
    EXPECT_EQ(status.shown.size(), drawn + 1);
}

TEST_F(AppTest, LaunchWithAPairingReadsOnceAndWaitsOnce) {
    pairStored();
    launched();
    EXPECT_TRUE(dialogs.pairs.empty());
    EXPECT_EQ(transport->count(fleetPath), 1U);
    EXPECT_EQ(transport->count(waitPath), 1U);
    EXPECT_TRUE(status.shown.empty()); // nothing shown until the first read ends
    const auto request = transport->find(fleetPath)->request;
    EXPECT_EQ(request.url, hubAddress + "/api/v1/fleet?lang=en");
    EXPECT_EQ(request.headers[1],
              (std::pair<std::string, std::string>{"Authorization", "Bearer tok"}));

    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    EXPECT_TRUE(notifier.posted.empty()); // nothing to compare the first snapshot with
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::red, " 2"}));
    EXPECT_EQ(watchOf(*app).lastRead(), clock.time);
    EXPECT_FALSE(watchOf(*app).reading());
}

TEST_F(AppTest, ALockedStoreKeepsThePairingAndAsksToUnlockOnlyAtStartAndOnRequest) {
    pairStored();
    keychain.unusable = Keychain::Found::locked;
    launched();
    EXPECT_TRUE(dialogs.pairs.empty());
    EXPECT_TRUE(firstHub(*app).isPaired());
    EXPECT_EQ(firstHub(*app).pairing().keyringTrouble(), KeyringTrouble::locked);
    // The eye shows, grey and asking; the menu says what is wrong and offers the unlock.
    ASSERT_FALSE(status.shown.empty());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));
    const auto menu = status.menu();
    ASSERT_GE(menu.size(), 3U);
    EXPECT_EQ(menu[1].title, "The keyring is locked: unlock it to watch https://box.lan:8490");
    EXPECT_EQ(menu[2].title, "Unlock the keyring…");
    EXPECT_TRUE(hasEntry(menu, "Check now"));
    EXPECT_FALSE(hasEntry(menu, "Not paired with a hub yet"));
    EXPECT_EQ(keychain.lookups, std::vector<bool>{true}); // one unlock prompt, at start
    EXPECT_EQ(transport->count(fleetPath), 0U);

    timers.advance(61s); // the read timer and a wake ask nothing of the store
    wake.wake();
    EXPECT_EQ(keychain.lookups.size(), 1U);
    keychain.changed(); // the store moved, still locked: asked again, quietly
    EXPECT_EQ(keychain.lookups, (std::vector<bool>{true, false}));
    app->status().checkNow(); // the user asks: the store may prompt again
    app->status().openHub(hubAddress);
    EXPECT_EQ(keychain.lookups, (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(browsers.opened.size(), 1U); // the hub's page needs no token
    EXPECT_EQ(transport->count(fleetPath), 0U);

    keychain.unusable.reset(); // unlocked
    keychain.changed();
    EXPECT_FALSE(firstHub(*app).pairing().keyringTrouble());
    EXPECT_EQ(transport->count(fleetPath), 1U);
    EXPECT_EQ(transport->count(waitPath), 1U);
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::red, " 2"}));
    keychain.changed(); // nothing new in the store: no second watch
    EXPECT_EQ(transport->count(fleetPath), 1U);
    EXPECT_EQ(transport->count(waitPath), 1U);
}

// An unlock prompt open in the store answers every request made while it is open: a
// second prompt never queues behind it.
TEST_F(AppTest, OneUnlockPromptAtATime) {
    pairStored();
    keychain.unusable = Keychain::Found::locked;
    launched();
    keychain.hold = true;
    app->status().unlock(); // the prompt opens
    app->status().checkNow();
    app->status().openServer(hubAddress, "web1");
    status.menu()[2].action(); // "Unlock the keyring…"
    EXPECT_EQ(keychain.lookups, (std::vector<bool>{true, true}));
    keychain.unusable.reset(); // the user unlocks
    keychain.release();
    EXPECT_FALSE(firstHub(*app).pairing().keyringTrouble());
    EXPECT_EQ(transport->count(fleetPath), 1U);
    app->status().checkNow(); // unlocked: nothing more to ask the store
    EXPECT_EQ(keychain.lookups.size(), 2U);
}

TEST_F(AppTest, NoStoreAtAllIsShownAndWatchingStartsWhenOneAppears) {
    pairStored();
    keychain.unusable = Keychain::Found::unavailable;
    launched();
    EXPECT_TRUE(dialogs.pairs.empty());
    EXPECT_EQ(firstHub(*app).pairing().keyringTrouble(), KeyringTrouble::absent);
    ASSERT_FALSE(status.shown.empty());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));
    const auto menu = status.menu();
    ASSERT_GE(menu.size(), 2U);
    EXPECT_EQ(menu[1].title, "No keyring is running: start one (GNOME Keyring, KeePassXC or "
                             "KWallet) to watch https://box.lan:8490");
    EXPECT_FALSE(hasEntry(menu, "Unlock the keyring…"));
    keychain.unusable.reset(); // a keyring starts
    keychain.changed();
    EXPECT_FALSE(firstHub(*app).pairing().keyringTrouble());
    EXPECT_FALSE(hasEntry(status.menu(), menu[1].title));
    EXPECT_EQ(transport->count(fleetPath), 1U);
}

// Before any pairing, a keyring that will not keep the token shows in the menu, not
// only once the user has typed a code.
struct UnpairedStoreCase {
    Keychain::Found said;
    std::string line;
    bool unlocks;
};

class UnpairedStore : public AppTest, public ::testing::WithParamInterface<UnpairedStoreCase> {};

TEST_P(UnpairedStore, IsNamedBeforePairing) {
    const auto& [said, line, unlocks] = GetParam();
    keychain.unusable = said;
    launched();
    EXPECT_EQ(dialogs.pairs.size(), 1U);                   // the pairing window opens all the same
    EXPECT_EQ(keychain.lookups, std::vector<bool>{false}); // asked quietly: no prompt
    EXPECT_FALSE(firstHub(*app).isPaired());
    auto menu = status.menu();
    ASSERT_GE(menu.size(), 2U);
    EXPECT_EQ(menu[0].title, "Not paired with a hub yet");
    EXPECT_EQ(menu[1].title, line);
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));
    EXPECT_EQ(hasEntry(menu, "Unlock the keyring…"), unlocks);
    if (unlocks) {
        menu[2].action(); // the user asks: now the store may prompt
        EXPECT_EQ(keychain.lookups, (std::vector<bool>{false, true}));
    }

    keychain.unusable.reset(); // unlocked, or a keyring started
    keychain.changed();
    EXPECT_FALSE(firstHub(*app).pairing().keyringTrouble());
    EXPECT_FALSE(hasEntry(status.menu(), line));
    EXPECT_FALSE(firstHub(*app).isPaired());
    EXPECT_EQ(transport->count(fleetPath), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    States, UnpairedStore,
    ::testing::Values(
        UnpairedStoreCase{Keychain::Found::locked,
                          "The keyring is locked: unlock it before pairing with a hub", true},
        UnpairedStoreCase{Keychain::Found::unavailable,
                          "No keyring is running: start one (GNOME Keyring, KeePassXC or "
                          "KWallet) before pairing with a hub",
                          false}));

TEST_F(AppTest, AUsableStoreSaysNothingBeforePairing) {
    launched();
    EXPECT_EQ(keychain.lookups, std::vector<bool>{false});
    EXPECT_FALSE(firstHub(*app).pairing().keyringTrouble());
    const auto menu = status.menu();
    ASSERT_GE(menu.size(), 2U);
    EXPECT_EQ(menu[0].title, "Not paired with a hub yet");
    EXPECT_TRUE(menu[1].separator);
}

TEST_F(AppTest, AStoreThatAnswersLateHoldsNothingUp) {
    pairStored();
    keychain.hold = true;
    launched();
    EXPECT_TRUE(dialogs.pairs.empty());
    EXPECT_TRUE(status.shown.empty());
    EXPECT_TRUE(hasEntry(status.menu(), "Check now"));
    EXPECT_EQ(transport->count(manifestPath), 1U); // the rest of the start went on
    keychain.release();
    EXPECT_EQ(transport->count(fleetPath), 1U);
    EXPECT_EQ(transport->count(waitPath), 1U);
}

TEST_F(AppTest, AStoreWithoutTheTokenAtStartOpensThePairingWindow) {
    settings.values[std::string(SettingKeys::hub)] = hubAddress;
    launched();
    ASSERT_EQ(dialogs.pairs.size(), 1U);
    EXPECT_EQ(dialogs.pairs[0].address, hubAddress);
    EXPECT_FALSE(firstHub(*app).isPaired());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));
    EXPECT_TRUE(hasEntry(status.menu(), "Not paired with a hub yet"));
}

// The timer's read while one is in flight is dropped, not queued. A wake replaces the
// read under way, which may hang on a connection the sleep killed: never two at once.
TEST_F(AppTest, TheReadTimerAndTheWakeAskForReadsButNeverTwoAtOnce) {
    watching();
    timers.advance(30s);
    EXPECT_EQ(transport->count(fleetPath), 2U);
    timers.advance(30s);
    EXPECT_EQ(transport->count(fleetPath), 2U);
    const auto underWay = transport->find(fleetPath);
    wake.wake();
    EXPECT_TRUE(underWay->finished);
    EXPECT_EQ(transport->count(fleetPath), 3U);
    EXPECT_FALSE(watchOf(*app).trouble()); // the dropped read's end is no failure
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    EXPECT_FALSE(transport->find(fleetPath));
    wake.wake();
    EXPECT_EQ(transport->count(fleetPath), 4U);
}

TEST_F(AppTest, TheUpdateTimerChecksOnlyWhenTheLastCheckIsADayOld) {
    launched();
    ASSERT_TRUE(transport->answer(
        manifestPath,
        TransportResponse{200, R"({"version":"1.2.0","url":"https://example.org/d"})"}));
    ASSERT_TRUE(app->updates().lastCheck());
    clock.time += 82799s;
    timers.advance(6h);
    EXPECT_EQ(transport->count(manifestPath), 1U);
    clock.time += 1s; // exactly 82800 s after the check
    timers.advance(6h);
    EXPECT_EQ(transport->count(manifestPath), 2U);
}

TEST_F(AppTest, TheUpdateTimerChecksAgainAfterAFailedCheck) {
    launched();
    ASSERT_TRUE(transport->answer(manifestPath, TransportFailure{"no network"}));
    EXPECT_FALSE(app->updates().lastCheck());
    EXPECT_TRUE(dialogs.alerts.empty()); // quiet
    timers.advance(6h);
    EXPECT_EQ(transport->count(manifestPath), 2U);
}

// Where no panel shows the eye, the status window shows what the menu would: at once
// when a hub is paired, else once the pairing holds. Every launch of the running
// program shows it too, with the launcher's token, unless a pairing window is to come.
TEST_F(AppTest, TheStatusWindowShowsWhereNoPanelDoesAndAtEveryLaunch) {
    launched();
    ASSERT_TRUE(status.panel);
    ASSERT_EQ(dialogs.pairs.size(), 1U);
    status.panel(false);                   // the grace is over, and no panel came
    EXPECT_TRUE(status.presented.empty()); // the pairing window is the one to see
    tryPairing(dialogs.pairs[0], hubAddress)
        ->complete(TransportResponse{200, R"({"token":"t","user":"u","hub":"h"})"});
    EXPECT_EQ(status.presented, (std::vector<std::string>{""}));

    app->activate(std::nullopt, "launcher");
    EXPECT_EQ(status.presented, (std::vector<std::string>{"", "launcher"}));
    app->activate("https://other.lan", "further"); // a further hub: its pairing window
    EXPECT_EQ(status.presented.size(), 2U);
    EXPECT_EQ(dialogs.pairs.back().activationToken, "further");

    // Paired at start, with a panel that never came.
    status.presented.clear();
    app.reset();
    watching();
    EXPECT_TRUE(status.presented.empty()); // a panel may yet come
    status.panel(false);
    EXPECT_EQ(status.presented, (std::vector<std::string>{""}));
}

// Where no panel shows the eye the user is told so once, across starts, until a panel
// has shown it again; a click on that notification brings up the window.
TEST_F(AppTest, WithoutAPanelTheUserIsToldOnceUntilAPanelShowsTheEyeAgain) {
    const std::string told = "Morrowlamp keeps watching without a panel icon";
    const auto times = [&] {
        return std::count_if(notifier.posted.begin(), notifier.posted.end(),
                             [&](const Notification& one) { return one.title == told; });
    };
    watching();
    status.panel(false);
    ASSERT_EQ(times(), 1);
    const auto notice = *std::find_if(notifier.posted.begin(), notifier.posted.end(),
                                      [&](const Notification& one) { return one.title == told; });
    EXPECT_NE(notice.body.find("AppIndicator"), std::string::npos);
    status.presented.clear();
    app->notificationClicked(notice.payload, "default", "from-the-click");
    EXPECT_EQ(status.presented, (std::vector<std::string>{"from-the-click"}));

    app.reset(); // the next start, still without a panel
    watching();
    status.panel(false);
    EXPECT_EQ(times(), 1);

    status.panel(true); // a panel came
    app.reset();
    watching();
    status.panel(false);
    EXPECT_EQ(times(), 2);
}

// Where no panel shows the eye, a hub's trouble is told as it starts, once, naming the
// hub; a refusal's notification opens the pairing window for it, any other the window.
// Where the eye shows, a read raises nothing.
TEST_F(AppTest, WithoutAPanelAHubsTroubleIsToldAsItStarts) {
    const auto troubles = [&] {
        std::vector<std::string> out;
        for (const auto& one : notifier.posted) {
            if (one.title == "hub") {
                out.push_back(one.body);
            }
        }
        return out;
    };
    watching();
    ASSERT_EQ(app->hubs().front()->name(), "hub");
    timers.advance(AppDelegate::readInterval);
    ASSERT_TRUE(transport->answer(fleetPath, TransportResponse{401, "revoked"}));
    EXPECT_TRUE(troubles().empty()); // the eye shows it

    app.reset();
    watching();
    status.panel(false);
    timers.advance(AppDelegate::readInterval);
    ASSERT_TRUE(transport->answer(fleetPath, TransportResponse{401, "revoked"}));
    ASSERT_EQ(troubles(), (std::vector<std::string>{"The hub refused the app: pair it again"}));
    timers.advance(AppDelegate::readInterval);
    ASSERT_TRUE(transport->answer(fleetPath, TransportResponse{401, "revoked"}));
    EXPECT_EQ(troubles().size(), 1U); // still the same trouble
    const auto refusal = notifier.posted.back();
    dialogs.pairs.clear();
    app->notificationClicked(refusal.payload, "default", "click");
    ASSERT_EQ(dialogs.pairs.size(), 1U);
    EXPECT_EQ(dialogs.pairs[0].address, hubAddress);
    EXPECT_EQ(dialogs.pairs[0].activationToken, "click");

    // Fine again, then away: told once more, and its click shows the window.
    timers.advance(AppDelegate::readInterval);
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    timers.advance(AppDelegate::readInterval);
    ASSERT_TRUE(transport->answer(fleetPath, TransportFailure{"refused"}));
    timers.advance(1s);
    while (transport->answer(fleetPath, TransportFailure{"refused"}) ||
           transport->answer("wait?since=0", TransportFailure{"refused"})) {
    }
    ASSERT_EQ(troubles().size(), 2U);
    EXPECT_EQ(troubles().back(), "The hub does not answer");
    status.presented.clear();
    app->notificationClicked(notifier.posted.back().payload, "default", "tok");
    EXPECT_EQ(status.presented, (std::vector<std::string>{"tok"}));
}

} // namespace
} // namespace morrowlamp
