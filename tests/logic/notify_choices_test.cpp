// The kinds of notification each hub wants: the first hub's where a one-hub version
// reads them, every other hub's of its own once any hub's choice is made.
#include "logic/notify_choices.h"
#include "logic/setting_keys.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::FakeSettings;

const std::string home = "https://home.lan";
const std::string work = "https://work.lan";
const std::string lab = "https://lab.lan";

const NotificationKind& kindOf(std::string_view key) {
    for (const auto& kind : NotificationKind::all()) {
        if (kind.settingKey == key) {
            return kind;
        }
    }
    throw std::logic_error("no such kind");
}

class NotifyChoicesTest : public ::testing::Test {
protected:
    // Each kind as the hub wants it: "+" on, "-" off, in the menu's order.
    std::string of(const std::string& hub) const {
        std::string out;
        for (const auto& kind : NotificationKind::all()) {
            out += choices.wants(hub, hub == home, kind) ? '+' : '-';
        }
        return out;
    }

    FakeSettings settings;
    NotifyChoices choices{settings};
    const NotificationKind& down = kindOf("notify.down");
    const NotificationKind& warn = kindOf("notify.warn");
};

TEST_F(NotifyChoicesTest, EveryHubStartsFromTheChoicesOfBefore) {
    EXPECT_EQ(of(home), "+++++");
    settings.setBoolean("notify.warn", false);
    EXPECT_EQ(of(home), "++-++");
    EXPECT_EQ(of(work), "++-++");
    EXPECT_FALSE(settings.strings(SettingKeys::hubNotify));
}

TEST_F(NotifyChoicesTest, AChoiceForOneHubLeavesEveryOtherAsItWas) {
    settings.setBoolean("notify.warn", false);
    // The first hub's choice is the kind's own key; the others keep what they read.
    ASSERT_TRUE(choices.choose(home, down, false, {home, work, lab}));
    EXPECT_EQ(settings.boolean("notify.down"), false);
    EXPECT_EQ(of(home), "-+-++");
    EXPECT_EQ(of(work), "++-++");
    EXPECT_EQ(of(lab), "++-++");
    // Another hub's choice is its own alone.
    ASSERT_TRUE(choices.choose(work, warn, true, {home, work, lab}));
    EXPECT_EQ(of(home), "-+-++");
    EXPECT_EQ(of(work), "+++++");
    EXPECT_EQ(of(lab), "++-++");
    EXPECT_EQ(settings.boolean("notify.warn"), false);
    ASSERT_TRUE(choices.choose(work, warn, false, {home, work, lab}));
    EXPECT_EQ(of(work), "++-++");
}

// The hub first after a forget takes its choices to the kinds' keys, where a one-hub
// version reads them; the others keep theirs, the forgotten hub's go.
TEST_F(NotifyChoicesTest, TheHubFirstAfterAForgetTakesItsChoicesToTheKeysOfBefore) {
    ASSERT_TRUE(choices.choose(work, down, false, {home, work, lab}));
    ASSERT_TRUE(choices.choose(home, warn, false, {home, work, lab}));
    ASSERT_TRUE(choices.forget(home, {work, lab}));
    EXPECT_EQ(settings.boolean("notify.down"), false);
    EXPECT_EQ(settings.boolean("notify.warn"), true);
    EXPECT_EQ(choices.wants(work, true, down), false);
    EXPECT_EQ(choices.wants(lab, false, down), true);
    EXPECT_EQ(choices.wants(lab, false, warn), true);
    for (const auto& entry :
         settings.strings(SettingKeys::hubNotify).value_or(std::vector<std::string>{})) {
        EXPECT_EQ(entry.rfind(lab + " ", 0), 0U) << entry;
    }
    // The last hub forgotten leaves no choices of any other hub behind.
    ASSERT_TRUE(choices.forget(lab, {work}));
    EXPECT_FALSE(settings.strings(SettingKeys::hubNotify));
}

TEST_F(NotifyChoicesTest, AChoiceThatCannotBeSavedChangesNothing) {
    settings.failWrites = true;
    EXPECT_FALSE(choices.choose(work, down, false, {home, work}));
    EXPECT_FALSE(choices.choose(home, down, false, {home, work}));
    settings.failWrites = false;
    EXPECT_EQ(of(home), "+++++");
    EXPECT_EQ(of(work), "+++++");
}

// Entries a later version may write, or a damaged file holds, are passed over.
TEST_F(NotifyChoicesTest, EntriesItCannotReadArePassedOver) {
    settings.values[std::string(SettingKeys::hubNotify)] = std::vector<std::string>{
        "", work, work + " notify.down", work + " notify.down maybe", work + " notify.bad off"};
    EXPECT_EQ(of(work), "+-+++");
}

// Each hub's hold is its own, one of those offered, and goes with the hub.
TEST_F(NotifyChoicesTest, EachHubHoldsItsChangesAsLongAsItsUserChose) {
    using namespace std::chrono_literals;
    EXPECT_EQ(choices.hold(home), 0s);
    ASSERT_TRUE(choices.setHold(home, 1min));
    ASSERT_TRUE(choices.setHold(work, 5min));
    EXPECT_EQ(choices.hold(home), 1min);
    EXPECT_EQ(choices.hold(work), 5min);
    EXPECT_EQ(choices.hold(lab), 0s);
    ASSERT_TRUE(choices.setHold(home, 0s));
    EXPECT_EQ(choices.hold(home), 0s);
    EXPECT_EQ(settings.strings(SettingKeys::hubHold), (std::vector<std::string>{work + " 300"}));
    ASSERT_TRUE(choices.forget(work, {home}));
    EXPECT_EQ(choices.hold(work), 0s);
    EXPECT_FALSE(settings.strings(SettingKeys::hubHold));

    // One this version does not offer, or cannot read, is none.
    settings.values[std::string(SettingKeys::hubHold)] =
        std::vector<std::string>{work + " 7", lab + " soon", home};
    EXPECT_EQ(choices.hold(work), 0s);
    EXPECT_EQ(choices.hold(lab), 0s);
    EXPECT_EQ(choices.hold(home), 0s);
}

} // namespace
} // namespace morrowlamp
