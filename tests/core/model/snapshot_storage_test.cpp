// A decoded snapshot's texts and lists are views into its arena, which the snapshot and
// its copies share; whatever is read through any of them lives as long as one does.
// (Under the sanitizers a dangling text is a failure here, not just a wrong byte.)
#include "core/model/change.h"
#include "core/model/change_detection.h"
#include "core/model/fleet.h"
#include "core/model/fleet_reader.h"
#include "core/model/fleet_writer.h"
#include "tests/support/fleet_builder.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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
    for (const auto& problem : web.problems) {
        EXPECT_EQ(problem.pack, "disk");
        EXPECT_EQ(problem.check, "free");
    }
    EXPECT_EQ(web.problems[0].instance, std::optional<std::string>(""));
    EXPECT_EQ(web.problems[0].verdict, Verdict::bad);
    EXPECT_EQ(web.problems[0].text, "92% full");
    EXPECT_EQ(web.problems[0].since, 1);
    EXPECT_EQ(web.problems[1].instance, std::optional<std::string>("/srv"));
    EXPECT_EQ(web.problems[1].verdict.kind(), Verdict::other);
    EXPECT_EQ(web.problems[1].verdict.text(), "odd");
    EXPECT_EQ(web.problems[1].text, longText);
    EXPECT_EQ(web.problems[1].since, 2);
    const auto& far = fleet.agents[1];
    EXPECT_EQ(far.name, longName);
    EXPECT_EQ(far.worst.text(), "strange");
    EXPECT_EQ(far.error, std::optional<std::string>(""));
    ASSERT_TRUE(far.reach);
    EXPECT_EQ(far.reach->why, "slow");
    EXPECT_EQ(far.reach->by, "hub");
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

TEST(SnapshotStorage, WhatIsReadThroughACopyOutlivesTheOriginal) {
    std::optional<Fleet> fleet = decoded();
    const Fleet copy = *fleet;
    const Fleet::Agent& far = copy.agents[1];
    const Fleet::Problem problem = copy.agents[0].problems[1]; // a record is its views
    const Text name = copy.hub.name;
    fleet.reset();

    EXPECT_EQ(far.name, longName);
    EXPECT_EQ(far.reach->why, "slow");
    EXPECT_EQ(problem.text, longText);
    EXPECT_EQ(name, "box");
    // Both read the same bytes: a copy copies no text.
    EXPECT_EQ(copy.agents[1].name.data(), far.name.data());
}

// Many servers, each with a problem whose pack is one of `packs` words, in turn, and
// whose check is its own; words of every length up to 40 bytes.
std::string manyWordsJson(int servers, int packs) {
    const auto word = [](const char* stem, int i) {
        return stem + std::string(static_cast<std::size_t>(i % 37), 'x') + std::to_string(i);
    };
    std::vector<testing::Draft::Agent> agents;
    for (int i = 0; i < servers; ++i) {
        agents.push_back(testing::reachable(
            "s" + std::to_string(i),
            {testing::problem("bad", "t", 1, word("c", i), std::nullopt, word("p", i % packs))},
            "bad"));
    }
    return FleetWriter::toJson(testing::draft(agents));
}

