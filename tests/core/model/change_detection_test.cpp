#include "core/model/change_detection.h"
#include "tests/support/fleet_builder.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using Kind = Change::Kind;

// automatic maps to "auto", because auto is a C++ keyword and cannot name an enumerator. A kind
// added to the enum is checked only once it has a row here.
TEST(ChangeKind, RawValues) {
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::down, "down"}, {Kind::back, "back"},         {Kind::bad, "bad"},
        {Kind::warn, "warn"}, {Kind::resolved, "resolved"}, {Kind::automatic, "auto"}};
    for (const auto& [kind, raw] : kinds) {
        EXPECT_EQ(Change::raw(kind), raw);
    }
}

TEST(Changes, NothingWithoutAPreviousSnapshot) {
    // Against an empty but present fleet the finished action would be reported, as the row
    // "previous without auto" shows. With a null pointer there is nothing to compare with, so even
    // that stays silent.
    const Fleet now = fleet({down("a", "x"), reachable("b", {problem("bad", "b")})},
                            std::vector{action(1, "done")});
    EXPECT_TRUE(changes(nullptr, now).empty());
}

// One row: the older fleet, the newer fleet and the full list of changes between them. The list is
// compared with ==, so a wrong order fails just as a wrong entry does.
struct ChangeCase {
    const char* label;
    Fleet from;
    Fleet to;
    std::vector<Change> expected;

    // GoogleTest finds this by argument-dependent lookup and prints the label; without it a
    // failing row would be shown as a dump of raw bytes.
    friend void PrintTo(const ChangeCase& value, std::ostream* out) { *out << value.label; }
};

class Changes : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(Changes, FollowTheRules) {
    EXPECT_EQ(changes(&GetParam().from, GetParam().to), GetParam().expected) << GetParam().label;
}

// Held as places in both snapshots, each change reads, without being made, as the one
// made with its texts: its kind, its server and its action's state.
TEST_P(Changes, HeldAsPlacesReadAsMade) {
    const auto from = std::make_shared<const Fleet>(GetParam().from);
    const auto to = std::make_shared<const Fleet>(GetParam().to);
    const ChangeList found(changePlaces(from.get(), *to), from, to);
    const auto& expected = GetParam().expected;
    ASSERT_EQ(found.size(), expected.size());
    EXPECT_EQ(found.all(), expected);
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found.kind(i), expected[i].kind) << i;
        EXPECT_EQ(found.server(i), expected[i].server) << i;
        EXPECT_EQ(found.state(i), expected[i].state) << i;
    }
    // Made by hand, a list reads the same.
    const ChangeList made(expected);
    ASSERT_EQ(made.size(), expected.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i], expected[i]) << i;
        EXPECT_EQ(made.server(i), expected[i].server) << i;
    }
}

// Returns equal content at each call, so a row can compare two separate objects. The second
// problem passes its own fourth argument, a part of the key; with the default, both problems would
// share one key and the second would be hidden behind the first.
Fleet mixed() {
    return fleet({reachable("a", {problem("bad", "disk"), problem("warn", "load", 1, "load")}),
                  down("b", "refused"), unreachable("c", "hub")},
                 std::vector{action(1, "done"), action(2, "running")});
}

