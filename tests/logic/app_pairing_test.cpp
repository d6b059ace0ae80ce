// Pairing, forgetting, and the certificates the user trusted.
#include "tests/logic/app_fixture.h"
#include "tests/support/first_hub.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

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

    app->pairing().keep("https://other.lan", {"new-token", "ana", "other"});
    ASSERT_EQ(notifier.posted.size(), 2U);
    EXPECT_EQ(notifier.posted[1].payload.at("hub"), "https://other.lan"); // "Paired with…"
    notifier.clicked(earlier, "default", "");
    notifier.clicked(notifier.posted[1].payload, "default", "");
    ASSERT_EQ(browsers.opened.size(), 2U);
    EXPECT_EQ(browsers.opened[0].first, hubAddress + "/agents/web1/");
    EXPECT_EQ(browsers.opened[1].first, "https://other.lan");
}

TEST_F(AppTest, ForgettingRemovesThePairingAndClearsTheState) {
    watching();
    settings.values["browser"] = std::string("alpha.desktop");
    app->status().forget(hubAddress);
    EXPECT_FALSE(settings.string(SettingKeys::hub));
    EXPECT_EQ(settings.strings(SettingKeys::hubs), std::vector<std::string>{});
    EXPECT_TRUE(keychain.tokens.empty());
    EXPECT_FALSE(watchOf(*app).fleet());
    EXPECT_FALSE(watchOf(*app).lastRead());
    EXPECT_FALSE(firstHub(*app).client());
    EXPECT_EQ(settings.string(SettingKeys::browser), "alpha.desktop");
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));
}

// A "Forget this hub" that could not be saved leaves the hub whole, and says why until
// a save lands.
TEST_F(AppTest, ForgettingThatCannotBeSavedKeepsTheHubAndSaysWhy) {
    watching();
    settings.failWrites = true;
    const std::string said = "Morrowlamp could not save its settings: the disk is full. Changes "
                             "last until you quit.";
    EXPECT_FALSE(hasEntry(app->status().menu(), said));
    app->status().forget(hubAddress);
    EXPECT_EQ(keychain.tokens, (std::map<std::string, std::string>{{hubAddress, "tok"}}));
    EXPECT_EQ(settings.string(SettingKeys::hub), hubAddress);
    EXPECT_TRUE(watchOf(*app).fleet());
    EXPECT_TRUE(firstHub(*app).client());
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(hasEntry(app->status().menu(), said));

    settings.failWrites = false;
    app->status().setNotify(hubAddress, "notify.warn", false);
    EXPECT_FALSE(hasEntry(app->status().menu(), said));
}

// The token removed from the keyring, or another keyring started in the place of the
// one that held it, while the program runs: the hub says so and how to mend it, and
// nothing else of it is lost.
TEST_F(AppTest, ATokenGoneFromTheKeyringIsNamedAndThePairingStays) {
    watching();
    app->status().mute(hubAddress, "web1", MuteFor::oneHour);
    keychain.tokens.clear();
    keychain.changed();
    const auto menu = app->status().menu();
    EXPECT_TRUE(hasEntry(menu, "The keyring no longer holds this hub's token: pair it again"));
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));
    EXPECT_EQ(settings.string(SettingKeys::hub), hubAddress);
    EXPECT_TRUE(app->mutes().muted(hubAddress, "web1"));
    EXPECT_TRUE(watchOf(*app).needsPair());
    // The pairing window opens for that hub.
    app->pairing().show();
    ASSERT_EQ(dialogs.pairs.size(), 1U);
    EXPECT_EQ(dialogs.pairs[0].address, hubAddress);
}

TEST_F(AppTest, PairingWithAnotherHubAddsIt) {
    watching(); // from a settings file that names one hub, as the one-hub version writes it
    app->pairing().keep("https://other.lan", {"new-token", "ana", "other"});
    EXPECT_EQ(keychain.tokens, (std::map<std::string, std::string>{
                                   {hubAddress, "tok"}, {"https://other.lan", "new-token"}}));
    EXPECT_EQ(settings.string(SettingKeys::hub), hubAddress); // for the one-hub version
    EXPECT_EQ(settings.strings(SettingKeys::hubs),
              (std::vector<std::string>{hubAddress, "https://other.lan"}));
    ASSERT_EQ(app->hubs().size(), 2U);
    EXPECT_TRUE(watchOf(*app).fleet()); // the first hub's, as it was
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "Morrowlamp");
    EXPECT_EQ(notifier.posted[0].body, "Paired with other at https://other.lan as ana.");
    ASSERT_TRUE(transport->find("https://other.lan/api/v1/fleet?"));
    EXPECT_TRUE(transport->find("https://other.lan/api/v1/fleet/wait"));
}

