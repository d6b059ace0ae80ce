#include "logic/app_delegate.h"
#include "logic/setting_keys.h"
#include "tests/support/fakes.h"
#include "tests/support/fleet_builder.h"
#include "tools/common/fleet_writer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

const std::string hubAddress = "https://box.lan:8490";
const std::string fleetPath = "/api/v1/fleet?";
const std::string waitPath = "/api/v1/fleet/wait";
const std::string manifestPath = "/linux/latest.json";

TransportResponse fleetAnswer(const Fleet& fleet) {
    return {200, FleetWriter::toJson(fleet)};
}
TransportResponse generation(std::uint64_t gen) {
    return {200, "{\"gen\":" + std::to_string(gen) + "}"};
}

Fleet twoProblems() {
    return fleet({reachable("web1", {problem("bad", "disk full")}, "bad"),
                  reachable("db1", {problem("warn", "lag", 1, "c2")}, "warn"), reachable("mail")});
}

class AppTest : public ::testing::Test, protected FakeRig {
protected:
    void pairStored(const std::string& token = "tok") {
        settings.values[std::string(SettingKeys::hub)] = hubAddress;
        keychain.tokens[hubAddress] = token;
    }

    AppDelegate& launched() {
        app = std::make_unique<AppDelegate>(services());
        app->launch();
        return *app;
    }

    // Launch paired, and answer the first read with `first`.
    AppDelegate& watching(const Fleet& first = twoProblems()) {
        pairStored();
        launched();
        EXPECT_TRUE(transport->answer(fleetPath, fleetAnswer(first)));
        return *app;
    }

    // Tries the pairing window's call with `address` and a code: the request it sends.
    std::shared_ptr<FakeTransport::Call> tryPairing(const PairRequest& request,
                                                    const std::string& address) {
        request.pair(address, "ABCD-EFGH", std::nullopt, [](const PairRequest::Outcome&) {});
        return transport->calls.back();
    }

    std::unique_ptr<AppDelegate> app;
};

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
    ASSERT_EQ(status.shown.size(), 1U);
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));

    timers.advance(30s); // a tick only redraws
    EXPECT_EQ(transport->count(fleetPath), 0U);
    EXPECT_EQ(status.shown.size(), 2U);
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
    EXPECT_EQ(app->lastRead(), clock.time);
    EXPECT_FALSE(app->reading());
}

// --- the secret store's states ---------------------------------------------------------

bool hasEntry(const std::vector<MenuEntry>& menu, const std::string& title) {
    return std::any_of(menu.begin(), menu.end(),
                       [&](const MenuEntry& entry) { return entry.title == title; });
}

TEST_F(AppTest, ALockedStoreKeepsThePairingAndAsksToUnlockOnlyAtStartAndOnRequest) {
    pairStored();
    keychain.unusable = Keychain::Found::locked;
    launched();
    EXPECT_TRUE(dialogs.pairs.empty());
    EXPECT_TRUE(app->paired());
    EXPECT_TRUE(app->storeUnusable());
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
    app->checkNow(); // the user asks: the store may prompt again
    app->openHub();
    EXPECT_EQ(keychain.lookups, (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(browsers.opened.size(), 1U); // the hub's page needs no token
    EXPECT_EQ(transport->count(fleetPath), 0U);

    keychain.unusable.reset(); // unlocked
    keychain.changed();
    EXPECT_FALSE(app->storeUnusable());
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
    app->unlock(); // the prompt opens
    app->checkNow();
    app->openServer("web1");
    status.menu()[2].action(); // "Unlock the keyring…"
    EXPECT_EQ(keychain.lookups, (std::vector<bool>{true, true}));
    keychain.unusable.reset(); // the user unlocks
    keychain.release();
    EXPECT_FALSE(app->keyringTrouble());
    EXPECT_EQ(transport->count(fleetPath), 1U);
    app->checkNow(); // unlocked: nothing more to ask the store
    EXPECT_EQ(keychain.lookups.size(), 2U);
}

TEST_F(AppTest, NoStoreAtAllIsShownAndWatchingStartsWhenOneAppears) {
    pairStored();
    keychain.unusable = Keychain::Found::unavailable;
    launched();
    EXPECT_TRUE(dialogs.pairs.empty());
    EXPECT_EQ(app->keyringTrouble(), KeyringTrouble::absent);
    ASSERT_FALSE(status.shown.empty());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));
    const auto menu = status.menu();
    ASSERT_GE(menu.size(), 2U);
    EXPECT_EQ(menu[1].title, "No keyring is running: start one (GNOME Keyring, KeePassXC or "
                             "KWallet) to watch https://box.lan:8490");
    EXPECT_FALSE(hasEntry(menu, "Unlock the keyring…"));
    keychain.unusable.reset(); // a keyring starts
    keychain.changed();
    EXPECT_FALSE(app->keyringTrouble());
    EXPECT_FALSE(hasEntry(status.menu(), menu[1].title));
    EXPECT_EQ(transport->count(fleetPath), 1U);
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
    EXPECT_FALSE(app->paired());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));
    EXPECT_TRUE(hasEntry(status.menu(), "Not paired with a hub yet"));
}