// Of the moves between states, only those to down and the one from down to reachable are reported.
// A lock in either fleet silences the server. Servers pair by canonical name, and the first holder
// of a name counts: old a (reachable), a (down) against new a (down, "y"), a (reachable) compares
// reachable with down and gives one down "y". Changes follow the newer fleet's order, and a name
// found in just one fleet gives none.
INSTANTIATE_TEST_SUITE_P(
    Servers, Changes,
    ::testing::Values(
        ChangeCase{"equal snapshots", mixed(), mixed(), {}},
        ChangeCase{"reachable to down, problems not resolved",
                   fleet({reachable("a", {problem("bad", "disk")})}),
                   fleet({down("a", "refused")}),
                   {{Kind::down, "a", "refused"}}},
        ChangeCase{"down without error text",
                   fleet({reachable("a")}),
                   fleet({down("a")}),
                   {{Kind::down, "a", ""}}},
        ChangeCase{"down to reachable, problems not compared",
                   fleet({down("a", "x")}),
                   fleet({reachable("a", {problem("bad", "disk")})}),
                   {{Kind::back, "a", ""}}},
        ChangeCase{"down to unreachable for a reason",
                   fleet({down("a")}),
                   fleet({unreachable("a", "hub")}),
                   {}},
        ChangeCase{"unreachable for a reason to down",
                   fleet({unreachable("a", "hub")}),
                   fleet({down("a", "gone")}),
                   {{Kind::down, "a", "gone"}}},
        ChangeCase{"unreachable for a reason to reachable",
                   fleet({unreachable("a", "slow")}),
                   fleet({reachable("a", {problem("bad", "x")})}),
                   {}},
        ChangeCase{"reachable to unreachable for a reason",
                   fleet({reachable("a")}),
                   fleet({unreachable("a", "slow")}),
                   {}},
        ChangeCase{"down in both", fleet({down("a", "x")}), fleet({down("a", "y")}), {}},
        ChangeCase{
            "new server and vanished server", fleet({down("old")}), fleet({down("new", "x")}), {}},
        ChangeCase{"locking and unlocking",
                   fleet({locked(reachable("a")), reachable("b")}),
                   fleet({down("a"), locked(down("b"))}),
                   {}},
        ChangeCase{"first of two equal names stands for both",
                   fleet({reachable("a"), down("a")}),
                   fleet({down("a", "x")}),
                   {{Kind::down, "a", "x"}}},
        ChangeCase{"a repeated name stands for its first server at every place",
                   fleet({reachable("a"), down("a", "x")}),
                   fleet({down("a", "y"), reachable("a")}),
                   {{Kind::down, "a", "y"}}},
        ChangeCase{"names match by canonical form",
                   fleet({reachable("Zu\xCC\x88rich")}),
                   fleet({down("Z\xC3\xBCrich", "x")}),
                   {{Kind::down, "Z\xC3\xBCrich", "x"}}},
        ChangeCase{"one change per server in the new order",
                   fleet({reachable("a"), reachable("b"), down("c")}),
                   fleet({down("b", "1"), reachable("c"), down("a", "2")}),
                   {{Kind::down, "b", "1"}, {Kind::back, "c", ""}, {Kind::down, "a", "2"}}}));

// Keeps the server reachable on both sides, so only the problem rules can yield a change, and
// names it "s", the server that the expected changes carry.
Fleet one(std::vector<Fleet::Draft::Problem> problems) {
    return fleet({reachable("s", std::move(problems))});
}

