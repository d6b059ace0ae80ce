/*
 * Checks how a fleet is summed up for display: verdict words become a Health, the servers' healths
 * combine into one for the fleet, and problems become an ordered list of lines. The small tests
 * first fix the rules the tables rest on, namely which words count, how healths rank, which
 * servers are shown and what makes one down. The tables then build whole fleets with the helpers
 * from fleet_builder.h and compare health() and lines() with results written out by hand. Locked
 * servers count for neither.
 */
#include "core/model/fleet.h"
#include "core/model/verdict.h"
#include "tests/support/fleet_builder.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;

TEST(Health, ReadsOnlyTheExactWords) {
    // Matching is case-sensitive and does not trim, so "Bad" and "bad " are not bad. A word that
    // is not recognised, or an empty one, gives ok and raises no alarm.
    const std::pair<const char*, Health> cases[] = {
        {"bad", Health::bad},         {"warn", Health::warn},   {"down", Health::down},
        {"unknown", Health::unknown}, {"ok", Health::ok},       {"", Health::ok},
        {"Bad", Health::ok},          {"critical", Health::ok}, {"bad ", Health::ok},
    };
    for (const auto& [word, health] : cases) {
        EXPECT_EQ(healthOf(VerdictWord::known(word)), health) << word;
    }
}

// The four neighbouring pairs fix the whole order, ok, unknown, warn, bad, down. Picking the worst
// server depends on it, so reordering the enumerators would change a fleet's health; note that
// unknown ranks below warn.
TEST(Health, IsOrderedByRawValue) {
    EXPECT_LT(Health::ok, Health::unknown);
    EXPECT_LT(Health::unknown, Health::warn);
    EXPECT_LT(Health::warn, Health::bad);
    EXPECT_LT(Health::bad, Health::down);
}

TEST(Shown, LeavesOutLockedServersOnly) {
    Fleet::Draft::Agent unlocked = reachable("b");
    // Set to false explicitly: a server is left out for being locked, not for merely having the
    // member.
    unlocked.locked = false;
    // One locked server is reachable and the other down, so being down does not bring a locked
    // server back into the list.
    const Fleet f = fleet({reachable("a"), locked(reachable("x")), unlocked, locked(down("y"))});
    const auto shown = f.shown();
    // Stops before the entries are indexed. The two that remain must also keep the fleet's order.
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[0]->name, "a");
    EXPECT_EQ(shown[1]->name, "b");
}

TEST(Down, IsUnreachableWithoutAReason) {
    // The three differ in reachability and reason: not reachable with no reason is down, while a
    // reason such as "hub" means the server may only be out of the hub's reach.
    EXPECT_TRUE(down("a").down());
    EXPECT_FALSE(unreachable("a", "hub").down());
    EXPECT_FALSE(reachable("a").down());
}

// The label is free text with spaces, which works because the suite below passes no name generator
// and gtest numbers the cases itself.
struct HealthCase {
    const char* label;
    Fleet fleet;
    Health health;

    // Prints the label when a case fails; without it gtest would dump the bytes of the whole
    // struct, fleet included.
    friend void PrintTo(const HealthCase& value, std::ostream* out) { *out << value.label; }
};

class FleetHealth : public ::testing::TestWithParam<HealthCase> {};

TEST_P(FleetHealth, IsTheWorstOfTheShownServers) {
    EXPECT_EQ(GetParam().fleet.health(), GetParam().health) << GetParam().label;
}

// The result is the highest ranked among the servers that are not locked, and ok when none are
// left. With one server bad and another down it is down; with a warn beside a locked down server
// it stays warn. The server's worst word decides, not its problems: worst "bad" over a single
// unknown problem still gives bad.
INSTANTIATE_TEST_SUITE_P(
    Cases, FleetHealth,
    ::testing::Values(
        HealthCase{"no agents", fleet({}), Health::ok},
        HealthCase{"all locked", fleet({locked(down("a")), locked(reachable("b", {}, "bad"))}),
                   Health::ok},
        HealthCase{"locked down server ignored",
                   fleet({reachable("a", {}, "warn"), locked(down("b"))}), Health::warn},
        HealthCase{"down server", fleet({reachable("a", {}, "bad"), down("b")}), Health::down},
        HealthCase{"unreachable with a reason is warn even if worst is bad", fleet({[] {
                       // The worst verdict is overwritten after building to make the two disagree:
                       // the reason holds the server at warn, so the bad verdict must not show
                       // through.
                       auto a = unreachable("a", "hub");
                       a.worst = Verdict::bad;
                       return a;
                   }()}),
                   Health::warn},
        HealthCase{"reachable with worst down", fleet({reachable("a", {}, "down")}), Health::down},
        HealthCase{"unrecognised worst words",
                   fleet({reachable("a", {}, "critical"), reachable("b", {}, "Bad")}), Health::ok},
        HealthCase{"worst bad with only unknown problems",
                   fleet({reachable("a", {problem("unknown", "?")}, "bad")}), Health::bad},
        HealthCase{"unknown", fleet({reachable("a", {}, "unknown"), reachable("b")}),
                   Health::unknown}));

