// One hub's pairing against the secret store, the pin store and the settings alone: what
// the store's answers make of it, and a new pairing kept whole or not at all.
#include "logic/pairing.h"
#include "logic/setting_keys.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using Found = Keychain::Found;
using Part = Pairing::Unkept::Part;

const std::string box = "https://box.lan:8490";

class PairingTest : public ::testing::Test {
protected:
    void stored(const std::string& hub, const std::optional<std::string>& token) {
        settings.values[std::string(SettingKeys::hub)] = hub;
        if (token) {
            keychain.tokens[hub] = *token;
        }
    }
    // Looks the token up and gives what the pairing heard, or nothing when it heard none.
    std::optional<std::pair<Found, bool>> lookUp(bool unlock = false) {
        std::optional<std::pair<Found, bool>> heard;
        pairing.lookUp(unlock, [&](Found said, bool newToken) { heard = {said, newToken}; });
        return heard;
    }

    testing::FakeSettings settings;
    testing::FakeKeychain keychain;
    testing::FakePins pins;
    Pairing pairing{settings, keychain, pins, box};
};

TEST_F(PairingTest, TheStoresAnswersDecidePairedAndTrouble) {
    const struct {
        bool hubStored;
        std::optional<Found> unusable; // else the store answers from what it holds
        bool holdsToken;
        bool paired;
        std::optional<KeyringTrouble> trouble;
    } cases[] = {
        {true, std::nullopt, true, true, std::nullopt},
        {true, std::nullopt, false, false, std::nullopt},
        {true, Found::locked, true, true, KeyringTrouble::locked},
        {true, Found::unavailable, true, true, KeyringTrouble::absent},
        {false, std::nullopt, true, false, std::nullopt},
        // Without an address, the store says how it stands, for the pairing to come.
        {false, Found::locked, true, false, KeyringTrouble::locked},
        {false, Found::unavailable, true, false, KeyringTrouble::absent},
    };
    for (const auto& c : cases) {
        settings.values.clear();
        keychain.tokens.clear();
        keychain.unusable = c.unusable;
        Pairing fresh(settings, keychain, pins, c.hubStored ? std::optional(box) : std::nullopt);
        if (c.hubStored) {
            stored(box, c.holdsToken ? std::optional<std::string>("tok") : std::nullopt);
        } else {
            keychain.tokens[box] = "tok";
        }
        fresh.lookUp(false, {});
        EXPECT_EQ(fresh.isPaired(), c.paired) << c.hubStored << static_cast<bool>(c.unusable);
        EXPECT_EQ(fresh.keyringTrouble(), c.trouble) << c.hubStored;
        EXPECT_EQ(fresh.client(nullptr).has_value(), c.hubStored && !c.unusable && c.holdsToken);
    }
}

// A token read once stays in use while the store locks or goes away; "no token" ends it.
TEST_F(PairingTest, ATokenReadStaysUntilTheStoreSaysThereIsNone) {
    pins.trust({box, "DER"});
    Pairing trusting(settings, keychain, pins, box);
    stored(box, "tok");
    std::vector<std::pair<Found, bool>> heard;
    const auto hear = [&](Found said, bool newToken) { heard.emplace_back(said, newToken); };
    trusting.lookUp(false, hear);
    trusting.lookUp(false, hear); // the same token: nothing new
    keychain.unusable = Found::locked;
    trusting.lookUp(false, hear);
    EXPECT_EQ(heard, (std::vector<std::pair<Found, bool>>{
                         {Found::token, true}, {Found::token, false}, {Found::locked, false}}));
    EXPECT_EQ(trusting.token(), "tok");
    EXPECT_FALSE(trusting.keyringTrouble());
    ASSERT_TRUE(trusting.client(nullptr));
    EXPECT_EQ(trusting.client(nullptr)->pinnedCertificate(), "DER");

    keychain.unusable.reset();
    keychain.tokens.clear();
    trusting.lookUp(false, hear);
    EXPECT_EQ(heard.back(), std::make_pair(Found::none, false));
    EXPECT_FALSE(trusting.token());
    EXPECT_FALSE(trusting.isPaired());
}

// One look-up at a time, whose answer serves the requests made meanwhile; only the
// user's asking to unlock goes beside a quiet one, and a second unlock prompt never
// queues behind the first.
TEST_F(PairingTest, OneLookUpAtATimeButAnUnlockBesideAQuietOne) {
    stored(box, "tok");
    keychain.hold = true;
    int answers = 0;
    const auto count = [&](Found, bool) { ++answers; };
    // Whether a look-up asked the store, or was dropped for the one under way.
    const auto asked = [&](bool unlock) {
        const auto before = keychain.lookups.size();
        pairing.lookUp(unlock, count);
        return keychain.lookups.size() > before;
    };
    EXPECT_TRUE(asked(false));
    EXPECT_FALSE(asked(false));
    EXPECT_TRUE(asked(true)); // the user asks: the store may prompt
    EXPECT_FALSE(asked(true));
    EXPECT_FALSE(asked(false));
    EXPECT_EQ(keychain.lookups, (std::vector<bool>{false, true}));
    keychain.release();
    EXPECT_EQ(answers, 2);
    EXPECT_TRUE(asked(true));
    EXPECT_FALSE(asked(false));
    keychain.release();
    EXPECT_EQ(answers, 3);
    EXPECT_TRUE(asked(false));
}

TEST_F(PairingTest, AnAnswerForAnAddressNoLongerStoredIsDropped) {
    stored(box, "tok");
    keychain.hold = true;
    EXPECT_FALSE(lookUp());
    pairing.forget();
    keychain.release();
    EXPECT_FALSE(pairing.token());
    EXPECT_FALSE(pairing.isPaired());
}

