// Reads and the long poll.
#include "tests/logic/app_fixture.h"
#include "tests/support/first_hub.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

// --- reads ---------------------------------------------------------------------------

TEST_F(AppTest, AFailedReadKeepsTheLastSnapshotAndSaysWhy) {
    watching();
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(fleetPath, TransportFailure{"timed out"}));
    // One failure is tried again at once, before anything is said: no flicker.
    EXPECT_FALSE(watchOf(*app).trouble());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::red, " 2"}));
    timers.advance(1s);
    ASSERT_TRUE(transport->answer(fleetPath, TransportFailure{"timed out"}));
    EXPECT_EQ(watchOf(*app).trouble(), "The hub does not answer");
    EXPECT_FALSE(watchOf(*app).needsPair());
    ASSERT_TRUE(watchOf(*app).fleet());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " 2"}));

    timers.advance(30s);
    ASSERT_TRUE(transport->answer(fleetPath, TransportResponse{401, "revoked"}));
    EXPECT_EQ(watchOf(*app).trouble(), "The hub refused the app: pair it again");
    EXPECT_TRUE(watchOf(*app).needsPair());
    EXPECT_TRUE(watchOf(*app).fleet());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?"}));

    timers.advance(30s);
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(fleet({reachable("web1")}))));
    EXPECT_FALSE(watchOf(*app).trouble());
    EXPECT_FALSE(watchOf(*app).needsPair());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::green, ""}));
}

TEST_F(AppTest, AnUndecodableSnapshotIsAFailedRead) {
    watching();
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(fleetPath, TransportResponse{200, R"({"hub":{}})"}));
    EXPECT_EQ(watchOf(*app).trouble(), "The hub does not answer");
}

// --- the long poll -------------------------------------------------------------------

TEST_F(AppTest, TheLongPollReadsWhenTheGenerationMoves) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(7))); // first answer: no read
    EXPECT_EQ(transport->count(fleetPath), 1U);
    EXPECT_NE(transport->find(waitPath)->request.url.find("since=7"), std::string::npos);
    ASSERT_TRUE(transport->answer(waitPath, generation(7))); // same: no read
    EXPECT_EQ(transport->count(fleetPath), 1U);
    timers.advance(1s); // the spacing after an unchanged answer
    ASSERT_TRUE(transport->answer(waitPath, generation(3))); // down counts as well
    EXPECT_EQ(transport->count(fleetPath), 2U);
    timers.advance(1s); // an answer at once: the next wait keeps the spacing
    ASSERT_TRUE(transport->find(waitPath));
    EXPECT_NE(transport->find(waitPath)->request.url.find("since=3"), std::string::npos);
    EXPECT_EQ(transport->find(waitPath)->request.timeoutSeconds, 45);
}

TEST_F(AppTest, AGenerationOfZeroNeverReads) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(0)));
    timers.advance(1s);
    ASSERT_TRUE(transport->answer(waitPath, generation(0)));
    timers.advance(1s);
    EXPECT_EQ(transport->count(fleetPath), 1U);
    EXPECT_NE(transport->find(waitPath)->request.url.find("since=0"), std::string::npos);
}

TEST_F(AppTest, AnUnchangedAnswerSoonerThanASecondWaitsOutTheSecond) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(5)));
    // A hub that answers at once with the same generation, again and again.
    ASSERT_TRUE(transport->answer(waitPath, generation(5)));
    EXPECT_EQ(watchOf(*app).waiter()->state(), LongPoll::State::pausing);
    EXPECT_FALSE(transport->find(waitPath));
    timers.advance(999ms);
    EXPECT_FALSE(transport->find(waitPath));
    timers.advance(1ms);
    ASSERT_TRUE(transport->find(waitPath));
    EXPECT_NE(transport->find(waitPath)->request.url.find("since=5"), std::string::npos);
    // Held for the spacing or longer, as a hub should: asked again at once. (The path's
    // probes meanwhile ask since 0, and are answered as the hub would.)
    timers.advance(30s);
    while (transport->answer("wait?since=0", generation(5))) {
    }
    const std::string since5 = "wait?since=5", since6 = "wait?since=6";
    ASSERT_TRUE(transport->answer(since5, generation(5)));
    EXPECT_TRUE(transport->find(since5));
    // A changed generation is read at once; the next wait keeps the spacing all the same.
    ASSERT_TRUE(transport->answer(since5, generation(6)));
    EXPECT_EQ(transport->count(fleetPath), 2U);
    EXPECT_FALSE(transport->find(since6));
    timers.advance(1s);
    EXPECT_TRUE(transport->find(since6));
    // Cancelling ends the spacing at once, like a pause.
    ASSERT_TRUE(transport->answer(since6, generation(6)));
    auto loop = watchOf(*app).waiter();
    EXPECT_EQ(loop->state(), LongPoll::State::pausing);
    app->status().forget(hubAddress);
    EXPECT_EQ(loop->state(), LongPoll::State::ended);
    timers.advance(5s);
    EXPECT_FALSE(transport->find(since6));
}