TEST_F(AppTest, TheReadTimerAndTheWakeAskForReadsButNeverTwoAtOnce) {
    watching();
    timers.advance(30s);
    EXPECT_EQ(transport->count(fleetPath), 2U);
    wake.wake(); // a read is in flight: dropped, not queued
    EXPECT_EQ(transport->count(fleetPath), 2U);
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    wake.wake();
    EXPECT_EQ(transport->count(fleetPath), 3U);
}

TEST_F(AppTest, TheUpdateTimerChecksOnlyWhenTheLastCheckIsADayOld) {
    launched();
    ASSERT_TRUE(transport->answer(
        manifestPath,
        TransportResponse{200, R"({"version":"1.2.0","url":"https://example.org/d"})"}));
    ASSERT_TRUE(app->lastUpdateCheck());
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
    EXPECT_FALSE(app->lastUpdateCheck());
    EXPECT_TRUE(dialogs.alerts.empty()); // quiet
    timers.advance(6h);
    EXPECT_EQ(transport->count(manifestPath), 2U);
}

// --- reads ---------------------------------------------------------------------------

TEST_F(AppTest, AFailedReadKeepsTheLastSnapshotAndSaysWhy) {
    watching();
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(fleetPath, TransportFailure{"timed out"}));
    EXPECT_EQ(app->trouble(), "The hub does not answer");
    EXPECT_FALSE(app->needsPair());
    ASSERT_TRUE(app->fleet());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " 2"}));

    timers.advance(30s);
    ASSERT_TRUE(transport->answer(fleetPath, TransportResponse{401, "revoked"}));
    EXPECT_EQ(app->trouble(), "The hub refused the app: pair it again");
    EXPECT_TRUE(app->needsPair());
    EXPECT_TRUE(app->fleet());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));

    timers.advance(30s);
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(fleet({reachable("web1")}))));
    EXPECT_FALSE(app->trouble());
    EXPECT_FALSE(app->needsPair());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::green, ""}));
}

TEST_F(AppTest, AnUndecodableSnapshotIsAFailedRead) {
    watching();
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(fleetPath, TransportResponse{200, R"({"hub":{}})"}));
    EXPECT_EQ(app->trouble(), "The hub does not answer");
}

// --- the long poll -------------------------------------------------------------------

TEST_F(AppTest, TheLongPollReadsWhenTheGenerationMoves) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(7))); // first answer: no read
    EXPECT_EQ(transport->count(fleetPath), 1U);
    EXPECT_NE(transport->find(waitPath)->request.url.find("since=7"), std::string::npos);
    ASSERT_TRUE(transport->answer(waitPath, generation(7))); // same: no read
    EXPECT_EQ(transport->count(fleetPath), 1U);
    timers.advance(1s); // the spacing after an unchanged answer
    ASSERT_TRUE(transport->answer(waitPath, generation(3))); // down counts as well
    EXPECT_EQ(transport->count(fleetPath), 2U);
    timers.advance(1s); // an answer at once: the next wait keeps the spacing
    ASSERT_TRUE(transport->find(waitPath));
    EXPECT_NE(transport->find(waitPath)->request.url.find("since=3"), std::string::npos);
    EXPECT_EQ(transport->find(waitPath)->request.timeoutSeconds, 45);
}

TEST_F(AppTest, AGenerationOfZeroNeverReads) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(0)));
    timers.advance(1s);
    ASSERT_TRUE(transport->answer(waitPath, generation(0)));
    timers.advance(1s);
    EXPECT_EQ(transport->count(fleetPath), 1U);
    EXPECT_NE(transport->find(waitPath)->request.url.find("since=0"), std::string::npos);
}

TEST_F(AppTest, AnUnchangedAnswerSoonerThanASecondWaitsOutTheSecond) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(5)));
    // A hub that answers at once with the same generation, again and again.
    ASSERT_TRUE(transport->answer(waitPath, generation(5)));
    EXPECT_EQ(app->waiter()->state(), LongPoll::State::pausing);
    EXPECT_FALSE(transport->find(waitPath));
    timers.advance(999ms);
    EXPECT_FALSE(transport->find(waitPath));
    timers.advance(1ms);
    ASSERT_TRUE(transport->find(waitPath));
    EXPECT_NE(transport->find(waitPath)->request.url.find("since=5"), std::string::npos);
    // Held for the spacing or longer, as a hub should: asked again at once.
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(waitPath, generation(5)));
    EXPECT_TRUE(transport->find(waitPath));
    // A changed generation is read at once; the next wait keeps the spacing all the same.
    ASSERT_TRUE(transport->answer(waitPath, generation(6)));
    EXPECT_EQ(transport->count(fleetPath), 2U);
    EXPECT_FALSE(transport->find(waitPath));
    timers.advance(1s);
    EXPECT_TRUE(transport->find(waitPath));
    // Cancelling ends the spacing at once, like a pause.
    ASSERT_TRUE(transport->answer(waitPath, generation(6)));
    auto loop = app->waiter();
    EXPECT_EQ(loop->state(), LongPoll::State::pausing);
    app->forget();
    EXPECT_EQ(loop->state(), LongPoll::State::ended);
    timers.advance(5s);
    EXPECT_FALSE(transport->find(waitPath));
}

