// The watch's own rules: when a change the long poll saw is read, and which reads'
// answers count.
#include "core/model/fleet_writer.h"
#include "logic/fleet_watch.h"
#include "tests/support/fakes.h"
#include "tests/support/fleet_builder.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

const std::string fleetPath = "/api/v1/fleet?";

// Runs work at once or, while `hold` is set, keeps it for the test to run: the pool's
// thread and the event loop's later turn, each at the test's own pace.
class HeldBackground : public Background {
public:
    void run(Work work) override {
        if (hold) {
            held.push_back(std::move(work));
        } else {
            work()();
        }
    }
    bool hold = false;
    std::vector<Work> held;
};

class FleetWatchTest : public ::testing::Test {
protected:
    FleetWatchTest()
        : watch(timers, background, clock, text,
                FleetWatch::Hooks{
                    .client = [this] { return client; },
                    .changed =
                        [this](const ChangeList& found, bool afterAbsence) {
                            changed.push_back(found.all());
                            absences.push_back(afterAbsence);
                        },
                    .redraw = [this] { ++redraws; },
                }) {
        timers.follow(clock);
    }

    // Answers the read under way with a fleet of one server, well or down.
    bool answer(bool down = false) {
        const auto served = fleet({down ? testing::down("web1") : reachable("web1")});
        return transport->answer(fleetPath, TransportResponse{200, FleetWriter::toJson(served)});
    }
    std::size_t reads() const { return transport->count(fleetPath); }

    FakeTimers timers;
    FakeClock clock;
    HeldBackground background;
    const L10n text = L10n::init("en", {});
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::optional<HubClient> client = HubClient("https://box.lan:8490", "tok", transport);
    std::vector<std::vector<Change>> changed;
    std::vector<bool> absences; // each read's afterAbsence
    int redraws = 0;
    FleetWatch watch;
};

