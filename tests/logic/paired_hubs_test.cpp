// The paired hubs' addresses in the settings, as this version and a version that knows
// one hub (and writes only "hub") leave them.
#include "logic/paired_hubs.h"
#include "logic/setting_keys.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::FakeSettings;
using List = std::vector<std::string>;

// The single key decides the first place and the list gives the rest. When the two disagree, the
// list's first entry is taken as the one replaced or forgotten: hub "c" with {a, b} gives {c, b},
// and no hub with {a, b} gives {b}. Hub "b" with {a, b} takes a's place and is kept once.
TEST(PairedHubs, BothKeysTellTheListWhoeverWroteLast) {
    const struct {
        const char* what;
        std::optional<std::string> hub;
        std::optional<List> hubs;
        List expected;
    } cases[] = {
        {"nothing paired", std::nullopt, std::nullopt, {}},
        {"a settings file of the one-hub version", "a", std::nullopt, {"a"}},
        {"as this version writes", "a", List{"a", "b"}, {"a", "b"}},
        {"the one-hub version paired with another hub", "c", List{"a", "b"}, {"c", "b"}},
        {"the one-hub version paired with the second hub", "b", List{"a", "b"}, {"b"}},
        {"the one-hub version forgot its hub", std::nullopt, List{"a", "b"}, {"b"}},
        {"all forgotten, then paired by the one-hub version", "a", List{}, {"a"}},
        {"all forgotten", std::nullopt, List{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PairedHubs::reconciled(c.hub, c.hubs), c.expected) << c.what;
    }
}

class PairedHubsTest : public ::testing::Test {
protected:
    // These two read the stored keys past PairedHubs, so a test sees what another version would
    // find.
    std::optional<std::string> hub() const { return settings.string(SettingKeys::hub); }
    std::optional<List> hubs() const { return settings.strings(SettingKeys::hubs); }

    FakeSettings settings;
    // Built from settings, so it has to stand after it: members are initialised in the order they
    // are declared.
    PairedHubs paired{settings};
};

TEST_F(PairedHubsTest, EachChangeWritesTheListAndItsFirstForTheOneHubVersion) {
    const std::string a = "https://home.lan:8490";
    const std::string b = "https://work.example";
    const std::string c = "https://lab.lan";
    ASSERT_TRUE(paired.add(a));
    ASSERT_TRUE(paired.add(b));
    ASSERT_TRUE(paired.add(a)); // once only
    EXPECT_EQ(paired.addresses(), (List{a, b}));
    EXPECT_EQ(hubs(), (List{a, b}));
    EXPECT_EQ(hub(), a);

    ASSERT_TRUE(paired.replace(a, c)); // in its place
    EXPECT_EQ(paired.addresses(), (List{c, b}));
    EXPECT_EQ(hub(), c);
    ASSERT_TRUE(paired.replace(c, b)); // onto another: one of it stays, first
    EXPECT_EQ(paired.addresses(), (List{b}));

    ASSERT_TRUE(paired.remove(b));
    EXPECT_EQ(paired.addresses(), List{});
    // The list stays stored as an empty one, since a missing key would not compare equal here,
    // while the single key is removed.
    EXPECT_EQ(hubs(), List{});
    EXPECT_FALSE(hub()); // the one-hub version reads "not paired"
    EXPECT_FALSE(paired.first());
}

TEST_F(PairedHubsTest, AWriteThatFailsChangesNothing) {
    ASSERT_TRUE(paired.add("https://home.lan"));
    // Set after the first pairing, so there is an entry that a failed add or remove could damage.
    settings.failWrites = true;
    EXPECT_FALSE(paired.add("https://work.example"));
    EXPECT_FALSE(paired.remove("https://home.lan"));
    EXPECT_EQ(paired.addresses(), List{"https://home.lan"});
}

TEST_F(PairedHubsTest, WhatIsNoAddressIsLeftOut) {
    settings.values[std::string(SettingKeys::hubs)] =
        List{"https://home.lan", "not a hub", "https://home.lan", "http://[::1"};
    // The same as the list's first entry, so reconciling moves nothing and the result shows the
    // filtering alone: of four entries, two are no address and one is a repeat.
    settings.values[std::string(SettingKeys::hub)] = std::string("https://home.lan");
    EXPECT_EQ(paired.addresses(), List{"https://home.lan"});
    // With the list gone the single key is the one source left, and it is held to the same check.
    settings.values.erase(std::string(SettingKeys::hubs));
    settings.values[std::string(SettingKeys::hub)] = std::string("not a hub");
    EXPECT_FALSE(paired.first());
}

} // namespace
} // namespace morrowlamp
