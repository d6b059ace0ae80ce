/*
 * Checks how the hub's JSON text becomes a Fleet: either a complete model comes back, or the
 * snapshot is refused as a whole with a readable reason. The string helpers nest a problem in an
 * agent and an agent in a snapshot, so a test can write out just the fragment it bends. Accepting
 * tests assert success before they read the fleet; refused bodies are rows of one table, whose
 * shared test searches the error message for a fragment.
 */
#include "core/model/fleet.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace morrowlamp {
namespace {

// A snapshot with every member present, to be bent by the cases below.
std::string agentJson(const std::string& problem, const std::string& extra = "") {
    // Both arguments are pasted in unescaped. problem may hold several objects parted by commas,
    // and extra must start with a comma, because it follows the problems array inside the agent
    // object.
    return R"({"name":"web1","reachable":true,"worst":"bad","problems":[)" + problem + "]" + extra +
           "}";
}

const std::string goodProblem =
    R"({"pack":"disk","check":"free","instance":"/var","verdict":"bad","text":"92% full","since":1700000000})";

std::string snapshot(const std::string& agents, const std::string& extra = "") {
    // agents may be empty, which gives a valid empty array, and extra adds members beside it at
    // the top level, again with a leading comma.
    return R"({"hub":{"name":"box","version":"2.1"},"agents":[)" + agents + "]" + extra + "}";
}

TEST(FleetDecode, ReadsEveryField) {
    // Carries the lowest and the highest signed 64-bit value, unknown members such as uptime and
    // color, and a second agent whose worst comes after problems, so the order of members must not
    // matter.
    const std::string body = R"({
      "hub": {"name": "box", "version": "2.1", "uptime": 5},
      "agents": [
        {"name": "web1", "reachable": true, "locked": false, "worst": "bad", "problems": [
          {"pack": "disk", "check": "free", "instance": "/var", "verdict": "bad",
           "text": "92% full", "since": -9223372036854775808}]},
        {"name": "db1", "reachable": false, "error": "timeout", "problems": [], "worst": "ok",
         "reach": {"why": "slow", "by": "hub"}, "color": "red"}
      ],
      "auto": [{"id": 9223372036854775807, "server": "web1", "text": "restarted nginx",
                "action": "restart", "state": "done", "error": "none"}]
    })";
    const auto fleet = Fleet::decode(body);
    ASSERT_TRUE(fleet) << fleet.error().message();
    EXPECT_EQ(fleet->hub.name, "box");
    EXPECT_EQ(fleet->hub.version, "2.1");
    ASSERT_EQ(fleet->agents.size(), 2U);
    const auto& web = fleet->agents[0];
    EXPECT_EQ(web.name, "web1");
    EXPECT_TRUE(web.reachable);
    // A locked of false is present and must not be folded into absent.
    EXPECT_EQ(web.locked, std::optional<bool>(false));
    EXPECT_EQ(web.worst, Verdict::bad);
    EXPECT_FALSE(web.error);
    EXPECT_FALSE(web.reach);
    ASSERT_EQ(web.problems.size(), 1U);
    const auto& problem = web.problems[0];
    EXPECT_EQ(problem.pack, "disk");
    EXPECT_EQ(problem.check, "free");
    EXPECT_EQ(problem.instance, std::optional<std::string>("/var"));
    EXPECT_EQ(problem.verdict, Verdict::bad);
    EXPECT_EQ(problem.text, "92% full");
    // -9223372036854775808 has no positive counterpart in 64 signed bits, so reading the digits as
    // a signed number first and negating afterwards would overflow.
    EXPECT_EQ(problem.since, INT64_MIN);
    const auto& db = fleet->agents[1];
    EXPECT_FALSE(db.reachable);
    EXPECT_EQ(db.error, std::optional<std::string>("timeout"));
    ASSERT_TRUE(db.reach);
    EXPECT_EQ(db.reach->why, "slow");
    EXPECT_EQ(db.reach->by, "hub");
    ASSERT_TRUE(fleet->autoActions);
    ASSERT_EQ(fleet->autoActions->size(), 1U);
    const auto& act = fleet->autoActions->front();
    // A detour through double would round 9223372036854775807 up to 2^63, which no longer fits.
    EXPECT_EQ(act.id, INT64_MAX);
    EXPECT_EQ(act.server, "web1");
    EXPECT_EQ(act.text, "restarted nginx");
    EXPECT_EQ(act.action, std::optional<std::string>("restart"));
    EXPECT_EQ(act.state, ActionState::done);
    EXPECT_EQ(act.error, std::optional<std::string>("none"));
}