// A hub whose generation moves at every answer, answering at once: about one wait and
// one read a second, however fast it answers.
TEST_F(AppTest, AHubThatChangesOnEveryAnswerIsReadAboutOnceASecond) {
    watching();
    std::uint64_t gen = 1;
    ASSERT_TRUE(transport->answer(waitPath, generation(gen))); // the loop's first answer
    const std::size_t readsBefore = transport->count(fleetPath);
    for (int step = 0; step < 100; ++step) { // ten seconds, in tenths
        transport->answer(waitPath, generation(++gen));
        transport->answer(fleetPath, fleetAnswer(twoProblems()));
        timers.advance(100ms);
    }
    const std::size_t reads = transport->count(fleetPath) - readsBefore;
    EXPECT_GE(reads, 9U);
    EXPECT_LE(reads, 11U);
    EXPECT_GE(transport->count(waitPath), 9U);
    EXPECT_LE(transport->count(waitPath), 12U);
}

// Changes within a second of a read fold into one read at the second's end; one that
// comes while a read is under way is read once that read is done, never beside it.
TEST_F(AppTest, ChangesFoldIntoOneReadAndNeverDoubleOne) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(1)));
    timers.advance(5s);
    ASSERT_TRUE(transport->answer(waitPath, generation(2)));
    EXPECT_EQ(transport->count(fleetPath), 2U); // the first change after a quiet second: at once
    timers.advance(1s);
    ASSERT_TRUE(transport->answer(waitPath, generation(3))); // while that read is under way
    timers.advance(1s);
    ASSERT_TRUE(transport->answer(waitPath, generation(4)));
    timers.advance(1s);
    EXPECT_EQ(transport->count(fleetPath), 2U); // never two at once
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    EXPECT_EQ(transport->count(fleetPath), 3U); // 3 and 4, in one read
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    timers.advance(5s);
    EXPECT_EQ(transport->count(fleetPath), 3U);
}

TEST_F(AppTest, TheLongPollEndsOn404AndOnRefusal) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, TransportResponse{404, "no"}));
    EXPECT_EQ(app->waiter()->state(), LongPoll::State::ended);
    EXPECT_FALSE(transport->find(waitPath));
    timers.advance(10s);
    EXPECT_FALSE(transport->find(waitPath));

    app->startWaiting();
    ASSERT_TRUE(transport->answer(waitPath, TransportResponse{401, "revoked"}));
    EXPECT_EQ(app->waiter()->state(), LongPoll::State::ended);
    EXPECT_EQ(transport->count(fleetPath), 2U); // the refusal is read, and so shown
}

TEST_F(AppTest, OtherWaitFailuresPauseFiveSecondsAndTryAgainWithTheSameGeneration) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(4)));
    for (const TransportResult& failure :
         {TransportResult(TransportResponse{500, "oops"}),
          TransportResult(TransportFailure{"No answer within 45 seconds."}),
          TransportResult(TransportResponse{200, "not json"})}) {
        ASSERT_TRUE(transport->answer(waitPath, failure));
        EXPECT_EQ(app->waiter()->state(), LongPoll::State::pausing);
        EXPECT_FALSE(transport->find(waitPath));
        timers.advance(4999ms);
        EXPECT_FALSE(transport->find(waitPath));
        timers.advance(1ms);
        ASSERT_TRUE(transport->find(waitPath));
        EXPECT_NE(transport->find(waitPath)->request.url.find("since=4"), std::string::npos);
    }
}

TEST_F(AppTest, CancellingEndsAPendingWaitOrPauseAtOnce) {
    watching();
    auto first = app->waiter();
    app->startWaiting(); // cancels the running loop
    EXPECT_EQ(first->state(), LongPoll::State::ended);
    ASSERT_TRUE(transport->answer(waitPath, TransportResponse{503, "busy"}));
    auto second = app->waiter();
    EXPECT_EQ(second->state(), LongPoll::State::pausing);
    app->forget();
    EXPECT_EQ(second->state(), LongPoll::State::ended);
    EXPECT_FALSE(app->waiter());
    timers.advance(10s);
    EXPECT_FALSE(transport->find(waitPath));
}