// A hub whose generation moves at every answer, answering at once: about one wait and
// one read a second, however fast it answers.
TEST_F(AppTest, AHubThatChangesOnEveryAnswerIsReadAboutOnceASecond) {
    watching();
    std::uint64_t gen = 1;
    ASSERT_TRUE(transport->answer(waitPath, generation(gen))); // the loop's first answer
    const std::size_t readsBefore = transport->count(fleetPath);
    for (int step = 0; step < 100; ++step) { // ten seconds, in tenths
        transport->answer(waitPath, generation(++gen));
        transport->answer(fleetPath, fleetAnswer(twoProblems()));
        timers.advance(100ms);
    }
    const std::size_t reads = transport->count(fleetPath) - readsBefore;
    EXPECT_GE(reads, 9U);
    EXPECT_LE(reads, 11U);
    EXPECT_GE(transport->count(waitPath), 9U);
    EXPECT_LE(transport->count(waitPath), 12U);
}

// Changes within a second of a read fold into one read at the second's end; one that
// comes while a read is under way is read once that read is done, never beside it.
TEST_F(AppTest, ChangesFoldIntoOneReadAndNeverDoubleOne) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(1)));
    timers.advance(5s);
    ASSERT_TRUE(transport->answer(waitPath, generation(2)));
    EXPECT_EQ(transport->count(fleetPath), 2U); // the first change after a quiet second: at once
    timers.advance(1s);
    ASSERT_TRUE(transport->answer(waitPath, generation(3))); // while that read is under way
    timers.advance(1s);
    ASSERT_TRUE(transport->answer(waitPath, generation(4)));
    timers.advance(1s);
    EXPECT_EQ(transport->count(fleetPath), 2U); // never two at once
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    EXPECT_EQ(transport->count(fleetPath), 3U); // 3 and 4, in one read
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    timers.advance(5s);
    EXPECT_EQ(transport->count(fleetPath), 3U);
}

TEST_F(AppTest, TheLongPollEndsOn404AndOnRefusal) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, TransportResponse{404, "no"}));
    EXPECT_EQ(watchOf(*app).waiter()->state(), LongPoll::State::ended);
    EXPECT_FALSE(transport->find(waitPath));
    timers.advance(10s);
    EXPECT_FALSE(transport->find(waitPath));

    app->hubs().front()->startWaiting();
    ASSERT_TRUE(transport->answer(waitPath, TransportResponse{401, "revoked"}));
    EXPECT_EQ(watchOf(*app).waiter()->state(), LongPoll::State::ended);
    EXPECT_EQ(transport->count(fleetPath), 2U); // the refusal is read, and so shown
}

// A wait without an answer (a gateway's 500, a timeout) counts as much as a failed
// read: within a second the path is asked over several fresh connections, nothing is
// said yet, the first of them to answer sends the read, and once that is answered the
// wait goes out again at once.
TEST_F(AppTest, AWaitWithoutAnAnswerIsTriedAgainThroughARead) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(4)));
    for (const TransportResult& failure :
         {TransportResult(TransportResponse{500, "oops"}),
          TransportResult(TransportFailure{"No answer within 45 seconds."})}) {
        ASSERT_TRUE(transport->answer(waitPath, failure));
        EXPECT_EQ(watchOf(*app).waiter()->state(), LongPoll::State::parked);
        EXPECT_FALSE(transport->find(waitPath));
        EXPECT_FALSE(transport->find(fleetPath));
        const auto before = transport->count("wait?since=0");
        timers.advance(1s);
        EXPECT_FALSE(watchOf(*app).trouble());
        const auto probes = transport->count("wait?since=0") - before;
        ASSERT_TRUE(transport->answer("wait?since=0", TransportFailure{"stood still"}));
        ASSERT_TRUE(transport->answer("wait?since=0", generation(4)));
        // The rest of the round is dropped, and the read goes.
        EXPECT_FALSE(transport->find("wait?since=0"));
        EXPECT_EQ(probes, static_cast<std::size_t>(FleetWatch::confirmingProbes));
        EXPECT_FALSE(watchOf(*app).trouble());
        ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
        EXPECT_FALSE(watchOf(*app).trouble());
        // From the generation the loop had seen: a change meanwhile is read.
        ASSERT_TRUE(transport->find("wait?since=4"));
        EXPECT_EQ(watchOf(*app).waiter()->state(), LongPoll::State::waiting);
    }
}

