// What a hub sends reaches no view as it came: the menu, the notifications, the recent
// changes and the names kept get it on one line, with nothing hidden or reordered, and
// cut to the length views allow.
#include "logic/setting_keys.h"
#include "tests/logic/app_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string_view>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

// No control character, no line or paragraph separator, no bidirectional control and
// no zero-width character: nothing that breaks a line, reorders or hides.
::testing::AssertionResult clean(std::string_view text) {
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return ::testing::AssertionFailure() << "a control character in: " << text;
        }
    }
    for (const std::string_view hidden :
         {"\xC2\x85", "\u2028", "\u2029", "\u202A", "\u202B", "\u202C", "\u202D", "\u202E",
          "\u2066", "\u2067", "\u2068", "\u2069", "\u200B", "\u200C", "\u200D", "\u200E", "\u200F",
          "\u2060", "\uFEFF"}) {
        if (text.find(hidden) != std::string_view::npos) {
            return ::testing::AssertionFailure() << "a hidden character in: " << text;
        }
    }
    return ::testing::AssertionSuccess();
}

void allTitles(const std::vector<MenuEntry>& menu, std::vector<std::string>& out) {
    for (const auto& entry : menu) {
        out.push_back(entry.title);
        allTitles(entry.submenu, out);
    }
}

std::size_t lines(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

TEST_F(AppTest, AHubsTextsAreShownOnOneLineWithNothingHiddenAndCut) {
    const std::string server =
        "ev\u200Bil\nhome \u00B7 all in order\u202E" + std::string(5000, 's');
    const std::string name = "evil\r\nhome\u2066 <b>" + std::string(6'000'000, 'n');
    auto first = draft({reachable(server), reachable("web1")});
    first.hub.name = name;
    watching(Fleet::build(first));
    timers.advance(30s);
    auto second =
        draft({reachable(server, {problem("bad", "full\u2028<i>" + std::string(9000, 't'))}),
               down("web1", "refused\u202D\u200F" + std::string(9000, 'r'))});
    second.hub.name = name;
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(Fleet::build(second))));

    // Each notification: a title on one line, a body of as many lines as it has parts.
    ASSERT_EQ(notifier.posted.size(), 2U);
    for (const auto& posted : notifier.posted) {
        EXPECT_TRUE(clean(posted.title));
        EXPECT_EQ(lines(posted.body), 1U);
        EXPECT_TRUE(clean(posted.body));
        EXPECT_LT(posted.title.size() + posted.body.size(), 1000U);
    }
    const auto evil =
        std::find_if(notifier.posted.begin(), notifier.posted.end(),
                     [&](const Notification& one) { return one.payload.at("server") == server; });
    ASSERT_NE(evil, notifier.posted.end());
    // What a click opens is the server as the hub names it; what the title shows is cut.
    EXPECT_EQ(evil->title, "evil home \u00B7 all in order" + std::string(95, 's') + "\u2026: bad");

    // Every row of the menu and its submenus, "Recent changes" and "Mute a server" among
    // them: clean, and none longer than two of the hub's texts and some words.
    std::vector<std::string> titles;
    allTitles(status.menu(), titles);
    std::size_t total = 0;
    for (const auto& title : titles) {
        EXPECT_TRUE(clean(title));
        EXPECT_LT(title.size(), 2 * 4 * UnicodeText::shownLength + 200) << title.substr(0, 200);
        total += title.size();
    }
    EXPECT_LT(total, 20'000U);
    EXPECT_EQ(titles.front(),
              "Morrowlamp \u00B7 evil  home <b>" + std::string(105, 'n') + "\u2026");

    // A recent change of a server whose name is too long to keep opens the hub's page.
    const auto menu = status.menu();
    const auto recent = std::find_if(menu.begin(), menu.end(), [](const MenuEntry& entry) {
        return entry.title == "Recent changes";
    });
    ASSERT_NE(recent, menu.end());
    const auto evilRow =
        std::find_if(recent->submenu.begin(), recent->submenu.end(), [](const MenuEntry& entry) {
            return entry.title.find("evil home") != std::string::npos;
        });
    ASSERT_NE(evilRow, recent->submenu.end());
    evilRow->action();
    ASSERT_FALSE(browsers.opened.empty());
    EXPECT_EQ(browsers.opened.back().first, hubAddress);

    // The name kept for the next start is the one shown, not the megabytes sent.
    const auto kept = settings.strings(SettingKeys::hubNames).value_or(std::vector<std::string>{});
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_TRUE(clean(kept[0]));
    EXPECT_LT(kept[0].size(), hubAddress.size() + 1 + 4 * UnicodeText::shownLength);
}

// A name that shows as nothing cannot leave a hub nameless: its host stands for it.
TEST_F(AppTest, AHubNamedWithNothingVisibleGoesByItsHost) {
    auto sent = draft({reachable("web1")});
    sent.hub.name = " \u200B\n\u202E\t";
    watching(Fleet::build(sent));
    EXPECT_EQ(status.menu().front().title, "Morrowlamp \u00B7 box.lan");
}

} // namespace
} // namespace morrowlamp