TEST_F(AppTest, PairingWithTheSameHubDeletesNothingFirst) {
    watching();
    keychain.removed.clear();
    app->pairing().keep(hubAddress, {"t2", "ana", "box"});
    EXPECT_EQ(keychain.removed, std::vector<std::string>{hubAddress}); // only save's own replace
    EXPECT_EQ(keychain.tokens[hubAddress], "t2");
}

TEST_F(AppTest, AFailedSaveBeepsAndChangesNothing) {
    watching();
    keychain.failSaves = true;
    std::vector<std::optional<std::string>> said;
    const auto hear = [&](const std::optional<std::string>& failure) { said.push_back(failure); };
    app->pairing().keep("https://other.lan", {"t", "u", "h"}, {}, hear);
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_EQ(settings.string(SettingKeys::hub), hubAddress);
    EXPECT_TRUE(watchOf(*app).fleet());
    // The pairing in use stands whole: its token in the store, and in use.
    EXPECT_EQ(keychain.tokens, (std::map<std::string, std::string>{{hubAddress, "tok"}}));
    ASSERT_TRUE(firstHub(*app).client());
    ASSERT_EQ(said.size(), 1U);
    ASSERT_TRUE(said[0]);
    EXPECT_TRUE(said[0]->starts_with("The hub accepted the code, but the keyring did not keep"))
        << *said[0];
    EXPECT_TRUE(notifier.posted.empty());

    // The same hub again: the store drops the old token before failing to add the new
    // one, and the old one goes back.
    app->pairing().keep(hubAddress, {"t2", "u", "h"}, {}, hear);
    EXPECT_EQ(keychain.tokens, (std::map<std::string, std::string>{{hubAddress, "tok"}}));
    timers.advance(30s);
    EXPECT_EQ(transport->find(fleetPath)->request.headers[1].second, "Bearer tok");
    EXPECT_EQ(said.size(), 2U);
}

TEST_F(AppTest, SettingsThatCannotBeWrittenLeaveThePairingInUseWhole) {
    watching();
    settings.failWrites = true;
    std::optional<std::string> said;
    app->pairing().keep(hubAddress, {"t2", "u", "h"}, {},
                        [&](const std::optional<std::string>& failure) { said = failure; });
    EXPECT_EQ(said, "The hub accepted the code, but /home/ana/.config/settings.json could not be "
                    "written. Pair with a new code from the hub once it can be.");
    EXPECT_EQ(keychain.tokens[hubAddress], "tok");
    EXPECT_EQ(firstHub(*app).client()->token(), "tok");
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

// The token a launcher gave a start, or the panel a click, brings up the pairing window.
TEST_F(AppTest, ThePairingWindowComesUpWithTheTokenOfWhatAskedForIt) {
    app = std::make_unique<AppDelegate>(services());
    app->activate(std::nullopt, "first-start");
    app->launch();
    ASSERT_EQ(dialogs.pairs.size(), 1U);
    EXPECT_EQ(dialogs.pairs[0].activationToken, "first-start");
    app->activate("https://second.lan", "second-start");
    ASSERT_EQ(dialogs.pairs.size(), 2U);
    EXPECT_EQ(dialogs.pairs[1].activationToken, "second-start");

    app.reset();
    dialogs.pairs.clear();
    watching();
    app->activate("https://other.lan", "third-start"); // a further hub
    ASSERT_EQ(dialogs.pairs.size(), 1U);
    EXPECT_EQ(dialogs.pairs[0].activationToken, "third-start");
    status.token = "from-the-panel";
    app->pairing().show();
    ASSERT_EQ(dialogs.pairs.size(), 2U);
    EXPECT_EQ(dialogs.pairs[1].activationToken, "from-the-panel");
    EXPECT_TRUE(status.token.empty());           // used once
    app->activate(hubAddress, "paired-already"); // paired: the status window comes up
    EXPECT_EQ(dialogs.pairs.size(), 2U);
    EXPECT_EQ(status.presented, (std::vector<std::string>{"paired-already"}));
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
    app->pairing().keep("https://other.lan", {"t", "u", "h"});
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(notifier.posted.empty());
    EXPECT_FALSE(keychain.tokens.contains("https://other.lan"));
    EXPECT_EQ(settings.string(SettingKeys::hub), hubAddress);
    EXPECT_FALSE(transport->find("https://other.lan/"));
}

// A read made with the old token still under way when the hub is paired again: its
// answer is dropped, and the hub is read at once with the new one.
TEST_F(AppTest, AReadWithTheOldTokenDoesNotLandOnTheNewPairing) {
    watching();
    timers.advance(30s); // a read with the old token, still open
    const auto before = transport->count(fleetPath);
    app->pairing().keep(hubAddress, {"new-token", "ana", "box"});
    ASSERT_EQ(transport->count(fleetPath), before + 1); // not held back
    notifier.posted.clear();

    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(fleet({down("web1"), down("db1")}))));
    EXPECT_FALSE(watchOf(*app).fleet());
    EXPECT_TRUE(watchOf(*app).reading()); // the new pairing's read is still the one under way
    const auto read = transport->find(fleetPath);
    ASSERT_TRUE(read);
    EXPECT_NE(std::find(read->request.headers.begin(), read->request.headers.end(),
                        std::pair<std::string, std::string>{"Authorization", "Bearer new-token"}),
              read->request.headers.end());
    ASSERT_TRUE(
        transport->answer(fleetPath, fleetAnswer(fleet({reachable("web1"), reachable("db1")}))));
    ASSERT_TRUE(watchOf(*app).fleet());
    EXPECT_EQ(watchOf(*app).fleet()->agents.size(), 2U);
    EXPECT_TRUE(notifier.posted.empty()); // a first snapshot: nothing to compare with
    EXPECT_FALSE(watchOf(*app).trouble());

    // A failure with the old token does not land either.
    timers.advance(30s);
    app->pairing().keep(hubAddress, {"third", "ana", "box"});
    ASSERT_TRUE(transport->answer(fleetPath, TransportFailure{"No answer within 15 seconds."}));
    EXPECT_FALSE(watchOf(*app).trouble());
}

