// The pairing's state as the secret store's answers move it.
#include "logic/pairing.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using Found = Keychain::Found;

TEST(Pairing, TheStoresAnswersDecidePairedAndTrouble) {
    const struct {
        bool hubStored;
        Found said;
        bool paired;
        std::optional<KeyringTrouble> trouble;
    } cases[] = {
        {true, Found::token, true, std::nullopt},
        {true, Found::none, false, std::nullopt},
        {true, Found::locked, true, KeyringTrouble::locked},
        {true, Found::unavailable, true, KeyringTrouble::absent},
        {false, Found::token, false, std::nullopt},
        {false, Found::locked, false, std::nullopt},
    };
    for (const auto& c : cases) {
        testing::FakeSettings settings;
        if (c.hubStored) {
            settings.values["hub"] = std::string("https://box.lan:8490");
        }
        Pairing pairing(settings, std::nullopt);
        pairing.storeAnswered(
            {c.said, c.said == Found::token ? std::optional<std::string>("tok") : std::nullopt});
        EXPECT_EQ(pairing.paired(), c.paired) << static_cast<int>(c.said) << c.hubStored;
        EXPECT_EQ(pairing.keyringTrouble(), c.trouble) << static_cast<int>(c.said) << c.hubStored;
        EXPECT_EQ(pairing.client(nullptr).has_value(), c.hubStored && c.said == Found::token);
    }
}

// A token read once stays in use while the store locks or goes away; "no token" ends it.
TEST(Pairing, ATokenReadStaysUntilTheStoreSaysThereIsNone) {
    testing::FakeSettings settings;
    settings.values["hub"] = std::string("https://box.lan:8490");
    Pairing pairing(settings, CertificatePin{"https://box.lan:8490", "DER"});
    EXPECT_TRUE(pairing.storeAnswered({Found::token, "tok"}));
    EXPECT_FALSE(pairing.storeAnswered({Found::token, "tok"})); // the same: nothing new
    EXPECT_FALSE(pairing.storeAnswered({Found::locked, std::nullopt}));
    EXPECT_EQ(pairing.token(), "tok");
    EXPECT_FALSE(pairing.keyringTrouble());
    ASSERT_TRUE(pairing.client(nullptr));
    EXPECT_EQ(pairing.client(nullptr)->pinnedCertificate(), "DER");
    EXPECT_FALSE(pairing.storeAnswered({Found::none, std::nullopt}));
    EXPECT_FALSE(pairing.token());
    EXPECT_FALSE(pairing.paired());
}

TEST(Pairing, MadeAndForgotten) {
    testing::FakeSettings settings;
    Pairing pairing(settings, CertificatePin{"https://old.lan", "OLD"});
    pairing.offer("https://box.lan");
    ASSERT_TRUE(pairing.keepHub("https://box.lan"));
    pairing.made("tok", "https://box.lan", "DER");
    EXPECT_TRUE(pairing.paired());
    EXPECT_FALSE(pairing.offered());
    EXPECT_EQ(pairing.pin(), (CertificatePin{"https://box.lan", "DER"}));
    EXPECT_EQ(pairing.trustedFor("https://box.lan"), "DER");
    EXPECT_EQ(pairing.trustedFor("https://old.lan"), "");

    pairing.made("tok2", "https://box.lan", ""); // the system vouches now
    EXPECT_FALSE(pairing.pin());

    pairing.forgotten();
    EXPECT_FALSE(pairing.hub());
    EXPECT_FALSE(pairing.paired());
    EXPECT_FALSE(pairing.token());
    EXPECT_FALSE(settings.values.contains("hub"));
}

} // namespace
} // namespace morrowlamp