TEST(FleetDecode, AbsentAndNullOptionalsAreAbsentAndEmptyIsPresent) {
    const auto missing = Fleet::decode(snapshot(agentJson(goodProblem)));
    const auto null = Fleet::decode(snapshot(
        agentJson(goodProblem, R"(,"locked":null,"error":null,"reach":null)"), R"(,"auto":null)"));
    const auto empty = Fleet::decode(snapshot(agentJson(goodProblem), R"(,"auto":[])"));
    ASSERT_TRUE(missing && null && empty);
    for (const auto* fleet : {&*missing, &*null}) {
        EXPECT_FALSE(fleet->autoActions);
        EXPECT_FALSE(fleet->agents[0].locked);
        EXPECT_FALSE(fleet->agents[0].error);
        EXPECT_FALSE(fleet->agents[0].reach);
    }
    // An empty auto list stays present, so a hub that lists no actions can be told from one that
    // sent no list.
    ASSERT_TRUE(empty->autoActions);
    EXPECT_TRUE(empty->autoActions->empty());
}

TEST(FleetDecode, EmptyInstanceIsPresentAndDiffersFromAbsent) {
    const auto withEmpty = Fleet::decode(snapshot(agentJson(
        R"({"pack":"p","check":"c","instance":"","verdict":"bad","text":"t","since":1})")));
    const auto without = Fleet::decode(
        snapshot(agentJson(R"({"pack":"p","check":"c","verdict":"bad","text":"t","since":1})")));
    ASSERT_TRUE(withEmpty && without);
    const auto& a = withEmpty->agents[0].problems[0];
    const auto& b = without->agents[0].problems[0];
    EXPECT_EQ(a.instance, std::optional<std::string>(""));
    EXPECT_FALSE(b.instance);
    // The other fields are equal, so instance alone makes the two differ. Change detection is
    // laxer: there an absent and an empty instance share a key.
    EXPECT_FALSE(a == b);
}

TEST(FleetDecode, UnknownKeysAreIgnoredAtEveryLevel) {
    // The unknown members have mixed shapes, an object, an array and null, so whole values must be
    // skipped. "Name" differs from "name" by case alone and must not replace it.
    const auto fleet = Fleet::decode(
        R"({"extra":{"deep":[1,2]},"hub":{"name":"h","version":"v","x":null},"agents":[)"
        R"({"name":"a","reachable":true,"worst":"ok","problems":[],"Name":"b","tags":["x"]}]})");
    ASSERT_TRUE(fleet) << fleet.error().message();
    EXPECT_EQ(fleet->agents[0].name, "a");
}

TEST(FleetDecode, TheFirstOfTwoEqualKeysWins) {
    // JSON leaves the meaning of repeated keys open, so this settles it: the later value is
    // dropped without an error.
    const auto fleet =
        Fleet::decode(R"({"hub":{"name":"first","name":"second","version":"v"},"agents":[]})");
    ASSERT_TRUE(fleet);
    EXPECT_EQ(fleet->hub.name, "first");
}