// The network back, or on another route: a read at once, and the wait sent again in
// place of one open on the old network, without waiting out a pause.
TEST_F(AppTest, TheNetworkComingBackReadsAndSendsTheWaitAgain) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, TransportFailure{"Network unreachable"}));
    const auto pausing = app->waiter();
    ASSERT_EQ(pausing->state(), LongPoll::State::pausing);
    wake.networkBack();
    EXPECT_EQ(transport->count(fleetPath), 2U);
    EXPECT_EQ(pausing->state(), LongPoll::State::ended);
    EXPECT_EQ(app->waiter()->state(), LongPoll::State::waiting);
    const auto open = transport->find(waitPath);
    ASSERT_TRUE(open);

    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    wake.networkBack(); // the open wait is cancelled, and another sent
    EXPECT_TRUE(open->finished);
    EXPECT_TRUE(transport->find(waitPath));
    EXPECT_EQ(transport->count(fleetPath), 3U);
}

TEST_F(AppTest, TheNetworkComingBackLeavesALoopTheHubEndedEnded) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, TransportResponse{404, "no"}));
    wake.networkBack();
    EXPECT_EQ(transport->count(fleetPath), 2U); // the read still comes
    EXPECT_EQ(app->waiter()->state(), LongPoll::State::ended);
    EXPECT_FALSE(transport->find(waitPath));
}

// --- notifications -------------------------------------------------------------------

TEST_F(AppTest, NotifiesOneByOneUpToFourThenOnceInSummary) {
    watching(
        fleet({reachable("a"), reachable("b"), reachable("c"), reachable("d"), reachable("e")}));
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(
        fleetPath, fleetAnswer(fleet(
                       {down("a", "refused"), down("b"), reachable("c", {problem("bad", "disk")}),
                        reachable("d", {problem("warn", "load")}), reachable("e")}))));
    ASSERT_EQ(notifier.posted.size(), 4U);
    EXPECT_EQ(notifier.posted[0].title, "a does not answer");
    EXPECT_EQ(notifier.posted[0].body, "refused");
    EXPECT_TRUE(notifier.posted[0].sound);
    EXPECT_EQ(notifier.posted[0].payload,
              (std::map<std::string, std::string>{{"hub", hubAddress}, {"server", "a"}}));
    EXPECT_EQ(notifier.posted[2].title, "c: bad");
    EXPECT_EQ(notifier.posted[3].title, "d: warning");
    EXPECT_FALSE(notifier.posted[3].sound);

    notifier.posted.clear();
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(fleetPath,
                                  fleetAnswer(fleet({reachable("a"), reachable("b"), reachable("c"),
                                                     reachable("d"), down("e")}))));
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "5 changes on the fleet");
    EXPECT_EQ(notifier.posted[0].body, "Open the menu bar icon to see them.");
    EXPECT_FALSE(notifier.posted[0].sound);
    EXPECT_EQ(notifier.posted[0].payload,
              (std::map<std::string, std::string>{{"hub", hubAddress}})); // the hub's own page
}

TEST_F(AppTest, OnlyWantedKindsAreNotifiedAndBackFollowsDown) {
    launched();
    settings.values["notify.down"] = false;
    settings.values["notify.bad"] = std::string("no"); // not a boolean: counts as true
    app->notify({{Change::Kind::back, "a", ""},
                 {Change::Kind::down, "b", ""},
                 {Change::Kind::bad, "c", "x"}});
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "c: bad");
    notifier.posted.clear();
    settings.values["notify.down"] = true;
    app->notify({{Change::Kind::back, "a", ""}});
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "a answers again");
}

TEST_F(AppTest, AutomaticActionsAreTitledByTheirState) {
    launched();
    app->notify({{Change::Kind::automatic, "a", "restarted nginx", ActionState::done, ""},
                 {Change::Kind::automatic, "b", "t", ActionState::failed, "restart"},
                 {Change::Kind::automatic, "c", "t", ActionState::off, ""},
                 {Change::Kind::automatic, "d", "t", {}, ""}});
    ASSERT_EQ(notifier.posted.size(), 4U);
    EXPECT_EQ(notifier.posted[0].title, "a: fixed on its own");
    EXPECT_EQ(notifier.posted[0].body, "restarted nginx");
    EXPECT_FALSE(notifier.posted[0].sound);
    EXPECT_EQ(notifier.posted[1].title, "b: a fix on its own failed");
    EXPECT_EQ(notifier.posted[1].body, "restart\nt");
    EXPECT_TRUE(notifier.posted[1].sound);
    EXPECT_EQ(notifier.posted[2].title, "c: autonomy turned itself off");
    EXPECT_EQ(notifier.posted[3].title, "d: needs you");
    EXPECT_TRUE(notifier.posted[3].sound);
}

