// The hubs as a collection: loaded and followed from the settings, forgotten, joined by
// a further pairing, and one unlock prompt for all.
#include "logic/hubs.h"
#include "logic/paired_hubs.h"
#include "tests/logic/hub_needs.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;
using Found = Keychain::Found;

const std::string home = "https://home.lan:8490";
const std::string work = "https://work.lan:8490";
const std::string lab = "https://lab.lan:8490";

class HubsAlone : public ::testing::Test, protected FakeRig {
protected:
    // The collection, loaded from the settings as they stand.
    Hubs& loaded() {
        hubs = std::make_unique<Hubs>(hubNeeds(*this, text, std::nullopt, [this] { ++redraws; }));
        return *hubs;
    }
    std::vector<std::string> addresses() const {
        std::vector<std::string> out;
        for (const auto& hub : hubs->all()) {
            out.push_back(hub->pairing().hub().value_or("(none)"));
        }
        return out;
    }

    const L10n text = L10n::init("en", {});
    std::unique_ptr<Hubs> hubs;
    int redraws = 0;
};

TEST_F(HubsAlone, WhatAnotherCopyPairsOrForgetsIsFollowed) {
    ASSERT_TRUE(PairedHubs(settings).add(home));
    ASSERT_TRUE(PairedHubs(settings).add(work));
    loaded();
    EXPECT_EQ(addresses(), (std::vector<std::string>{home, work}));
    EXPECT_EQ(hubs->pairedCount(), 2U);
    EXPECT_EQ(hubs->at(work), hubs->all()[1].get());
    EXPECT_EQ(hubs->at(lab), nullptr);

    // The other copy forgot home and paired lab; its keyring shows lab's token late.
    ASSERT_TRUE(PairedHubs(settings).remove(home));
    ASSERT_TRUE(PairedHubs(settings).add(lab));
    EXPECT_EQ(hubs->followSettings(), (std::vector<std::string>{home}));
    EXPECT_EQ(addresses(), (std::vector<std::string>{work, lab}));
    EXPECT_FALSE(hubs->at(lab)->isPaired());
    keychain.tokens[lab] = "lab-token";
    timers.advance(1s); // looked for again a second later
    EXPECT_TRUE(hubs->at(lab)->isPaired());

    // Everything forgotten there: one hub not paired yet stays here.
    ASSERT_TRUE(PairedHubs(settings).remove(work));
    ASSERT_TRUE(PairedHubs(settings).remove(lab));
    EXPECT_EQ(hubs->followSettings().size(), 2U);
    EXPECT_EQ(addresses(), (std::vector<std::string>{"(none)"}));
    EXPECT_EQ(hubs->pairedCount(), 0U);
}

TEST_F(HubsAlone, AForgetThatCannotBeSavedRemovesNothingAndTheLastStaysToPair) {
    ASSERT_TRUE(PairedHubs(settings).add(home));
    ASSERT_TRUE(PairedHubs(settings).add(work));
    keychain.tokens[home] = "t1";
    keychain.tokens[work] = "t2";
    loaded().loadTokens({});
    EXPECT_EQ(hubs->forget(lab), Hubs::Forgot::none);
    settings.failWrites = true;
    EXPECT_EQ(hubs->forget(home), Hubs::Forgot::unsaved);
    EXPECT_EQ(addresses(), (std::vector<std::string>{home, work}));
    EXPECT_TRUE(hubs->at(home)->isPaired());
    settings.failWrites = false;
    EXPECT_EQ(hubs->forget(home), Hubs::Forgot::gone);
    EXPECT_EQ(addresses(), (std::vector<std::string>{work}));
    EXPECT_EQ(PairedHubs(settings).first(), work); // what an older version reads
    EXPECT_EQ(hubs->forget(work), Hubs::Forgot::gone);
    EXPECT_EQ(hubs->all().size(), 1U); // the hub to pair
    EXPECT_EQ(hubs->pairedCount(), 0U);
}

TEST_F(HubsAlone, AFurtherPairingJoinsOnlyOnceItIsKept) {
    ASSERT_TRUE(PairedHubs(settings).add(home));
    keychain.tokens[home] = "t1";
    loaded().loadTokens({});
    keychain.failSaves = true;
    std::optional<std::optional<Pairing::Unkept>> kept;
    hubs->keep(work, "t2", "", [&](const auto& unkept) { kept = unkept; });
    ASSERT_TRUE(kept && *kept);
    EXPECT_EQ(addresses(), (std::vector<std::string>{home}));

    keychain.failSaves = false;
    kept.reset();
    const int before = redraws;
    hubs->keep(work, "t2", "", [&](const auto& unkept) { kept = unkept; });
    ASSERT_TRUE(kept);
    EXPECT_FALSE(*kept);
    EXPECT_EQ(addresses(), (std::vector<std::string>{home, work}));
    EXPECT_GT(redraws, before);
    // The same hub again keeps its place.
    hubs->keep(home, "t3", "", {});
    EXPECT_EQ(addresses(), (std::vector<std::string>{home, work}));
    EXPECT_EQ(keychain.tokens[home], "t3");
}

TEST_F(HubsAlone, OnePromptUnlocksForEveryHub) {
    ASSERT_TRUE(PairedHubs(settings).add(home));
    ASSERT_TRUE(PairedHubs(settings).add(work));
    keychain.unusable = Found::locked;
    loaded().loadTokens({});
    // Only the first may prompt at start.
    EXPECT_EQ(keychain.lookups, (std::vector<bool>{true, false}));
    keychain.lookups.clear();
    hubs->unlock();
    EXPECT_EQ(keychain.lookups, (std::vector<bool>{true}));
}

} // namespace
} // namespace morrowlamp
