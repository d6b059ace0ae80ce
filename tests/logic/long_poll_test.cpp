// The long poll's own rules: when it asks for a read, how it spaces its waits, and how
// it ends.
#include "logic/long_poll.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

const std::string waitPath = "/api/v1/fleet/wait";

// The body of a hub's answer to a wait, such as {"gen":7}.
TransportResponse generation(std::uint64_t gen) {
    return {200, "{\"gen\":" + std::to_string(gen) + "}"};
}

// The loop is started in the constructor, so every test begins with its first wait already sent
// and no read asked for.
class LongPollTest : public ::testing::Test {
protected:
    LongPollTest() {
        loop = std::make_shared<LongPoll>(HubClient("https://box.lan:8490", "tok", transport),
                                          timers, [this] { ++readsAsked; });
        loop->start();
    }

    // An answered or cancelled wait is no longer found, so this is true only while one is out.
    bool waiting() const { return transport->find(waitPath) != nullptr; }
    // Takes everything after "since=", six characters, to the end of the URL, so it relies on that
    // being the last parameter. With no wait out it gives "(none)", which matches no generation.
    std::string since() const {
        const auto call = transport->find(waitPath);
        if (!call) {
            return "(none)";
        }
        const auto& url = call->request.url;
        return url.substr(url.find("since=") + 6);
    }

    // Declared before the loop and so destroyed after it: the loop is handed these timers and must
    // not outlast them.
    FakeTimers timers;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<LongPoll> loop;
    int readsAsked = 0;
};

TEST_F(LongPollTest, TheFirstAnswerOnlyLearnsTheGenerationAndAsksAgainAtOnce) {
    // A loop that knows no generation yet asks with 0.
    EXPECT_EQ(since(), "0");
    ASSERT_TRUE(transport->answer(waitPath, generation(7)));
    EXPECT_EQ(readsAsked, 0);
    EXPECT_EQ(since(), "7"); // no spacing after the first answer: the real wait follows
}

// Each answer comes `after` the wait was sent; `next` is how long the next wait waits
// to go out.
TEST_F(LongPollTest, AnAnswerSoonerThanTheSpacingWaitsOutTheRest) {
    // All rows run on one loop, so each starts from the generation the row above left: 7, 7, 8, 8,
    // 9, then 3. Moving a row changes what counts as new. Waits are spaced 1000 ms from sending to
    // sending: an answer after 400 ms leaves 600 ms, one after 1000 ms or more leaves none.
    const struct {
        const char* name;
        std::chrono::milliseconds after;
        std::uint64_t gen;
        int reads;
        std::chrono::milliseconds next;
    } cases[] = {
        {"the same generation at once", 0ms, 7, 0, 1000ms},
        {"the same generation after 400 ms", 400ms, 7, 0, 600ms},
        {"a new generation at once: read now, wait later", 0ms, 8, 1, 1000ms},
        {"held for the spacing, as a hub should", 1000ms, 8, 0, 0ms},
        {"held for long, with a change", 30s, 9, 1, 0ms},
        {"a generation going down counts as moved", 0ms, 3, 1, 1000ms},
    };
    // Teaches the loop generation 7, with neither a read nor a pause, so the first row's time
    // counts from a wait just sent.
    ASSERT_TRUE(transport->answer(waitPath, generation(7)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = readsAsked;
        // Time passes with the wait still out, as when a hub holds its answer.
        timers.advance(c.after);
        ASSERT_TRUE(transport->answer(waitPath, generation(c.gen)));
        // The read is asked for as the answer comes, before any spacing has passed.
        EXPECT_EQ(readsAsked - before, c.reads);
        if (c.next > 0ms) {
            EXPECT_EQ(loop->state(), LongPoll::State::pausing);
            EXPECT_FALSE(waiting());
            // Checks both sides of the moment: nothing is sent one millisecond early, and the wait
            // is out at the full time.
            timers.advance(c.next - 1ms);
            EXPECT_FALSE(waiting());
            timers.advance(1ms);
        }
        // The new wait carries the generation just answered, even a lower one: 3 after 9.
        EXPECT_EQ(since(), std::to_string(c.gen));
    }
}

TEST_F(LongPollTest, HowItEndsOrPausesOnAFailure) {
    const struct {
        const char* name;
        TransportResult result;
        LongPoll::State state;
        int reads;
    } cases[] = {
        {"no such call on this hub", TransportResponse{404, ""}, LongPoll::State::ended, 0},
        {"the token refused: a read says so", TransportResponse{401, ""}, LongPoll::State::ended,
         1},
        {"no answer", TransportFailure{"timed out"}, LongPoll::State::pausing, 0},
        {"an error page", TransportResponse{502, "<html>"}, LongPoll::State::pausing, 0},
        {"an answer that is not one", TransportResponse{200, "{}"}, LongPoll::State::pausing, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        readsAsked = 0;
        // Drops the calls of the loop before this one, so that the answers below can only reach
        // the new loop.
        transport->calls.clear();
        loop = std::make_shared<LongPoll>(HubClient("https://box.lan:8490", "tok", transport),
                                          timers, [this] { ++readsAsked; });
        loop->start();
        // The first answer never asks for a read, so the count checked below comes from the
        // failure alone. It also gives the loop a generation to resume from.
        ASSERT_TRUE(transport->answer(waitPath, generation(5)));
        ASSERT_TRUE(transport->answer(waitPath, c.result));
        EXPECT_EQ(loop->state(), c.state);
        EXPECT_EQ(readsAsked, c.reads);
        // Holds for both outcomes: a pausing loop is not due yet, and an ended one sends nothing.
        timers.advance(LongPoll::pause - 1ms);
        EXPECT_FALSE(waiting());
        timers.advance(1ms);
        // A pause ends in a wait for the generation it had; an end stays an end.
        EXPECT_EQ(waiting(), c.state == LongPoll::State::pausing);
        if (waiting()) {
            EXPECT_EQ(since(), "5");
        }
    }
}

TEST_F(LongPollTest, CancellingEndsAWaitOrAPauseAtOnce) {
    ASSERT_TRUE(transport->answer(waitPath, generation(5)));
    ASSERT_TRUE(waiting());
    loop->cancel();
    EXPECT_EQ(loop->state(), LongPoll::State::ended);
    // The wait itself is withdrawn, not merely ignored when answered.
    EXPECT_FALSE(waiting());

    loop = std::make_shared<LongPoll>(HubClient("https://box.lan:8490", "tok", transport), timers,
                                      [this] { ++readsAsked; });
    loop->start();
    ASSERT_TRUE(transport->answer(waitPath, TransportFailure{"timed out"}));
    ASSERT_EQ(loop->state(), LongPoll::State::pausing);
    loop->cancel();
    EXPECT_EQ(loop->state(), LongPoll::State::ended);
    // Lets time pass over the cancelled pause, to show that no new wait comes of it.
    timers.advance(10s);
    EXPECT_FALSE(waiting());
    EXPECT_EQ(readsAsked, 0);
}

// The loop may go while its wait is still out: its answer then reaches nothing.
TEST_F(LongPollTest, AnAnswerAfterTheLoopIsGoneReachesNothing) {
    const auto call = transport->find(waitPath);
    ASSERT_TRUE(call);
    // The call was fetched first, so the test can still complete it by hand once the loop is gone.
    // The advance after that would run a timer left behind.
    loop.reset();
    call->complete(generation(9));
    timers.advance(5s);
    EXPECT_EQ(readsAsked, 0);
}

} // namespace
} // namespace morrowlamp