TEST(FleetDecode, KeepsTheHubsOrderAndNonAsciiTextAsSent) {
    const std::string decomposed = "Zu\xCC\x88rich"; // "Zürich" with a combining diaeresis
    const auto fleet = Fleet::decode(
        snapshot(R"({"name":"z","reachable":true,"worst":"ok","problems":[]},)"
                 R"({"name":")" +
                 decomposed +
                 R"(","reachable":true,"worst":"ok","problems":[]},)"
                 R"({"name":"a\u00e9\ud83d\ude00","reachable":true,"worst":"ok","problems":[]})"));
    ASSERT_TRUE(fleet) << fleet.error().message();
    ASSERT_EQ(fleet->agents.size(), 3U);
    EXPECT_EQ(fleet->agents[0].name, "z");
    // Joining u and the combining mark into one character would change the bytes; canonical
    // equality is a matter for comparison, not for decoding.
    EXPECT_EQ(fleet->agents[1].name, decomposed);
    EXPECT_EQ(fleet->agents[2].name, "a\xC3\xA9\xF0\x9F\x98\x80");
}

// A body that must be refused. An empty reason would be found in every message, so each row needs
// a telling fragment.
struct Rejected {
    const char* label;
    std::string body;
    const char* reason; // a part of the readable reason

    friend void PrintTo(const Rejected& rejected, std::ostream* out) { *out << rejected.label; }
};

class FleetDecodeRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(FleetDecodeRejects, TheWholeSnapshotWithAReadableReason) {
    const auto fleet = Fleet::decode(GetParam().body);
    // The error is read below, which needs a failed result, so an accepted body ends the test
    // here.
    ASSERT_FALSE(fleet) << GetParam().label;
    EXPECT_NE(fleet.error().message().find(GetParam().reason), std::string::npos)
        << GetParam().label << ": " << fleet.error().message();
}

const std::string problemWith(const std::string& since) {
    // since goes in as a raw token, so a row picks its JSON type: 5 within quotes gives a string,
    // 1.5 a fraction. 1.0 and 1e3 are refused although their values are whole, because the written
    // form decides. 9223372036854775808 is one above the highest signed value and fails the range
    // check, while thirty digits are already refused as a number.
    return R"({"pack":"p","check":"c","verdict":"bad","text":"t","since":)" + since + "}";
}