TEST_F(AppTest, SevenChangesOfWhichThreeAreWantedGiveThreeNotifications) {
    launched();
    settings.values["notify.warn"] = false;
    std::vector<Change> found;
    for (int i = 0; i < 4; ++i) {
        found.emplace_back(Change::Kind::warn, "w" + std::to_string(i), "x");
    }
    for (int i = 0; i < 3; ++i) {
        found.emplace_back(Change::Kind::resolved, "r" + std::to_string(i), "x");
    }
    app->notify(found);
    EXPECT_EQ(notifier.posted.size(), 3U);
}

TEST_F(AppTest, NothingIsPostedWhenTheApplicationIsNotIdentified) {
    app = std::make_unique<AppDelegate>([&] {
        auto out = services();
        out.applicationIdentified = false;
        return out;
    }());
    app->launch();
    app->notify({{Change::Kind::down, "a", ""}});
    EXPECT_TRUE(notifier.posted.empty());
    EXPECT_FALSE(notifier.clicked);
}

TEST_F(AppTest, AClickOpensTheServersPageTheHubOrTheDownload) {
    watching();
    settings.values["browser"] = std::string("alpha.desktop");
    notifier.clicked({{"server", "web 1"}}, "");
    notifier.clicked({}, "token-2");            // a summary, or "Paired with…"
    notifier.clicked({{"update", "true"}}, ""); // no update known: nothing
    ASSERT_EQ(browsers.opened.size(), 2U);
    EXPECT_EQ(browsers.opened[0], (std::pair<std::string, std::optional<std::string>>{
                                      hubAddress + "/agents/web%201/", "alpha.desktop"}));
    EXPECT_EQ(browsers.opened[1].first, hubAddress);
    EXPECT_EQ(browsers.tokens, (std::vector<std::string>{"", "token-2"}));
}

// --- forgetting and pairing ----------------------------------------------------------

// A notification names the hub it came from: after pairing with another hub, a click
// on an earlier one opens the page on the hub it came from, never the same name on the
// new hub.
TEST_F(AppTest, AClickOpensThePageOnTheHubTheNotificationCameFrom) {
    watching(fleet({reachable("web1")}));
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(fleet({down("web1")}))));
    ASSERT_EQ(notifier.posted.size(), 1U);
    const auto earlier = notifier.posted[0].payload;
    EXPECT_EQ(earlier.at("hub"), hubAddress);

    app->paired("https://other.lan", {"new-token", "ana", "other"});
    ASSERT_EQ(notifier.posted.size(), 2U);
    EXPECT_EQ(notifier.posted[1].payload.at("hub"), "https://other.lan"); // "Paired with…"
    notifier.clicked(earlier, "");
    notifier.clicked(notifier.posted[1].payload, "");
    ASSERT_EQ(browsers.opened.size(), 2U);
    EXPECT_EQ(browsers.opened[0].first, hubAddress + "/agents/web1/");
    EXPECT_EQ(browsers.opened[1].first, "https://other.lan");
}

TEST_F(AppTest, ForgettingRemovesThePairingAndClearsTheState) {
    watching();
    settings.values["browser"] = std::string("alpha.desktop");
    app->forget();
    EXPECT_FALSE(settings.string(SettingKeys::hub));
    EXPECT_TRUE(keychain.tokens.empty());
    EXPECT_FALSE(app->fleet());
    EXPECT_FALSE(app->lastRead());
    EXPECT_FALSE(app->client());
    EXPECT_EQ(settings.string(SettingKeys::browser), "alpha.desktop");
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));
}

TEST_F(AppTest, PairingWithAnotherHubReplacesTheOldToken) {
    watching();
    app->paired("https://other.lan", {"new-token", "ana", "other"});
    EXPECT_EQ(keychain.tokens,
              (std::map<std::string, std::string>{{"https://other.lan", "new-token"}}));
    EXPECT_EQ(settings.string(SettingKeys::hub), "https://other.lan");
    EXPECT_FALSE(app->fleet());
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "Morrowlamp");
    EXPECT_EQ(notifier.posted[0].body, "Paired with other as ana.");
    ASSERT_TRUE(transport->find("https://other.lan/api/v1/fleet?"));
    EXPECT_TRUE(transport->find("https://other.lan/api/v1/fleet/wait"));
}

TEST_F(AppTest, PairingWithTheSameHubDeletesNothingFirst) {
    watching();
    keychain.removed.clear();
    app->paired(hubAddress, {"t2", "ana", "box"});
    EXPECT_EQ(keychain.removed, std::vector<std::string>{hubAddress}); // only save's own replace
    EXPECT_EQ(keychain.tokens[hubAddress], "t2");
}

