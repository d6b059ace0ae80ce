/*
 * Tests how hub names are stored and how a list of hubs is worded so that no two read the same.
 * The first test runs keep, of and remove on one fake settings store, so each step builds on the
 * ones before, and it also reads the raw list to pin the stored form: address, a space, name. The
 * second needs no store: distinct takes pairs of address and name and gives back one label for
 * each, in the same order.
 */
#include "logic/hub_names.h"
#include "logic/setting_keys.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::FakeSettings;

TEST(HubNames, EachHubsNameIsKeptUnderItsAddressAlone) {
    FakeSettings settings;
    HubNames names(settings);
    EXPECT_FALSE(names.of("https://home.lan"));
    ASSERT_TRUE(names.keep("https://home.lan", "home sweet home"));
    ASSERT_TRUE(names.keep("https://work.lan:8490", "work"));
    // Keeping a known address again drops its old entry and adds the new one at the end, which is
    // why work comes first in the list below.
    ASSERT_TRUE(names.keep("https://home.lan", "home"));
    EXPECT_EQ(names.of("https://home.lan"), "home");
    EXPECT_EQ(names.of("https://work.lan:8490"), "work");
    EXPECT_FALSE(names.of("https://work.lan"));
    EXPECT_EQ(settings.strings(SettingKeys::hubNames),
              (std::vector<std::string>{"https://work.lan:8490 work", "https://home.lan home"}));
    // The same name again writes nothing.
    settings.failWrites = true;
    EXPECT_TRUE(names.keep("https://home.lan", "home"));
    // A new name does need a write, so the failing store makes keep return false.
    EXPECT_FALSE(names.keep("https://home.lan", "casa"));
    settings.failWrites = false;
    ASSERT_TRUE(names.remove("https://work.lan:8490"));
    ASSERT_TRUE(names.remove("https://home.lan"));
    EXPECT_FALSE(settings.strings(SettingKeys::hubNames));
    // Entries that hold no name are nobody's.
    settings.values[std::string(SettingKeys::hubNames)] =
        std::vector<std::string>{"https://a.lan", " x", "https://b.lan "};
    EXPECT_FALSE(names.of("https://a.lan"));
    EXPECT_FALSE(names.of("https://b.lan"));
}

// Only a hub whose name clashes gets something added, as little as tells it apart: the host, as in
// home (a.lan), or the host with its port when the hosts are the same too.
TEST(HubNames, NoTwoHubsReadAlike) {
    using Hubs = std::vector<std::pair<std::string, std::string>>;
    using Names = std::vector<std::string>;
    const struct {
        const char* what;
        Hubs hubs;
        Names shown;
    } cases[] = {
        {"one hub", {{"https://box.lan", "home"}}, {"home"}},
        {"names apart", {{"https://a.lan", "home"}, {"https://b.lan", "work"}}, {"home", "work"}},
        {"one name, two hosts",
         {{"https://a.lan", "home"}, {"https://b.lan:8490", "home"}},
         {"home (a.lan)", "home (b.lan)"}},
        {"one name, one host, two ports",
         {{"https://box.lan:8490", "home"}, {"https://box.lan:8491", "home"}},
         {"home (box.lan:8490)", "home (box.lan:8491)"}},
        // A hub calling itself by another's host: the one at that host is called so, the
        // other says where it is.
        {"a name that is another's host",
         {{"https://evil.example", "box.lan"}, {"https://box.lan", "box.lan"}},
         {"box.lan (evil.example)", "box.lan"}},
        // Not read yet, so called by its host, beside another hub on that host.
        {"a host beside a hub on it",
         {{"https://127.0.0.1:8490", "hub"}, {"https://127.0.0.1:8491", "127.0.0.1"}},
         {"hub", "127.0.0.1"}},
        {"two of three",
         {{"https://a.lan", "home"}, {"https://b.lan", "work"}, {"https://c.lan", "home"}},
         {"home (a.lan)", "work", "home (c.lan)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HubNames::distinct(c.hubs), c.shown) << c.what;
    }
}

} // namespace
} // namespace morrowlamp