TEST(SnapshotStorage, ARepeatedWordIsStoredOnceAndADifferentOneApart) {
    // Enough different words that the index of stored words grows a few times.
    constexpr int servers = 2000;
    constexpr int packs = 300;
    const std::string json = manyWordsJson(servers, packs);
    for (const bool onePass : {true, false}) {
        SCOPED_TRACE(onePass ? "single pass" : "tree");
        const auto fleet =
            onePass ? FleetReader::decode(json, false) : FleetReader::tree(json, false);
        ASSERT_TRUE(fleet) << fleet.error().message();
        ASSERT_EQ(fleet->agents.size(), std::size_t{servers});
        const auto pack = [&](int i) { return fleet->agents[i].problems[0].pack; };
        for (int i = 0; i < servers; ++i) {
            ASSERT_EQ(pack(i).data(), pack(i % packs).data()) << i;
        }
        for (int i = 1; i < packs; ++i) {
            EXPECT_NE(pack(i).data(), pack(i - 1).data()) << i;
            EXPECT_NE(pack(i), pack(i - 1)) << i;
        }
        EXPECT_EQ(fleet->agents[1234].problems[0].check,
                  "c" + std::string(1234 % 37, 'x') + "1234");
    }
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

// A snapshot is read-only: its lists and records give only const access, so no copy
// hides behind a non-const one, and its handles copy and move as pointers do.
template <class L> using Item = typename L::value_type;
template <class L> using Pushed = decltype(std::declval<L&>().push_back(std::declval<Item<L>>()));
template <class L, class = void> constexpr bool growable = false;
template <class L> constexpr bool growable<L, std::void_t<Pushed<L>>> = true;
static_assert(growable<std::vector<int>>);
static_assert(!growable<Records<Fleet::Agent>>);
static_assert(std::is_const_v<std::remove_reference_t<decltype(std::declval<Fleet&>().agents[0])>>);
static_assert(
    std::is_const_v<std::remove_reference_t<decltype(*std::declval<Fleet::Agent&>().reach)>>);
static_assert(!std::is_assignable_v<Text&, const char*>);
static_assert(std::is_nothrow_move_constructible_v<Text> &&
              std::is_nothrow_move_constructible_v<Fleet::Agent> &&
              std::is_nothrow_move_constructible_v<Fleet::Problem> &&
              std::is_nothrow_move_constructible_v<Change>);

TEST(SnapshotStorage, TextsCompareUnderCanonicalEquivalence) {
    const auto fleet = Fleet::decode(R"({"hub":{"name":"Zu\u0308rich","version":"1"},"agents":[)"
                                     R"({"name":"Z\u00fcrich","reachable":true,"worst":"ok",)"
                                     R"("problems":[]}]})");
    ASSERT_TRUE(fleet) << fleet.error().message();
    EXPECT_EQ(fleet->hub.name, fleet->agents[0].name);
    EXPECT_EQ(fleet->hub.name, "Z\xC3\xBCrich");
    EXPECT_NE(fleet->hub.name, "Zurich");
}

// A snapshot made by hand is the one the hub would send for it: the same fields, read
// into an arena as the hub's answer is.
TEST(SnapshotStorage, ADraftIsBuiltIntoTheSnapshotTheHubWouldSend) {
    Fleet::Draft draft;
    draft.hub = {"box \"main\"", "2.1"};
    Fleet::Draft::Agent web;
    web.name = "web1";
    web.reachable = true;
    web.worst = Verdict::bad;
    web.problems.push_back({"disk", "free", "", VerdictWord::read("odd"), longText, -4});
    Fleet::Draft::Agent far;
    far.name = longName;
    far.worst = VerdictWord::read("strange");
    far.error = "";
    far.reach = Fleet::Draft::Reach{"slow", "hub"};
    far.locked = false;
    draft.agents = {web, far};
    draft.autoActions = {{{7, "web1", "restarted", "restart", ActionState::failed, "exit 1"}}};

    const Fleet built = Fleet::build(draft);
    EXPECT_EQ(FleetWriter::toJson(built), FleetWriter::toJson(draft));
    ASSERT_EQ(built.agents.size(), 2U);
    EXPECT_EQ(built.agents[0].problems[0].text, longText);
    EXPECT_EQ(built.agents[0].problems[0].verdict.text(), "odd");
    EXPECT_EQ(built.agents[1].error, std::optional<std::string>(""));
    EXPECT_EQ(built.agents[1].locked, std::optional<bool>(false));
    ASSERT_TRUE(built.autoActions);
    EXPECT_EQ(built.autoActions->front().state, ActionState::failed);
    EXPECT_EQ(built, Fleet::build(draft));
}

TEST(SnapshotStorage, ADraftTheHubCouldNotSendIsRefused) {
    Fleet::Draft draft;
    draft.hub = {"box", "\xFF"}; // not UTF-8
    EXPECT_THROW(Fleet::build(draft), std::invalid_argument);
}

} // namespace
} // namespace morrowlamp