TEST_F(AppTest, AFailedSaveBeepsAndChangesNothing) {
    watching();
    keychain.failSaves = true;
    std::vector<std::optional<std::string>> said;
    const auto hear = [&](const std::optional<std::string>& failure) { said.push_back(failure); };
    app->paired("https://other.lan", {"t", "u", "h"}, {}, hear);
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_EQ(settings.string(SettingKeys::hub), hubAddress);
    EXPECT_TRUE(app->fleet());
    // The pairing in use stands whole: its token in the store, and in use.
    EXPECT_EQ(keychain.tokens, (std::map<std::string, std::string>{{hubAddress, "tok"}}));
    ASSERT_TRUE(app->client());
    ASSERT_EQ(said.size(), 1U);
    ASSERT_TRUE(said[0]);
    EXPECT_TRUE(said[0]->starts_with("The hub accepted the code, but the keyring did not keep"))
        << *said[0];
    EXPECT_TRUE(notifier.posted.empty());

    // The same hub again: the store drops the old token before failing to add the new
    // one, and the old one goes back.
    app->paired(hubAddress, {"t2", "u", "h"}, {}, hear);
    EXPECT_EQ(keychain.tokens, (std::map<std::string, std::string>{{hubAddress, "tok"}}));
    timers.advance(30s);
    EXPECT_EQ(transport->find(fleetPath)->request.headers[1].second, "Bearer tok");
    EXPECT_EQ(said.size(), 2U);
}

TEST_F(AppTest, SettingsThatCannotBeWrittenLeaveThePairingInUseWhole) {
    watching();
    settings.failWrites = true;
    std::optional<std::string> said;
    app->paired(hubAddress, {"t2", "u", "h"}, {},
                [&](const std::optional<std::string>& failure) { said = failure; });
    EXPECT_EQ(said, "The hub accepted the code, but /home/ana/.config/settings.json could not be "
                    "written. Pair with a new code from the hub once it can be.");
    EXPECT_EQ(keychain.tokens[hubAddress], "tok");
    EXPECT_EQ(app->client()->token(), "tok");
}

TEST_F(AppTest, AHubOfferedWhileNotPairedIsStoredOnlyByAPairing) {
    app = std::make_unique<AppDelegate>(services());
    app->activate("https://offered.lan");
    app->launch();
    ASSERT_EQ(dialogs.pairs.size(), 1U);
    EXPECT_EQ(dialogs.pairs[0].address, "https://offered.lan");
    EXPECT_FALSE(settings.string(SettingKeys::hub));
    app->activate("https://second.lan"); // a second start offers another
    ASSERT_EQ(dialogs.pairs.size(), 2U);
    EXPECT_EQ(dialogs.pairs[1].address, "https://second.lan");
    EXPECT_FALSE(settings.string(SettingKeys::hub));
    tryPairing(dialogs.pairs[1], "https://second.lan")
        ->complete(TransportResponse{200, R"({"token":"t","user":"u","hub":"h"})"});
    EXPECT_EQ(settings.string(SettingKeys::hub), "https://second.lan");
}

TEST_F(AppTest, SettingsThatWereSetAsideAreToldOnceAndWhatWasReadIsUsed) {
    settings.unreadAtStart = SettingsStore::Unread{SettingsStore::Unread::Kind::setAside,
                                                   "/home/ana/.config/settings.json.broken"};
    pairStored();
    launched();
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].body,
              "Your settings could not be read and were set aside as "
              "/home/ana/.config/settings.json.broken. The hub's address was kept.");
    EXPECT_EQ(transport->count(fleetPath), 1U); // watching the hub it kept
    timers.advance(30s);
    EXPECT_EQ(notifier.posted.size(), 1U);
}

TEST_F(AppTest, SettingsThatCannotBeReadAreNamedInTheMenu) {
    settings.unreadAtStart = SettingsStore::Unread{SettingsStore::Unread::Kind::unreadable,
                                                   "/home/ana/.config/settings.json"};
    launched();
    const std::string line = "The settings in /home/ana/.config/settings.json cannot be read: "
                             "nothing is saved until they can";
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].body, line);
    EXPECT_TRUE(hasEntry(status.menu(), line));
}

// Without its address stored, the token alone is no pairing: nothing is announced,
// and the new token does not stay behind in the store.
TEST_F(AppTest, AnAddressThatCannotBeStoredIsAFailedSave) {
    watching();
    settings.failWrites = true;
    app->paired("https://other.lan", {"t", "u", "h"});
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(notifier.posted.empty());
    EXPECT_FALSE(keychain.tokens.contains("https://other.lan"));
    EXPECT_EQ(settings.string(SettingKeys::hub), hubAddress);
    EXPECT_FALSE(transport->find("https://other.lan/"));
}