// After a first failure, whatever it was, the trouble shows only when every connection
// of the round after it went unanswered; one answer among them is enough, and after a
// failed read or wait the read goes again over it, its own answer saying the rest.
TEST_F(AppTest, OneStalledConnectionIsNoTroubleWhileAnotherAnswers) {
    const TransportFailure stalled{"No answer within 3 seconds."};
    enum class First { probe, read, wait };
    const struct {
        const char* name;
        First first;
        int answeredInRound; // -1: none answers
        bool shown;
    } cases[] = {
        {"a probe, the round all stalled", First::probe, -1, true},
        {"a probe, the round's last answers", First::probe, 3, false},
        {"a read, the round all stalled", First::read, -1, true},
        {"a read, the round's first answers", First::read, 0, false},
        {"a wait, the round's third answers", First::wait, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport->calls.clear();
        watching();
        ASSERT_TRUE(transport->answer(waitPath, generation(5)));
        switch (c.first) {
        case First::probe:
            timers.advance(FleetWatch::probeEvery);
            ASSERT_TRUE(transport->answer("wait?since=0", stalled));
            break;
        case First::read:
            timers.advance(30s);
            answerProbes(generation(5));
            ASSERT_TRUE(transport->answer(fleetPath, stalled));
            break;
        case First::wait:
            ASSERT_TRUE(transport->answer("wait?since=5", stalled));
            break;
        }
        EXPECT_FALSE(watchOf(*app).trouble());
        EXPECT_FALSE(transport->find(fleetPath));
        timers.advance(1s);
        for (int i = 0; i < FleetWatch::confirmingProbes; ++i) {
            const bool answers = i == c.answeredInRound;
            ASSERT_TRUE(transport->answer("wait?since=0", answers ? TransportResult(generation(5))
                                                                  : TransportResult(stalled)))
                << i;
            if (answers) {
                break;
            }
            // Nothing is said while any of the round may still answer.
            EXPECT_EQ(watchOf(*app).trouble().has_value(), i + 1 == FleetWatch::confirmingProbes)
                << i;
        }
        EXPECT_FALSE(transport->find("wait?since=0"));
        if (!c.shown && c.first != First::probe) {
            ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
        }
        EXPECT_FALSE(transport->find(fleetPath));
        EXPECT_EQ(watchOf(*app).trouble().has_value(), c.shown);
        EXPECT_EQ(status.shown.back().pupil == Pupil::grey, c.shown);
    }
}

// An answer the program cannot read is an answer all the same: the wait pauses five
// seconds and goes again with the same generation.
TEST_F(AppTest, AnUnreadableWaitAnswerPausesFiveSecondsAndTriesAgainWithTheSameGeneration) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(4)));
    ASSERT_TRUE(transport->answer(waitPath, TransportResponse{200, "not json"}));
    EXPECT_EQ(watchOf(*app).waiter()->state(), LongPoll::State::pausing);
    EXPECT_FALSE(transport->find(waitPath));
    timers.advance(4999ms);
    EXPECT_FALSE(transport->find(waitPath));
    timers.advance(1ms);
    ASSERT_TRUE(transport->find(waitPath));
    EXPECT_NE(transport->find(waitPath)->request.url.find("since=4"), std::string::npos);
    EXPECT_FALSE(watchOf(*app).trouble());
}

TEST_F(AppTest, CancellingEndsAPendingWaitOrPauseAtOnce) {
    watching();
    auto first = watchOf(*app).waiter();
    app->hubs().front()->startWaiting(); // cancels the running loop
    EXPECT_EQ(first->state(), LongPoll::State::ended);
    ASSERT_TRUE(transport->answer(waitPath, TransportResponse{200, "not json"}));
    auto second = watchOf(*app).waiter();
    EXPECT_EQ(second->state(), LongPoll::State::pausing);
    app->status().forget(hubAddress);
    EXPECT_EQ(second->state(), LongPoll::State::ended);
    EXPECT_FALSE(watchOf(*app).waiter());
    timers.advance(10s);
    EXPECT_FALSE(transport->find(waitPath));
}

