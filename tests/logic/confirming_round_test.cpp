// The probes that confirm a first failure: the first answer ends the round, only all
// of them lost make a loss, and nothing of a dropped round is heard.
#include "logic/confirming_round.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;

const std::string probePath = "/api/v1/fleet/wait";

class ConfirmingRoundTest : public ::testing::Test {
protected:
    void start() {
        round.start(
            hub, 4, [this] { ++answered; },
            [this](const HubError& error) {
                ++lost;
                lastLoss = error.message();
            });
    }
    bool loseOne(const std::string& why = "no route to host") {
        return transport->answer(probePath, TransportFailure{why});
    }

    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    HubClient hub{"https://box.lan:8490", "tok", transport};
    ConfirmingRound round;
    int answered = 0;
    int lost = 0;
    std::string lastLoss;
};

TEST_F(ConfirmingRoundTest, OnlyEveryProbeLostIsALoss) {
    start();
    ASSERT_EQ(transport->count(probePath), 4U);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(loseOne());
        EXPECT_EQ(lost, 0) << "after " << i + 1 << " losses";
        EXPECT_TRUE(round.running());
    }
    ASSERT_TRUE(loseOne("timed out"));
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(answered, 0);
    EXPECT_NE(lastLoss.find("timed out"), std::string::npos) << lastLoss;
    EXPECT_FALSE(round.running());
}

TEST_F(ConfirmingRoundTest, TheFirstAnswerEndsTheRoundAndCancelsTheRest) {
    start();
    ASSERT_TRUE(loseOne());
    ASSERT_TRUE(transport->answer(probePath, TransportResponse{200, "{\"gen\":7}"}));
    EXPECT_EQ(answered, 1);
    EXPECT_FALSE(round.running());
    // The two probes still out were cancelled; their failures are not a loss.
    EXPECT_EQ(transport->find(probePath), nullptr);
    EXPECT_EQ(lost, 0);
}

TEST_F(ConfirmingRoundTest, AHubsOwnRefusalIsAnAnswerNotALoss) {
    start();
    ASSERT_TRUE(transport->answer(probePath, TransportResponse{401, "{}"}));
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(lost, 0);
}

TEST_F(ConfirmingRoundTest, NothingOfADroppedOrReplacedRoundIsHeard) {
    start();
    round.drop();
    EXPECT_FALSE(round.running());
    EXPECT_EQ(transport->find(probePath), nullptr) << "its probes are cancelled";
    EXPECT_EQ(answered + lost, 0);

    start();
    const auto old = transport->find(probePath);
    start(); // in place of the one under way
    old->complete(TransportResponse{200, "{\"gen\":7}"});
    EXPECT_EQ(answered, 0);
    int out = 0;
    while (loseOne()) {
        ++out;
    }
    EXPECT_EQ(out, 4) << "the new round's probes only";
    EXPECT_EQ(lost, 1);
}

} // namespace
} // namespace morrowlamp