// A read of the old hub still under way when the new pairing lands: its answer is
// dropped, and the new hub is read at once.
TEST_F(AppTest, AReadOfTheOldHubDoesNotLandOnTheNewPairing) {
    watching();
    timers.advance(30s); // a read of the old hub, still open
    ASSERT_TRUE(transport->find(hubAddress + "/api/v1/fleet?"));
    app->paired("https://other.lan", {"new-token", "ana", "other"});
    ASSERT_TRUE(transport->find("https://other.lan/api/v1/fleet?")); // not held back
    notifier.posted.clear();

    ASSERT_TRUE(transport->answer(hubAddress + "/api/v1/fleet?",
                                  fleetAnswer(fleet({down("web1"), down("db1")}))));
    EXPECT_FALSE(app->fleet());
    EXPECT_TRUE(app->reading()); // the new hub's read is still the one under way
    ASSERT_TRUE(transport->answer("https://other.lan/api/v1/fleet?",
                                  fleetAnswer(fleet({reachable("web1"), reachable("db1")}))));
    ASSERT_TRUE(app->fleet());
    EXPECT_EQ(app->fleet()->agents.size(), 2U);
    EXPECT_TRUE(notifier.posted.empty()); // a first snapshot: nothing to compare with
    EXPECT_FALSE(app->trouble());

    // A failure of the old hub does not land either.
    timers.advance(30s);
    app->paired("https://third.lan", {"third", "ana", "third"});
    ASSERT_TRUE(transport->answer("https://other.lan/api/v1/fleet?",
                                  TransportFailure{"No answer within 15 seconds."}));
    EXPECT_FALSE(app->trouble());
}

TEST_F(AppTest, ThePairingWindowIsPrefilledWithTheStoredAddress) {
    pairStored();
    launched();
    app->showPair();
    ASSERT_EQ(dialogs.pairs.size(), 1U);
    EXPECT_EQ(dialogs.pairs[0].address, hubAddress);
}

// --- certificates the user trusted ----------------------------------------------------

// The certificate trusted at pairing is kept for that hub, goes with every request to
// it, and goes when the hub is forgotten or another is paired without one.
TEST_F(AppTest, TheCertificateTrustedAtPairingIsKeptForItsHubAlone) {
    watching();
    app->paired("https://other.lan", {"t", "u", "h"}, "DER");
    EXPECT_EQ(pins.pin, (CertificatePin{"https://other.lan", "DER"}));
    const auto read = transport->find("https://other.lan/api/v1/fleet?");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->request.pinnedCertificate, "DER");
    EXPECT_EQ(transport->find("https://other.lan/api/v1/fleet/wait")->request.pinnedCertificate,
              "DER");
    // Pairing that hub again offers the same certificate to the window.
    app->showPair();
    EXPECT_EQ(tryPairing(dialogs.pairs.back(), "https://other.lan")->request.pinnedCertificate,
              "DER");

    app->paired(hubAddress, {"t2", "u", "h"}); // the system vouches for this one
    EXPECT_FALSE(pins.pin);
    EXPECT_EQ(transport->find(hubAddress + "/api/v1/fleet?")->request.pinnedCertificate, "");

    app->paired("https://other.lan", {"t", "u", "h"}, "DER");
    app->forget();
    EXPECT_FALSE(pins.pin);
}

// A pin kept for another address (a file left from an older pairing) is not used.
TEST_F(AppTest, APinForAnotherHubIsNotUsed) {
    pins.pin = CertificatePin{"https://elsewhere.lan", "DER"};
    watching();
    timers.advance(30s);
    EXPECT_EQ(transport->find(fleetPath)->request.pinnedCertificate, "");
    app->showPair();
    EXPECT_EQ(tryPairing(dialogs.pairs.back(), "https://elsewhere.lan")->request.pinnedCertificate,
              "");
}

TEST_F(AppTest, ACertificateThatCannotBeStoredIsAFailedSave) {
    watching();
    pins.works = false;
    app->paired("https://other.lan", {"t", "u", "h"}, "DER");
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_FALSE(keychain.tokens.contains("https://other.lan"));
    EXPECT_EQ(settings.string(SettingKeys::hub), hubAddress);
    EXPECT_FALSE(transport->find("https://other.lan/"));
}

// A certificate that no longer verifies: the snapshot stays, the pairing stands, and
// the trouble line says what to do.
TEST_F(AppTest, AChangedCertificateIsTroubleThatPairingMends) {
    watching();
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(
        fleetPath, TransportFailure{"SSL handshake failed", PeerCertificate{"NEW", "#", "box"}}));
    EXPECT_EQ(app->trouble(), "The hub's certificate has changed: pair again to trust the new one");
    EXPECT_FALSE(app->needsPair());
    EXPECT_TRUE(app->fleet());
    EXPECT_TRUE(keychain.tokens.contains(hubAddress));
}

// --- updates -------------------------------------------------------------------------