// A pairing counts only when its token, its certificate and its address are all
// stored; until then the pairing in use stays whole, in the store and here.
TEST_F(PairingTest, ANewPairingIsKeptWholeOrNotAtAll) {
    const struct {
        const char* name;
        std::string base;        // the new pairing's address
        std::string certificate; // trusted for it, or none
        bool keyringKeeps, pinsKeep, settingsKeep;
        std::optional<Part> unkept;
    } cases[] = {
        {"another hub, kept", "https://other.lan", "", true, true, true, std::nullopt},
        {"another hub, trusted, kept", "https://other.lan", "NEW", true, true, true, std::nullopt},
        {"the same hub again, kept", box, "", true, true, true, std::nullopt},
        {"the keyring refuses", "https://other.lan", "", false, true, true, Part::token},
        {"the certificate cannot be written", "https://other.lan", "NEW", true, false, true,
         Part::certificate},
        {"the settings cannot be written", "https://other.lan", "NEW", true, true, false,
         Part::address},
        {"the settings cannot be written, the same hub", box, "NEW", true, true, false,
         Part::address},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings = {};
        keychain = {};
        pins.held.clear();
        pins.trust({box, "OLD"});
        pins.works = c.pinsKeep;
        Pairing held(settings, keychain, pins, box);
        stored(box, "tok");
        held.lookUp(false, {});
        held.offer(c.base);
        keychain.failSaves = !c.keyringKeeps;
        settings.failWrites = !c.settingsKeep;

        std::optional<Pairing::Unkept> unkept{Pairing::Unkept{Part::token, "(not heard)"}};
        held.keep(c.base, "t2", c.certificate,
                  [&](const std::optional<Pairing::Unkept>& heard) { unkept = heard; });
        ASSERT_EQ(unkept.has_value(), c.unkept.has_value());
        if (!c.unkept) {
            EXPECT_EQ(held.hub(), c.base);
            EXPECT_EQ(held.token(), "t2");
            EXPECT_EQ(keychain.tokens, (std::map<std::string, std::string>{{c.base, "t2"}}));
            EXPECT_EQ(held.pin(), c.certificate.empty()
                                      ? std::nullopt
                                      : std::optional(CertificatePin{c.base, c.certificate}));
            EXPECT_EQ(pins.of(c.base), held.pin());
            EXPECT_EQ(pins.held.size(), held.pin() ? 1U : 0U); // the old hub's went
            EXPECT_FALSE(held.offered());
            EXPECT_EQ(held.trustedFor(c.base), c.certificate);
            continue;
        }
        EXPECT_EQ(unkept->part, *c.unkept);
        EXPECT_EQ(unkept->where, *c.unkept == Part::address       ? settings.location()
                                 : *c.unkept == Part::certificate ? pins.location(c.base)
                                                                  : "");
        // As it was: the old hub, its token in the store and in use, its certificate.
        EXPECT_EQ(held.hub(), box);
        EXPECT_EQ(held.token(), "tok");
        EXPECT_EQ(keychain.tokens, (std::map<std::string, std::string>{{box, "tok"}}));
        EXPECT_EQ(pins.held, (std::map<std::string, CertificatePin>{{box, {box, "OLD"}}}));
        EXPECT_EQ(held.offered(), c.base);
    }
}

TEST_F(PairingTest, ForgettingRemovesTheTokenTheCertificateAndTheAddress) {
    pins.trust({box, "DER"});
    Pairing trusting(settings, keychain, pins, box);
    stored(box, "tok");
    trusting.lookUp(false, {});
    ASSERT_TRUE(trusting.isPaired());
    trusting.forget();
    EXPECT_FALSE(trusting.hub());
    EXPECT_FALSE(trusting.isPaired());
    EXPECT_FALSE(trusting.token());
    EXPECT_FALSE(trusting.pin());
    EXPECT_TRUE(pins.held.empty());
    EXPECT_TRUE(keychain.tokens.empty());
    EXPECT_FALSE(settings.values.contains("hub"));
}

// The address goes first, so that a crash half-way leaves a token no one reads rather
// than a hub without its token; a save that fails removes nothing at all.
TEST_F(PairingTest, ForgettingThatCannotBeSavedRemovesNothing) {
    pins.trust({box, "DER"});
    Pairing trusting(settings, keychain, pins, box);
    stored(box, "tok");
    trusting.lookUp(false, {});
    settings.failWrites = true;
    EXPECT_FALSE(trusting.forget());
    EXPECT_EQ(trusting.hub(), box);
    EXPECT_TRUE(trusting.isPaired());
    EXPECT_EQ(trusting.token(), "tok");
    EXPECT_TRUE(trusting.pin());
    EXPECT_EQ(pins.held.size(), 1U);
    EXPECT_EQ(keychain.tokens, (std::map<std::string, std::string>{{box, "tok"}}));
    EXPECT_EQ(settings.values.at("hub"), SettingsStore::Value(box));
    settings.failWrites = false;
    EXPECT_TRUE(trusting.forget());
    EXPECT_TRUE(keychain.tokens.empty());
}

// A token the keyring gives that could not go into a request as it is (a CR/LF, a NUL)
// is never sent: it reads as none, and the hub is paired again.
TEST_F(PairingTest, AKeyringTokenThatCannotBeUsedReadsAsNone) {
    stored(box, std::string("tok\r\nX-Evil: 1"));
    const auto heard = lookUp();
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->first, Found::none);
    EXPECT_FALSE(pairing.token());
    EXPECT_FALSE(pairing.isPaired());
    EXPECT_FALSE(pairing.client(std::make_shared<testing::FakeTransport>()));
}

} // namespace
} // namespace morrowlamp