// The network back, or on another route: a read at once, and the wait sent again in
// place of one open on the old network, without waiting out a pause.
TEST_F(AppTest, TheNetworkComingBackReadsAndSendsTheWaitAgain) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, TransportFailure{"Network unreachable"}));
    const auto pausing = watchOf(*app).waiter();
    ASSERT_EQ(pausing->state(), LongPoll::State::parked);
    wake.networkBack();
    EXPECT_EQ(transport->count(fleetPath), 2U);
    EXPECT_EQ(pausing->state(), LongPoll::State::ended);
    EXPECT_EQ(watchOf(*app).waiter()->state(), LongPoll::State::waiting);
    const auto open = transport->find(waitPath);
    ASSERT_TRUE(open);

    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    wake.networkBack(); // the open wait is cancelled, and another sent
    EXPECT_TRUE(open->finished);
    EXPECT_TRUE(transport->find(waitPath));
    EXPECT_EQ(transport->count(fleetPath), 3U);
}

TEST_F(AppTest, TheNetworkComingBackLeavesALoopTheHubEndedEnded) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, TransportResponse{404, "no"}));
    wake.networkBack();
    EXPECT_EQ(transport->count(fleetPath), 2U); // the read still comes
    EXPECT_EQ(watchOf(*app).waiter()->state(), LongPoll::State::ended);
    EXPECT_FALSE(transport->find(waitPath));
}

// A hub whose connections are refused: shown within 5 s (one attempt tried again at
// once, over several connections, and shown when they are all refused too), and the
// first answer after it clears it.
TEST_F(AppTest, ARefusedHubIsShownWithinSecondsAndClearedByItsFirstAnswer) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(3)));
    ASSERT_TRUE(transport->answer(waitPath, TransportFailure{"Connection refused"}));
    EXPECT_FALSE(watchOf(*app).trouble());
    timers.advance(1s);
    EXPECT_EQ(answerProbes(TransportFailure{"Connection refused"}),
              static_cast<std::size_t>(FleetWatch::confirmingProbes));
    EXPECT_EQ(watchOf(*app).trouble(), "The hub does not answer");
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " 2"}));
    // Back: the next attempt's answer clears it.
    timers.advance(5s);
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    EXPECT_FALSE(watchOf(*app).trouble());
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::red, " 2"}));
    ASSERT_TRUE(transport->find(waitPath)); // and the long poll goes on
}

// The first answer after trouble, a wait's, reads the fleet at once, in place of a read
// that may hang on a connection of before; that read's answer clears the trouble (a hub
// that answers waits but not reads stays unread).
TEST_F(AppTest, AnAnswerOfTheWaitAfterTroubleReadsAtOnce) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(3)));
    ASSERT_TRUE(transport->answer(waitPath, TransportFailure{"timed out"}));
    timers.advance(1s);
    answerProbes(TransportFailure{"timed out"});
    ASSERT_EQ(watchOf(*app).trouble(), "The hub does not answer");
    // "Check now" sends a read and a wait at once; the wait answers first.
    app->status().checkNow();
    const auto hanging = transport->find(fleetPath);
    ASSERT_TRUE(hanging);
    const auto reads = transport->count(fleetPath);
    ASSERT_TRUE(transport->answer(waitPath, generation(3)));
    EXPECT_TRUE(hanging->finished);
    EXPECT_EQ(transport->count(fleetPath), reads + 1);
    EXPECT_EQ(watchOf(*app).trouble(), "The hub does not answer");
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    EXPECT_FALSE(watchOf(*app).trouble());
    EXPECT_FALSE(transport->find(fleetPath));
}

// Gone for good: the 30-second timer's reads keep to the attempts' spacing, so that a
// hub away for long is asked about a dozen times an hour, not 120.
TEST_F(AppTest, AHubAwayForLongIsAskedAtMostAboutFifteenTimesAnHour) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(3)));
    ASSERT_TRUE(transport->answer(waitPath, TransportFailure{"Connection refused"}));
    std::size_t before = 0;
    for (auto elapsed = 0s; elapsed < 70min; elapsed += 1s) {
        if (elapsed == 10min) {
            before = transport->count(fleetPath);
        }
        timers.advance(1s);
        while (transport->answer(fleetPath, TransportFailure{"Connection refused"})) {
        }
        answerProbes(TransportFailure{"Connection refused"});
    }
    const auto inTheHour = transport->count(fleetPath) - before;
    EXPECT_LE(inTheHour, 15U);
    EXPECT_GE(inTheHour, 10U);
    // No wait while the hub is away: the first two, and the round after the failure.
    EXPECT_EQ(transport->count(waitPath), 2U + FleetWatch::confirmingProbes);
    EXPECT_EQ(watchOf(*app).trouble(), "The hub does not answer");
}

