// A decoded snapshot's texts and lists live in its arena; whatever leaves the snapshot
// on its own, or outlives it, must own what it holds. (Under the sanitizers a
// dangling text is a failure here, not just a wrong byte.)
#include "core/model/change_detection.h"
#include "core/model/fleet.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>

namespace morrowlamp {
namespace {

const std::string longName(300, 'n'); // a length written in two digits of base 128
const std::string longText(20000, 't');

std::string snapshotJson() {
    return R"({"hub":{"name":"box","version":"2.1"},"agents":[)"
           R"({"name":"web1","reachable":true,"worst":"bad","problems":[)"
           R"({"pack":"disk","check":"free","instance":"","verdict":"bad","text":"92% full","since":1},)"
           R"({"pack":"disk","check":"free","instance":"/srv","verdict":"odd","text":")" +
           longText +
           R"(","since":2}]},)"
           R"({"name":")" +
           longName +
           R"(","reachable":false,"worst":"strange","error":"","problems":[],)"
           R"("reach":{"why":"slow","by":"hub"}}],)"
           R"("auto":[{"id":1,"server":"web1","text":"restarted","action":"restart","state":"done"}]})";
}

Fleet decoded() {
    auto fleet = Fleet::decode(snapshotJson());
    EXPECT_TRUE(fleet) << fleet.error().message();
    return std::move(fleet).value();
}

// Every field of the snapshot above, as it should read.
void expectAsSent(const Fleet& fleet) {
    EXPECT_EQ(fleet.hub.name, "box");
    EXPECT_EQ(fleet.hub.version, "2.1");
    ASSERT_EQ(fleet.agents.size(), 2U);
    const auto& web = fleet.agents[0];
    EXPECT_EQ(web.name, "web1");
    ASSERT_EQ(web.problems.size(), 2U);
    EXPECT_EQ(web.problems[0], (Fleet::Problem{"disk", "free", "", Verdict::bad, "92% full", 1}));
    EXPECT_EQ(web.problems[1],
              (Fleet::Problem{"disk", "free", "/srv", VerdictWord::read("odd"), longText, 2}));
    const auto& far = fleet.agents[1];
    EXPECT_EQ(far.name, longName);
    EXPECT_EQ(far.worst.text(), "strange");
    EXPECT_EQ(far.error, std::optional<std::string>(""));
    ASSERT_TRUE(far.reach);
    EXPECT_EQ(*far.reach, (Fleet::Reach{"slow", "hub"}));
    ASSERT_TRUE(fleet.autoActions);
    ASSERT_EQ(fleet.autoActions->size(), 1U);
    EXPECT_EQ(fleet.autoActions->front().action, std::optional<std::string>("restart"));
}

TEST(SnapshotStorage, ReadsLongTextsEmptyTextsAndUnknownWordsAsSent) {
    const Fleet fleet = decoded();
    expectAsSent(fleet);
    // Present but empty is not absent.
    EXPECT_TRUE(fleet.agents[0].problems[0].instance);
    EXPECT_TRUE(fleet.agents[1].error);
    EXPECT_FALSE(fleet.agents[0].error);
}

TEST(SnapshotStorage, PartsTakenOutOutliveTheSnapshot) {
    std::optional<Fleet> fleet = decoded();
    const Fleet& read = *fleet;
    const Fleet::Agent copied = read.agents[1];
    const Fleet::Problem problem = read.agents[0].problems[1];
    const Fleet::Hub hub = read.hub;
    Fleet::Agent moved = std::move(fleet->agents[0]);
    fleet.reset();

    EXPECT_EQ(copied.name, longName);
    EXPECT_EQ(*copied.reach, (Fleet::Reach{"slow", "hub"}));
    EXPECT_EQ(moved.name, "web1");
    EXPECT_EQ(moved.problems[0].text, "92% full");
    EXPECT_EQ(problem.text, longText);
    EXPECT_EQ(hub.name, "box");
}

TEST(SnapshotStorage, AWholeSnapshotMovesAndCopiesWithItsTexts) {
    std::optional<Fleet> original = decoded();
    Fleet moved(std::move(*original));
    Fleet assigned;
    assigned = decoded();
    const Fleet copy = moved;
    original.reset();
    expectAsSent(moved);
    expectAsSent(assigned);
    expectAsSent(copy);

    // A copy compares with the snapshot it came from as another read of it would.
    EXPECT_TRUE(changes(&moved, copy).empty());
    EXPECT_TRUE(changes(&copy, assigned).empty());
}

TEST(SnapshotStorage, ChangingADecodedSnapshotLeavesOtherReadersAlone) {
    Fleet fleet = decoded();
    const Fleet before = fleet;
    fleet.agents[0].problems.pop_back();
    fleet.agents[0].name = "web2";
    fleet.agents[1].reach.reset();
    fleet.agents.push_back(fleet.agents[0]);

    expectAsSent(before);
    ASSERT_EQ(fleet.agents.size(), 3U);
    EXPECT_EQ(fleet.agents[0].name, "web2");
    EXPECT_EQ(fleet.agents[0].problems.size(), 1U);
    EXPECT_FALSE(fleet.agents[1].reach);
    EXPECT_EQ(fleet.agents[2].name, "web2");
    EXPECT_EQ(fleet.agents[1].name, longName);
}

} // namespace
} // namespace morrowlamp
