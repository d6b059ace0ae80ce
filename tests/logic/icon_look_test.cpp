// The eye's colour and count from the state of one hub or several.
#include "logic/eye_look.h"
#include "logic/status_menu.h"
#include "tests/support/fleet_builder.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;

// The language the looks are asked for in; the headings expected in the tooltip below are this
// table's English.
const L10n english = L10n::init("en", {});

// A paired hub, read or not.
HubSection hub(std::string name, std::optional<Fleet> read,
               std::optional<std::string> trouble = std::nullopt) {
    HubSection out;
    out.hub = "https://" + name + ".lan";
    out.name = std::move(name);
    out.paired = true;
    // Without a read the fleet stays null, which is how the cases below tell a hub never read from
    // one read and found in order.
    if (read) {
        out.fleet = std::make_shared<const Fleet>(std::move(*read));
    }
    out.trouble = std::move(trouble);
    return out;
}

// An empty result means there is nothing to show yet, as opposed to the grey " ?" of a hub known
// to be in trouble.
std::optional<IconLook> lookOf(std::vector<HubSection> hubs) {
    return eyeLook(hubs, english);
}

TEST(IconLook, FollowsTheStateOfOneHub) {
    const Fleet ok = fleet({reachable("a")});
    // The agent's own state decides the pupil and its problems the number: state "unknown" with
    // one warning listed gives grey and " 1", not yellow.
    const Fleet unknown = fleet({reachable("a", {problem("warn", "w")}, "unknown")});
    // State "warn" with no problem listed: the pupil turns yellow, yet the title stays empty
    // because there is nothing to count.
    const Fleet warn = fleet({reachable("a", {}, "warn")});
    const Fleet bad = fleet({reachable("a", {problem("bad", "x")}, "bad")});
    const Fleet downFleet = fleet({down("a")});
    const std::string trouble = "The hub does not answer";
    // This hub and the revoked one hold a bad fleet on purpose. Read as usual it would be red with
    // " 1"; the lost pairing must win and give grey with " ?".
    auto unpaired = hub("box", bad);
    unpaired.paired = false;
    auto revoked = hub("box", bad);
    revoked.needsPair = true;
    // Differs from the first read under way only in its keyring trouble, and that alone turns no
    // look at all into grey with " ?".
    auto locked = hub("box", std::nullopt);
    locked.keyring = KeyringTrouble::locked;
    const struct {
        const char* name;
        HubSection state;
        std::optional<IconLook> look;
    } cases[] = {
        {"not paired", unpaired, IconLook{Pupil::grey, " ?"}},
        {"the token revoked", revoked, IconLook{Pupil::grey, " ?"}},
        {"trouble, nothing read", hub("box", std::nullopt, trouble), IconLook{Pupil::grey, " ?"}},
        {"trouble after a read", hub("box", bad, trouble), IconLook{Pupil::grey, " 1"}},
        {"the first read under way", hub("box", std::nullopt), std::nullopt},
        {"the keyring keeps the token", locked, IconLook{Pupil::grey, " ?"}},
        {"all in order", hub("box", ok), IconLook{Pupil::green, ""}},
        {"unknown", hub("box", unknown), IconLook{Pupil::grey, " 1"}},
        {"a warning", hub("box", warn), IconLook{Pupil::yellow, ""}},
        {"bad", hub("box", bad), IconLook{Pupil::red, " 1"}},
        {"down", hub("box", downFleet), IconLook{Pupil::red, " 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookOf({c.state}), c.look);
    }
    // Two digits are written out in full: fifteen servers down give " 15".
    std::vector<Fleet::Draft::Agent> many;
    for (int i = 0; i < 15; ++i) {
        many.push_back(down("s" + std::to_string(i)));
    }
    EXPECT_EQ(lookOf({hub("box", fleet(many))})->title, " 15");
}

// The worst of all, the sum of the counts, and never fine while a hub is dark.
TEST(IconLook, OfSeveralHubsShowsTheWorstAndEveryDarkOne) {
    const Fleet ok = fleet({reachable("a")});
    const Fleet warn = fleet({reachable("a", {problem("warn", "w")}, "warn")});
    // Counts two, the bad problem on a and the server b that is down. With the one of warn and the
    // none of ok, the sum is 3.
    const Fleet bad = fleet({reachable("a", {problem("bad", "x")}, "bad"), down("b")});
    const std::string gone = "The hub does not answer";
    // Its fleet is in order and adds nothing to the count, so the grey pupil and the "?" after
    // home's 2 can come only from the revoked token.
    auto revoked = hub("lab", ok);
    revoked.needsPair = true;
    // With several hubs the "?" follows the sum whenever one of them is dark, so 1 and 2 give " 3
    // ?". A single hub in trouble after a read shows its count alone, as the test above expects.
    const struct {
        const char* name;
        std::vector<HubSection> hubs;
        std::optional<IconLook> look;
    } cases[] = {
        {"all in order", {hub("home", ok), hub("work", ok)}, IconLook{Pupil::green, ""}},
        {"the worst wins, the counts add up",
         {hub("home", warn), hub("work", bad), hub("lab", ok)},
         IconLook{Pupil::red, " 3"}},
        {"a hub down, nothing read of it",
         {hub("home", ok), hub("lab", std::nullopt, gone)},
         IconLook{Pupil::grey, " ?"}},
        {"a hub down after a read: its count stays",
         {hub("home", warn), hub("lab", bad, gone)},
         IconLook{Pupil::grey, " 3 ?"}},
        {"a revoked token", {hub("home", bad), revoked}, IconLook{Pupil::grey, " 2 ?"}},
        {"one still reading: the others show",
         {hub("home", warn), hub("work", std::nullopt)},
         IconLook{Pupil::yellow, " 1"}},
        {"every first read under way",
         {hub("home", std::nullopt), hub("work", std::nullopt)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto look = lookOf(c.hubs);
        // Both must be present or both absent before the fields are read. The expected looks give
        // no tip, so only pupil and title are compared here.
        ASSERT_EQ(look.has_value(), c.look.has_value());
        if (look) {
            EXPECT_EQ(look->pupil, c.look->pupil);
            EXPECT_EQ(look->title, c.look->title);
        }
    }
    // The tooltip gives each hub's heading, in pairing order.
    EXPECT_EQ(lookOf({hub("home", bad), hub("work", ok), hub("lab", std::nullopt, gone),
                      hub("new", std::nullopt)})
                  ->tip,
              "home · 2 problems\nwork · all in order\nlab · does not answer\nnew · reading…");
}

// Shares twelve places out. No hub gets more than its count, and what a small one leaves goes to
// the others: of {2, 20, 20} the first takes 2 and the other ten split into 5 and 5. A remainder
// goes to the earlier hubs, so five hubs of 40 get 3, 3, 2, 2, 2.
TEST(FairShares, LetNoHubHideAnother) {
    const struct {
        std::vector<std::size_t> counts;
        std::vector<std::size_t> shares;
    } cases[] = {
        {{40, 1}, {11, 1}},
        {{1, 40}, {1, 11}},
        {{40, 40}, {6, 6}},
        {{40, 40, 40, 40, 40}, {3, 3, 2, 2, 2}},
        {{3, 4}, {3, 4}},
        {{0, 0, 30}, {0, 0, 12}},
        {{5, 5, 5}, {4, 4, 4}},
        {{2, 20, 20}, {2, 5, 5}},
        {{}, {}},
    };
    // The cases carry no names, so a failure prints the counts it was given.
    for (const auto& c : cases) {
        EXPECT_EQ(fairShares(c.counts, 12), c.shares) << ::testing::PrintToString(c.counts);
    }
}

} // namespace
} // namespace morrowlamp