// 503 or 429 is a busy hub, not a silent one: said at once, and its Retry-After kept.
TEST_F(AppTest, ABusyHubIsBusyAndLeftAloneAsLongAsItAsks) {
    watching();
    timers.advance(30s);
    TransportResponse busy{503, "later"};
    busy.retryAfter = 120;
    ASSERT_TRUE(transport->answer(fleetPath, busy));
    EXPECT_EQ(watchOf(*app).trouble(), "The hub is busy");
    const auto reads = transport->count(fleetPath);
    timers.advance(119s);
    EXPECT_EQ(transport->count(fleetPath), reads);
    timers.advance(1s);
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    EXPECT_FALSE(watchOf(*app).trouble());
}

// What a read after a wake finds at once is told in one summary from two changes on.
TEST_F(AppTest, ChangesFoundAfterAWakeFoldIntoOneSummaryFromTwoOn) {
    watching(fleet({reachable("web1"), reachable("db1"), reachable("mail")}));
    wake.wake();
    ASSERT_TRUE(transport->answer(
        fleetPath, fleetAnswer(fleet({down("web1"), down("db1"), reachable("mail")}))));
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "2 changes on the fleet");
    // Awake, two changes are told one by one, as before.
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(
        fleetPath, fleetAnswer(fleet({reachable("web1"), reachable("db1"), reachable("mail")}))));
    EXPECT_EQ(notifier.posted.size(), 3U);
}

// A path that goes dead under a held wait says nothing: every 10 s the path is asked
// whether it is alive, a wait since 0 given 3 s to start answering, and such a probe
// without an answer, then the round after it, show the trouble within 20 s.
TEST_F(AppTest, APathThatDiesUnderAHeldWaitIsShownWithinTwentySeconds) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(5)));
    ASSERT_TRUE(transport->find("wait?since=5")); // held
    timers.advance(10s);
    const auto probe = transport->find("wait?since=0");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->request.stallSeconds, 3);
    ASSERT_TRUE(transport->answer("wait?since=0", generation(5))); // alive
    EXPECT_FALSE(watchOf(*app).trouble());
    // The path dies: the next probe and the one after it stand still.
    timers.advance(10s);
    ASSERT_TRUE(transport->answer("wait?since=0", TransportFailure{"No answer within 3 seconds."}));
    EXPECT_FALSE(watchOf(*app).trouble());
    timers.advance(1s);
    answerProbes(TransportFailure{"No answer within 3 seconds."});
    EXPECT_EQ(watchOf(*app).trouble(), "The hub does not answer");
    // Attempts go on as reads until the hub answers.
    timers.advance(5s);
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems())));
    EXPECT_FALSE(watchOf(*app).trouble());
}

// A hub that answers its waits and probes but not its reads stays unread: a probe's
// answer does not undo a read's failure.
TEST_F(AppTest, AProbesAnswerDoesNotUndoAFailedRead) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(5)));
    timers.advance(30s);
    while (transport->answer("wait?since=0", generation(5))) {
    }
    ASSERT_TRUE(transport->answer(fleetPath, TransportFailure{"No answer within 20 seconds."}));
    timers.advance(1s); // the path answers, and the read goes again, which hangs as well
    ASSERT_GE(answerProbes(generation(5)), 1U);
    ASSERT_TRUE(transport->find(fleetPath));
    timers.advance(10s);
    ASSERT_TRUE(transport->answer("wait?since=0", generation(5)));
    EXPECT_FALSE(watchOf(*app).trouble());
    ASSERT_TRUE(transport->answer(fleetPath, TransportFailure{"No answer within 20 seconds."}));
    EXPECT_EQ(watchOf(*app).trouble(), "The hub does not answer");
}

// "Check now" starts the long poll afresh; a change that lands between its read and the
// new loop's first answer is read, not taken as known.
TEST_F(AppTest, ALongPollStartedAgainReadsAChangeThatCameMeanwhile) {
    watching();
    ASSERT_TRUE(transport->answer(waitPath, generation(4)));
    app->status().checkNow();
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(twoProblems()))); // before the change
    const auto reads = transport->count(fleetPath);
    ASSERT_TRUE(transport->answer("wait?since=4", generation(5))); // the change
    EXPECT_EQ(transport->count(fleetPath), reads + 1);
}

} // namespace
} // namespace morrowlamp