// The expected lines are in the exact order they should be returned, each with server, verdict and
// text.
struct LinesCase {
    const char* label;
    Fleet fleet;
    std::vector<Line> lines;

    friend void PrintTo(const LinesCase& value, std::ostream* out) { *out << value.label; }
};

class FleetLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(FleetLines, AreUnreachableFirstThenSortedProblems) {
    // Compares whole vectors, so order, count and repeated lines matter as well as content.
    EXPECT_EQ(GetParam().fleet.lines(), GetParam().lines) << GetParam().label;
    // One server's answer agrees with the whole fleet's lines.
    for (const auto& agent : GetParam().fleet.agents) {
        // Looks the server up by name among the expected lines, so names must be distinct within a
        // case: a silent server sharing the name of a listed one would be taken as listed.
        const bool listed =
            std::any_of(GetParam().lines.begin(), GetParam().lines.end(),
                        [&agent](const Line& line) { return line.server == agent.name.view(); });
        EXPECT_EQ(Fleet::hasLine(agent), listed) << GetParam().label << ": " << agent.name.view();
    }
}

// Lines of unreachable servers come first and keep the fleet's order, so s, h, H, e stay unsorted
// and z at warn precedes a at bad. The other lines sort by verdict rank, then name, then text: b1
// at bad precedes a2 at warn, and Zeta precedes alpha because upper case letters have lower codes,
// with its texts y and x turned round to x, y. Equal problems are not merged.
INSTANTIATE_TEST_SUITE_P(
    Cases, FleetLines,
    ::testing::Values(
        LinesCase{"empty", fleet({}), {}},
        LinesCase{"locked unreachable server has no line",
                  fleet({locked(down("a", "gone")), locked(reachable("b", {problem("bad", "x")}))}),
                  {}},
        LinesCase{"down with and without error",
                  fleet({down("a", "connection refused"), down("b")}),
                  {{"a", Verdict::down, "connection refused"}, {"b", Verdict::down, ""}}},
        LinesCase{"reasons, matched exactly, in the hub's order",
                  fleet({unreachable("s", "slow"), unreachable("h", "hub"), unreachable("H", "Hub"),
                         unreachable("e", "")}),
                  {{"s", Verdict::warn, "answers too slowly"},
                   {"h", Verdict::warn, "hub cannot reach the fleet"},
                   {"H", Verdict::warn, "no path from the hub"},
                   {"e", Verdict::warn, "no path from the hub"}}},
        LinesCase{"verdict rank outweighs the name",
                  fleet({reachable("a2", {problem("warn", "w")}),
                         reachable("b1", {problem("bad", "b")})}),
                  {{"b1", Verdict::bad, "b"}, {"a2", Verdict::warn, "w"}}},
        LinesCase{"upper case sorts before lower case, then text",
                  fleet({reachable("alpha", {problem("bad", "z")}),
                         reachable("Zeta", {problem("bad", "y"), problem("bad", "x", 1, "c2")})}),
                  {{"Zeta", Verdict::bad, "x"},
                   {"Zeta", Verdict::bad, "y"},
                   {"alpha", Verdict::bad, "z"}}},
        LinesCase{"unreachable warn line stays in front",
                  fleet({reachable("a", {problem("bad", "b")}), unreachable("z", "hub")}),
                  {{"z", Verdict::warn, "hub cannot reach the fleet"}, {"a", Verdict::bad, "b"}}},
        LinesCase{"identical problems give identical lines",
                  fleet({reachable("a", {problem("warn", "w"), problem("warn", "w")})}),
                  {{"a", Verdict::warn, "w"}, {"a", Verdict::warn, "w"}}},
        LinesCase{"other verdicts and problems of unreachable servers give none",
                  fleet({reachable("a", {problem("unknown", "u"), problem("Bad", "B"),
                                         problem("ok", "o")}),
                         [] {
                             // A down server that still carries a bad problem: only its own line,
                             // with the error "off", is expected, and the problem's text must not
                             // appear.
                             auto d = down("d", "off");
                             d.problems = {problem("bad", "hidden")};
                             return d;
                         }()}),
                  {{"d", Verdict::down, "off"}}},
        LinesCase{"names compare by canonical form",
                  // "Åb" spelt with U+212B ANGSTROM SIGN is "Åb" (U+00C5), which sorts after
                  // "Az" in NFC; by raw bytes (E2 84 AB) it would sort after "Åz" too.
                  fleet({reachable("\xC3\x85z", {problem("bad", "1")}),
                         reachable("\xE2\x84\xAB"
                                   "b",
                                   {problem("bad", "2")}),
                         reachable("Az", {problem("bad", "3")})}),
                  {{"Az", Verdict::bad, "3"},
                   {"\xE2\x84\xAB"
                    "b",
                    Verdict::bad, "2"},
                   {"\xC3\x85z", Verdict::bad, "1"}}}));

} // namespace
} // namespace morrowlamp