// With an equal verdict, bad or warn is reported again only if text and since both changed: old/5
// to new/6 counts, old/5 to new/5 does not. A warn that follows bad or critical is silent. A
// vanished bad or warn is resolved with its old text. Keys join their fields with a bar, so "a|b"
// with "c" and "a" with "b|c" count as one problem; as separate ones they would give a new bad and
// a resolved.
INSTANTIATE_TEST_SUITE_P(
    Problems, Changes,
    ::testing::Values(
        ChangeCase{"new bad and new warn",
                   one({}),
                   one({problem("bad", "b"), problem("warn", "w", 1, "c2"),
                        problem("unknown", "u", 1, "c3")}),
                   {{Kind::bad, "s", "b"}, {Kind::warn, "s", "w"}}},
        ChangeCase{"bad stays bad, new text only",
                   one({problem("bad", "old", 5)}),
                   one({problem("bad", "new", 5)}),
                   {}},
        ChangeCase{"bad stays bad, new since only",
                   one({problem("bad", "same", 5)}),
                   one({problem("bad", "same", 6)}),
                   {}},
        ChangeCase{"bad renewed",
                   one({problem("bad", "old", 5)}),
                   one({problem("bad", "new", 6)}),
                   {{Kind::bad, "s", "new"}}},
        ChangeCase{"warn renewed",
                   one({problem("warn", "old", 5)}),
                   one({problem("warn", "new", 6)}),
                   {{Kind::warn, "s", "new"}}},
        ChangeCase{"renewal needs an equal verdict",
                   one({problem("unknown", "old", 5)}),
                   one({problem("ok", "new", 6)}),
                   {}},
        ChangeCase{"bad to warn", one({problem("bad", "x")}), one({problem("warn", "x")}), {}},
        ChangeCase{"other verdict to warn",
                   one({problem("critical", "x")}),
                   one({problem("warn", "x")}),
                   {}},
        ChangeCase{"unknown to warn",
                   one({problem("unknown", "x")}),
                   one({problem("warn", "x")}),
                   {{Kind::warn, "s", "x"}}},
        ChangeCase{"unknown to bad",
                   one({problem("unknown", "x")}),
                   one({problem("bad", "x")}),
                   {{Kind::bad, "s", "x"}}},
        ChangeCase{"warn to bad",
                   one({problem("warn", "x")}),
                   one({problem("bad", "y")}),
                   {{Kind::bad, "s", "y"}}},
        ChangeCase{"warn disappears",
                   one({problem("warn", "gone")}),
                   one({}),
                   {{Kind::resolved, "s", "gone"}}},
        ChangeCase{"unknown disappears", one({problem("unknown", "gone")}), one({}), {}},
        ChangeCase{"absent and empty instance share a key",
                   one({problem("bad", "x", 1, "c", std::nullopt)}),
                   one({problem("bad", "x", 1, "c", "")}),
                   {}},
        ChangeCase{"a bar in a field can merge keys",
                   one({problem("bad", "first", 1, "c", std::nullopt, "a|b")}),
                   one({problem("bad", "second", 1, "b|c", std::nullopt, "a")}),
                   {}},
        ChangeCase{"first of equal keys stands for both",
                   one({problem("warn", "w"), problem("bad", "b")}),
                   one({problem("bad", "b2")}),
                   {{Kind::bad, "s", "b2"}}},
        ChangeCase{"new changes in new order, then resolved in old order",
                   one({problem("bad", "r1", 1, "r1"), problem("warn", "keep", 1, "k"),
                        problem("warn", "r2", 1, "r2")}),
                   one({problem("warn", "n1", 1, "n1"), problem("warn", "keep", 1, "k"),
                        problem("bad", "n2", 1, "n2")}),
                   {{Kind::warn, "s", "n1"},
                    {Kind::bad, "s", "n2"},
                    {Kind::resolved, "s", "r1"},
                    {Kind::resolved, "s", "r2"}}},
        ChangeCase{"problem keys match by canonical form",
                   one({problem("bad", "x", 1, "cafe\xCC\x81")}),
                   one({problem("bad", "x", 1, "caf\xC3\xA9")}),
                   {}}));

// Past a handful of problems a server's problems are found through an index; the
// rules, the first of equal keys among them, must come out the same.
TEST(Changes, ManyProblemsFollowTheSameRules) {
    // Ten keys on each side: k0 turns bad, k1 to k8 stay, k9 goes and k10 is new.
    std::vector<Fleet::Draft::Problem> before;
    std::vector<Fleet::Draft::Problem> after;
    for (int i = 0; i < 10; ++i) {
        before.push_back(problem("warn", "w" + std::to_string(i), 1, "k" + std::to_string(i)));
    }
    // Repeats key k0 behind the warn w0. If this entry won, k0 would go from bad to bad with the
    // same since and nothing would be reported; because w0 wins, the expected list holds bad "b0".
    before.push_back(problem("bad", "dup", 1, "k0"));
    after.push_back(problem("bad", "b0", 1, "k0"));
    for (int i = 1; i < 9; ++i) {
        after.push_back(problem("warn", "w" + std::to_string(i), 1, "k" + std::to_string(i)));
    }
    after.push_back(problem("warn", "w10", 1, "k10"));
    // New changes come first in the newer order, then the resolved ones. "dup" is not among the
    // resolved, because its key k0 is still there.
    const std::vector<Change> expected{
        {Kind::bad, "s", "b0"}, {Kind::warn, "s", "w10"}, {Kind::resolved, "s", "w9"}};
    const Fleet from = fleet({reachable("s", before)});
    const Fleet to = fleet({reachable("s", after)});
    EXPECT_EQ(changes(&from, to), expected);
}