// Each step happens after the time given; `reads` counts the reads sent by then.
// `answer` answers the read under way before the step.
TEST_F(FleetWatchTest, ChangesAreReadAtMostOnceASecondAndNeverBesideARead) {
    struct Step {
        std::chrono::milliseconds after;
        bool answer;
        enum { change, plainRead, nothing } what;
        std::size_t reads;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the first change after a quiet second is read at once", {{0ms, false, Step::change, 1}}},
        {"changes within the second fold into one read at its end",
         {{0ms, false, Step::change, 1},
          {0ms, true, Step::nothing, 1},
          {300ms, false, Step::change, 1},
          {300ms, false, Step::change, 1},
          {399ms, false, Step::nothing, 1},
          {1ms, false, Step::nothing, 2}}},
        {"a change during a read is read once that read is done, even after the second",
         {{0ms, false, Step::change, 1},
          {500ms, false, Step::change, 1},
          {2s, false, Step::nothing, 1},
          {0ms, true, Step::nothing, 2}}},
        {"a change during a plain read waits for it, then is read at once",
         {{0ms, false, Step::plainRead, 1},
          {100ms, false, Step::change, 1},
          {0ms, true, Step::nothing, 2}}},
        // Only reads a change started space the next: a timer's or the user's are few.
        {"a plain read arms no spacing",
         {{0ms, false, Step::plainRead, 1},
          {0ms, true, Step::nothing, 1},
          {100ms, false, Step::change, 2}}},
        // A hub whose generation never rests costs a tenth of the time at most.
        {"reads that took two seconds space the next by twenty",
         {{0ms, false, Step::change, 1},
          {2s, true, Step::change, 2}, // the first read's spacing was a second
          {2s, true, Step::change, 2},
          {17s, false, Step::nothing, 2},
          {1s, false, Step::nothing, 3}}},
        {"a plain read while another is under way is dropped, not queued",
         {{0ms, false, Step::plainRead, 1},
          {0ms, false, Step::plainRead, 1},
          {0ms, true, Step::nothing, 1},
          {5s, false, Step::nothing, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport->calls.clear();
        watch.reset();
        int step = 0;
        for (const auto& s : c.steps) {
            ++step;
            timers.advance(s.after);
            if (s.answer) {
                EXPECT_TRUE(answer()) << "step " << step;
            }
            if (s.what == Step::change) {
                watch.changeSeen();
            } else if (s.what == Step::plainRead) {
                watch.read();
            }
            EXPECT_EQ(reads(), s.reads) << "step " << step;
        }
        // Whatever is still owed is read once the reads under way are answered.
        while (answer()) {
            timers.advance(1s);
        }
        timers.advance(5s);
        EXPECT_FALSE(transport->find(fleetPath));
    }
}

TEST_F(FleetWatchTest, EachReadKeepsTheSnapshotAndHandsOnWhatChanged) {
    watch.read();
    ASSERT_TRUE(answer());
    ASSERT_TRUE(watch.fleet());
    EXPECT_EQ(watch.lastRead(), clock.time);
    ASSERT_EQ(changed.size(), 1U);
    EXPECT_TRUE(changed[0].empty()); // the first snapshot: nothing to compare with

    watch.read();
    ASSERT_TRUE(answer(true));
    ASSERT_EQ(changed.size(), 2U);
    ASSERT_EQ(changed[1].size(), 1U);
    EXPECT_EQ(changed[1][0].kind, Change::Kind::down);
    EXPECT_FALSE(watch.reading());
    EXPECT_GE(redraws, 2);
}

// A large fleet is decoded, and compared with the one before, away from the event loop:
// what was found comes back with the snapshot, and only for the read it belongs to.
TEST_F(FleetWatchTest, ALargeFleetIsComparedWhereItIsDecoded) {
    std::vector<Draft::Agent> servers;
    servers.reserve(20'000);
    for (int i = 0; i < 20'000; ++i) {
        servers.push_back(reachable("web" + std::to_string(i)));
    }
    const auto well = FleetWriter::toJson(fleet(servers));
    ASSERT_GT(well.size(), std::size_t{1} << 20); // too large to decode in place
    servers[7] = testing::down("web7");
    const auto oneDown = FleetWriter::toJson(fleet(servers));
    background.hold = true;

    watch.read();
    ASSERT_TRUE(transport->answer(fleetPath, TransportResponse{200, well}));
    ASSERT_EQ(background.held.size(), 1U);
    EXPECT_TRUE(changed.empty());
    background.held[0]()();
    ASSERT_EQ(changed.size(), 1U);
    ASSERT_TRUE(watch.fleet());

    watch.read();
    ASSERT_TRUE(transport->answer(fleetPath, TransportResponse{200, oneDown}));
    ASSERT_EQ(background.held.size(), 2U);
    auto back = background.held[1](); // the pool's part: decoded and compared
    EXPECT_EQ(changed.size(), 1U);
    EXPECT_TRUE(watch.fleet()->agents[7].reachable);
    back();
    ASSERT_EQ(changed.size(), 2U);
    ASSERT_EQ(changed[1].size(), 1U);
    EXPECT_EQ(changed[1][0].kind, Change::Kind::down);
    EXPECT_EQ(changed[1][0].server, "web7");
    EXPECT_FALSE(watch.fleet()->agents[7].reachable);

    // Done for a pairing that went meanwhile, it is neither kept nor heard.
    watch.read();
    ASSERT_TRUE(transport->answer(fleetPath, TransportResponse{200, well}));
    ASSERT_EQ(background.held.size(), 3U);
    auto late = background.held[2]();
    watch.reset();
    late();
    EXPECT_EQ(changed.size(), 2U);
    EXPECT_FALSE(watch.fleet());
}

// The answer of a read sent for a pairing that is gone would compare another hub's
// fleet with the new one's.
TEST_F(FleetWatchTest, AnAnswerForAPairingThatIsGoneIsDropped) {
    watch.read();
    ASSERT_TRUE(answer());
    watch.read();
    watch.reset();
    EXPECT_FALSE(watch.fleet());
    watch.read(); // the new pairing's first read goes out at once
    EXPECT_EQ(reads(), 3U);
    ASSERT_TRUE(answer(true)); // the old pairing's answer
    EXPECT_FALSE(watch.fleet());
    EXPECT_EQ(changed.size(), 1U);
    ASSERT_TRUE(answer());
    EXPECT_TRUE(watch.fleet());
}

TEST_F(FleetWatchTest, WithoutAClientNothingIsSentAndTheViewIsRedrawn) {
    client.reset();
    watch.read();
    watch.changeSeen();
    EXPECT_EQ(reads(), 0U);
    EXPECT_GE(redraws, 1);
    watch.startWaiting();
    EXPECT_FALSE(watch.waiter());
}

TEST_F(FleetWatchTest, AFailedReadSaysWhyAndKeepsTheSnapshot) {
    const struct {
        TransportResult result;
        std::string trouble;
        bool needsPair;
    } cases[] = {
        {TransportFailure{"timed out"}, "The hub does not answer", false},
        {TransportFailure{"handshake", PeerCertificate{}},
         "The hub's certificate has changed: pair again to trust the new one", false},
        {TransportResponse{200, "not json"}, "The hub does not answer", false},
        // Only a read that succeeds ends the need to pair again.
        {TransportResponse{401, "revoked"}, "The hub refused the app: pair it again", true},
        {TransportFailure{"timed out"}, "The hub does not answer", true},
    };
    watch.read();
    ASSERT_TRUE(answer());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trouble);
        watch.checkNow(); // at once, whatever the spacing of attempts after a failure
        ASSERT_TRUE(transport->answer(fleetPath, c.result));
        // No answer at all is tried again once before it is said.
        if (const auto* failure = std::get_if<TransportFailure>(&c.result);
            failure != nullptr && !failure->untrusted && watch.contact().failures() == 1) {
            timers.advance(1s);
            ASSERT_TRUE(transport->answer(fleetPath, c.result));
        }
        EXPECT_EQ(watch.trouble(), c.trouble);
        EXPECT_EQ(watch.needsPair(), c.needsPair) << c.trouble;
        EXPECT_TRUE(watch.fleet()) << c.trouble;
    }
    watch.checkNow();
    ASSERT_TRUE(answer());
    EXPECT_FALSE(watch.trouble());
    EXPECT_FALSE(watch.needsPair());
}

} // namespace
} // namespace morrowlamp