TEST_F(AppTest, AQuietCheckAnnouncesANewVersionOnce) {
    launched();
    const TransportResponse newer{
        200, R"({"version":"1.3.0","url":"https://example.org/d","notes":{"en":"Faster"}})"};
    ASSERT_TRUE(transport->answer(manifestPath, newer));
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "Morrowlamp 1.3.0 is available");
    EXPECT_EQ(notifier.posted[0].body, "Faster");
    EXPECT_EQ(notifier.posted[0].payload, (std::map<std::string, std::string>{{"update", "true"}}));
    app->checkUpdates(true);
    ASSERT_TRUE(transport->answer(manifestPath, newer));
    EXPECT_EQ(notifier.posted.size(), 1U); // the same version again: nothing new
    notifier.clicked({{"update", "true"}}, "");
    ASSERT_EQ(browsers.opened.size(), 1U);
    EXPECT_EQ(browsers.opened[0], (std::pair<std::string, std::optional<std::string>>{
                                      "https://example.org/d", std::nullopt}));
}

TEST_F(AppTest, AManualCheckAnswersEveryOutcome) {
    launched();
    ASSERT_TRUE(transport->answer(manifestPath, TransportFailure{"x"}));

    app->checkUpdatesNow();
    ASSERT_TRUE(transport->answer(
        manifestPath,
        TransportResponse{200, R"({"version":"1.2","url":"https://example.org/d"})"}));
    ASSERT_EQ(dialogs.alerts.size(), 1U);
    EXPECT_EQ(dialogs.alerts[0],
              (std::pair<std::string, std::string>{"Morrowlamp is up to date",
                                                   "You have 1.2.0, the newest version."}));

    app->checkUpdatesNow();
    ASSERT_TRUE(transport->answer(manifestPath, TransportResponse{404, ""}));
    ASSERT_EQ(dialogs.alerts.size(), 2U);
    EXPECT_EQ(dialogs.alerts[1].first, "Could not check for updates");
    EXPECT_EQ(dialogs.alerts[1].second, "example.org did not answer: HTTP 404");

    dialogs.answer = 0; // Download
    app->checkUpdatesNow();
    ASSERT_TRUE(transport->answer(
        manifestPath,
        TransportResponse{200, R"({"version":"2.0","url":"https://example.org/2"})"}));
    ASSERT_EQ(dialogs.asked.size(), 1U);
    EXPECT_EQ(dialogs.asked[0].message, "Morrowlamp 2.0 is available");
    EXPECT_EQ(dialogs.asked[0].informative, "You have 1.2.0.");
    EXPECT_EQ(dialogs.asked[0].buttons, (std::vector<std::string>{"Download", "Later"}));
    ASSERT_EQ(browsers.opened.size(), 1U);
    EXPECT_EQ(browsers.opened[0].first, "https://example.org/2");
    EXPECT_TRUE(app->update());
}

// --- the icon ------------------------------------------------------------------------

TEST(IconLook, FollowsTheState) {
    const Fleet ok = fleet({reachable("a")});
    const Fleet unknown = fleet({reachable("a", {problem("warn", "w")}, "unknown")});
    const Fleet warn = fleet({reachable("a", {}, "warn")});
    const Fleet bad = fleet({reachable("a", {problem("bad", "x")}, "bad")});
    const Fleet downFleet = fleet({down("a")});
    const std::optional<std::string> none;
    const std::optional<std::string> trouble = "The hub does not answer";
    EXPECT_EQ(AppDelegate::look(false, false, none, &bad), (IconLook{Pupil::grey, " ?"}));
    EXPECT_EQ(AppDelegate::look(true, true, none, &bad), (IconLook{Pupil::grey, " ?"}));
    EXPECT_EQ(AppDelegate::look(true, false, trouble, nullptr), (IconLook{Pupil::grey, " ?"}));
    EXPECT_EQ(AppDelegate::look(true, false, trouble, &bad), (IconLook{Pupil::grey, " 1"}));
    EXPECT_EQ(AppDelegate::look(true, false, none, &ok), (IconLook{Pupil::green, ""}));
    EXPECT_EQ(AppDelegate::look(true, false, none, &unknown), (IconLook{Pupil::grey, " 1"}));
    EXPECT_EQ(AppDelegate::look(true, false, none, &warn), (IconLook{Pupil::yellow, ""}));
    EXPECT_EQ(AppDelegate::look(true, false, none, &bad), (IconLook{Pupil::red, " 1"}));
    EXPECT_EQ(AppDelegate::look(true, false, none, &downFleet), (IconLook{Pupil::red, " 1"}));
    std::vector<Fleet::Agent> many;
    for (int i = 0; i < 15; ++i) {
        many.push_back(down("s" + std::to_string(i)));
    }
    const Fleet fifteen = fleet(many);
    EXPECT_EQ(AppDelegate::look(true, false, none, &fifteen).title, " 15");
}

} // namespace
} // namespace morrowlamp