TEST(Changes, PatternedActionIdsAreAllMatched) {
    std::vector<Fleet::Draft::AutoAct> before;
    std::vector<Fleet::Draft::AutoAct> after;
    // The ids are multiples of 2^32, so their low 32 bits are all zero and a lookup that used just
    // those bits would see one id 300 times. The counter must be 64 bits wide for the shift by 32
    // to be defined.
    for (std::int64_t i = 0; i < 300; ++i) {
        before.push_back(action(i << 32, "done"));
        after.push_back(action(i << 32, i == 150 ? "failed" : "done"));
    }
    const Fleet from = fleet({}, before);
    const Fleet to = fleet({}, after);
    // A done id that found no partner would be reported as unseen, so a list with a single entry
    // shows that the other 299 were matched.
    EXPECT_EQ(changes(&from, to), (std::vector<Change>{{Kind::automatic, "web1", "restarted",
                                                        ActionState::failed, ""}}));
}

// An action that is not running is reported if its id is new or its state differs from the old
// one; a state word the program does not know is treated like a finished one. The newer list is
// reported from its end, after the servers. With id 7 as done, failed in both fleets, each new
// entry meets the first old one: failed against done is reported, done against done is not. A lock
// on the server changes nothing here.
INSTANTIATE_TEST_SUITE_P(
    Actions, Changes,
    ::testing::Values(
        ChangeCase{"unseen finished actions, last first, after server changes",
                   fleet({reachable("a")}),
                   fleet({down("a")},
                         std::vector{action(1, "done", "x", "t1", "restart"),
                                     action(2, "failed", "y", "t2"), action(3, "done", "z", "t3")}),
                   {{Kind::down, "a", ""},
                    {Kind::automatic, "z", "t3", ActionState::done, ""},
                    {Kind::automatic, "y", "t2", ActionState::failed, ""},
                    {Kind::automatic, "x", "t1", ActionState::done, "restart"}}},
        ChangeCase{"running never reported",
                   fleet({}, std::vector{action(1, "done")}),
                   fleet({}, std::vector{action(1, "running"), action(2, "running")}),
                   {}},
        ChangeCase{"running to done",
                   fleet({}, std::vector{action(1, "running")}),
                   fleet({}, std::vector{action(1, "done")}),
                   {{Kind::automatic, "web1", "restarted", ActionState::done, ""}}},
        ChangeCase{"same finished state",
                   fleet({}, std::vector{action(1, "done")}),
                   fleet({}, std::vector{action(1, "done")}),
                   {}},
        ChangeCase{"finished state changes",
                   fleet({}, std::vector{action(1, "done")}),
                   fleet({}, std::vector{action(1, "failed")}),
                   {{Kind::automatic, "web1", "restarted", ActionState::failed, ""}}},
        ChangeCase{"previous without auto",
                   fleet({}),
                   fleet({}, std::vector{action(4, "done")}),
                   {{Kind::automatic, "web1", "restarted", ActionState::done, ""}}},
        ChangeCase{"duplicate ids: the first stands for both",
                   fleet({}, std::vector{action(7, "done"), action(7, "failed")}),
                   fleet({}, std::vector{action(7, "done"), action(7, "failed")}),
                   {{Kind::automatic, "web1", "restarted", ActionState::failed, ""}}},
        ChangeCase{"a state the program does not know, kept as the hub wrote it",
                   fleet({}, std::vector{action(1, "paused")}),
                   fleet({}, std::vector{action(1, "stuck"), action(2, "paused")}),
                   {{Kind::automatic, "web1", "restarted", ActionStateWord::read("paused"), ""},
                    {Kind::automatic, "web1", "restarted", ActionStateWord::read("stuck"), ""}}},
        ChangeCase{"the same unknown state, spelled in another canonical form",
                   fleet({}, std::vector{action(1, "cr\xC3\xA9\xC3\xA9")}),
                   fleet({}, std::vector{action(1, "cre\xCC\x81\xC3\xA9")}),
                   {}},
        ChangeCase{"actions on locked servers count",
                   fleet({locked(reachable("web1"))}, std::vector<Fleet::Draft::AutoAct>{}),
                   fleet({locked(reachable("web1"))}, std::vector{action(1, "done")}),
                   {{Kind::automatic, "web1", "restarted", ActionState::done, ""}}}));

} // namespace
} // namespace morrowlamp