// Reasons give the path to the fault with indexes from 0, so agents[1].problems[1] is the second
// problem of the second agent. A null in a required member counts as absent ("lacks"), but a null
// at the top is a wrong type. One bad entry refuses the whole snapshot, even behind valid ones. C3
// 28 is invalid UTF-8, because C3 opens a two-byte character and 28 cannot continue it. The 5000
// nested arrays must end in an error, not in an exhausted stack.
INSTANTIATE_TEST_SUITE_P(
    Cases, FleetDecodeRejects,
    ::testing::Values(
        Rejected{"empty", "", "empty"}, Rejected{"not JSON", "{hub:1}", "not valid JSON"},
        Rejected{"trailing garbage", snapshot("") + "x", "not valid JSON"},
        Rejected{"array at the top", "[]", "the top level must be an object, not an array"},
        Rejected{"null at the top", "null", "must be an object, not null"},
        Rejected{"no hub", R"({"agents":[]})", "the top level lacks the required member \"hub\""},
        Rejected{"hub null", R"({"hub":null,"agents":[]})", "lacks the required member \"hub\""},
        Rejected{"hub without version", R"({"hub":{"name":"h"},"agents":[]})",
                 "hub lacks the required member \"version\""},
        Rejected{"no agents", R"({"hub":{"name":"h","version":"v"}})", "\"agents\""},
        Rejected{"agents an object", R"({"hub":{"name":"h","version":"v"},"agents":{}})",
                 "agents must be an array, not an object"},
        Rejected{"agent a string", snapshot(R"("web1")"),
                 "agents[0] must be an object, not a string"},
        Rejected{"agent without problems",
                 snapshot(R"({"name":"a","reachable":true,"worst":"ok"})"),
                 "agents[0] lacks the required member \"problems\""},
        Rejected{"reachable as 1",
                 snapshot(R"({"name":"a","reachable":1,"worst":"ok","problems":[]})"),
                 "agents[0].reachable must be true or false, not a whole number"},
        Rejected{"locked as a string", snapshot(agentJson(goodProblem, R"(,"locked":"yes")")),
                 "agents[0].locked must be true or false, not a string"},
        Rejected{"error as a number", snapshot(agentJson(goodProblem, R"(,"error":5)")),
                 "agents[0].error must be a string"},
        Rejected{"reach without by", snapshot(agentJson(goodProblem, R"(,"reach":{"why":"hub"})")),
                 "agents[0].reach lacks the required member \"by\""},
        Rejected{"reach an array", snapshot(agentJson(goodProblem, R"(,"reach":[])")),
                 "agents[0].reach must be an object, not an array"},
        Rejected{"since a string", snapshot(agentJson(problemWith("\"5\""))),
                 "agents[0].problems[0].since must be a whole number, not a string"},
        Rejected{"since fractional", snapshot(agentJson(problemWith("1.5"))),
                 "since must be a whole number, not a number with a fraction"},
        Rejected{"since written with a fraction", snapshot(agentJson(problemWith("1.0"))),
                 "since must be a whole number"},
        Rejected{"since with an exponent", snapshot(agentJson(problemWith("1e3"))),
                 "since must be a whole number"},
        Rejected{"since above the signed range",
                 snapshot(agentJson(problemWith("9223372036854775808"))),
                 "since is out of the range of a signed 64-bit whole number"},
        Rejected{"since far above any range",
                 snapshot(agentJson(problemWith("123456789012345678901234567890"))),
                 "a number that is malformed or too large"},
        Rejected{
            "id above the signed range",
            snapshot(
                "",
                R"(,"auto":[{"id":9223372036854775808,"server":"s","text":"t","state":"done"}])"),
            "auto[0].id is out of the range"},
        Rejected{"id as a string",
                 snapshot("", R"(,"auto":[{"id":"7","server":"s","text":"t","state":"done"}])"),
                 "auto[0].id must be a whole number, not a string"},
        Rejected{
            "auto action without state",
            snapshot(
                "",
                R"(,"auto":[{"id":7,"server":"s","text":"t","state":"done"},{"id":8,"server":"s","text":"t"}])"),
            "auto[1] lacks the required member \"state\""},
        Rejected{"auto an object", snapshot("", R"(,"auto":{})"), "auto must be an array"},
        Rejected{"malformed problem deep in the second agent",
                 snapshot(agentJson(goodProblem) + "," +
                          agentJson(
                              goodProblem + "," +
                              R"({"pack":"p","check":"c","verdict":"bad","text":null,"since":1})")),
                 "agents[1].problems[1] lacks the required member \"text\""},
        Rejected{"invalid UTF-8",
                 snapshot(R"({"name":"a)" + std::string("\xC3\x28") +
                          R"(","reachable":true,"worst":"ok","problems":[]})"),
                 "not valid UTF-8"},
        Rejected{"lone surrogate escape",
                 snapshot(R"({"name":"\ud800","reachable":true,"worst":"ok","problems":[]})"),
                 "not valid JSON"},
        Rejected{"nested too deeply", std::string(5000, '[') + std::string(5000, ']'),
                 "nested too deeply"}),
    [](const auto& test) {
        // GoogleTest allows only letters, digits and underscores in these names and demands that
        // they are unique, so "hub without version" becomes hub_without_version. Two labels that
        // differ just in punctuation would clash.
        std::string name;
        for (const char c : std::string(test.param.label)) {
            // The cast is needed because isalnum is undefined for negative values other than EOF,
            // which a plain char can hold for non-ASCII bytes.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

} // namespace
} // namespace morrowlamp