// "Pair with another hub…" pairs a further hub: its window starts empty, unless a hub
// is there to pair again.
TEST_F(AppTest, ThePairingWindowIsPrefilledWithAHubToPairAgain) {
    watching();
    app->pairing().show();
    ASSERT_EQ(dialogs.pairs.size(), 1U);
    EXPECT_EQ(dialogs.pairs[0].address, "");
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(fleetPath, TransportResponse{401, "revoked"}));
    ASSERT_TRUE(watchOf(*app).needsPair());
    app->pairing().show();
    ASSERT_EQ(dialogs.pairs.size(), 2U);
    EXPECT_EQ(dialogs.pairs[1].address, hubAddress);
}

// --- certificates the user trusted ----------------------------------------------------

// The certificate trusted at pairing is kept for that hub, goes with every request to
// it, and goes when the hub is forgotten or paired again without one.
TEST_F(AppTest, TheCertificateTrustedAtPairingIsKeptForItsHubAlone) {
    watching();
    app->pairing().keep("https://other.lan", {"t", "u", "h"}, "DER");
    EXPECT_EQ(pins.held, (std::map<std::string, CertificatePin>{
                             {"https://other.lan", {"https://other.lan", "DER"}}}));
    EXPECT_FALSE(pins.first); // a further hub's
    const auto read = transport->find("https://other.lan/api/v1/fleet?");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->request.pinnedCertificate, "DER");
    EXPECT_EQ(transport->find("https://other.lan/api/v1/fleet/wait")->request.pinnedCertificate,
              "DER");
    timers.advance(30s);
    EXPECT_EQ(transport->find(hubAddress + fleetPath)->request.pinnedCertificate, "");
    // Pairing that hub again offers the same certificate to the window.
    app->pairing().show();
    EXPECT_EQ(tryPairing(dialogs.pairs.back(), "https://other.lan")->request.pinnedCertificate,
              "DER");

    ASSERT_TRUE(transport->answer("https://other.lan/api/v1/fleet?", fleetAnswer(fleet({}))));
    app->pairing().keep("https://other.lan", {"t2", "u", "h"}); // the system vouches now
    EXPECT_TRUE(pins.held.empty());
    EXPECT_EQ(transport->find("https://other.lan/api/v1/fleet?")->request.pinnedCertificate, "");

    app->pairing().keep("https://other.lan", {"t", "u", "h"}, "DER");
    app->pairing().keep(hubAddress, {"t", "u", "h"}, "MINE");
    EXPECT_EQ(pins.first, hubAddress);
    app->status().forget("https://other.lan");
    EXPECT_EQ(pins.held,
              (std::map<std::string, CertificatePin>{{hubAddress, {hubAddress, "MINE"}}}));
}

// A pin kept for another address (a file left from an older pairing) is not used.
TEST_F(AppTest, APinForAnotherHubIsNotUsed) {
    pins.trust({"https://elsewhere.lan", "DER"});
    watching();
    timers.advance(30s);
    EXPECT_EQ(transport->find(fleetPath)->request.pinnedCertificate, "");
    app->pairing().show();
    EXPECT_EQ(tryPairing(dialogs.pairs.back(), "https://elsewhere.lan")->request.pinnedCertificate,
              "");
}

TEST_F(AppTest, ACertificateThatCannotBeStoredIsAFailedSave) {
    watching();
    pins.works = false;
    app->pairing().keep("https://other.lan", {"t", "u", "h"}, "DER");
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
    EXPECT_EQ(watchOf(*app).trouble(),
              "The hub's certificate has changed: pair again to trust the new one");
    EXPECT_FALSE(watchOf(*app).needsPair());
    EXPECT_TRUE(watchOf(*app).fleet());
    EXPECT_TRUE(keychain.tokens.contains(hubAddress));
}

} // namespace
} // namespace morrowlamp
