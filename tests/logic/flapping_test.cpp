// Which servers keep changing, and what each of their changes calls for.
#include "logic/flapping.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace std::chrono_literals;
using Verdict = Flapping::Verdict;

const Clock::TimePoint start = Clock::TimePoint(std::chrono::hours(24 * 365 * 56));

// The verdicts of changes of one server at these seconds after the start.
std::vector<Verdict> verdicts(const std::vector<int>& seconds) {
    Flapping flapping;
    std::vector<Verdict> out;
    for (const int second : seconds) {
        out.push_back(flapping.changed("web1", start + std::chrono::seconds(second)));
    }
    return out;
}

// A change flaps when it is the fifth in less than 600 s: with the first at 0, a fifth at 599
// starts it, one at 600 does not. From then on the wait is measured from the last change: 300, 599
// and 898 are each less than 600 s after the one before, so all stay quiet, while 604 is a full
// 600 s after 4 and is told. That change also counts as the first of a new five, so 608 starts the
// flapping again.
TEST(Flapping, TheFifthChangeInTenMinutesFlapsThenQuietUntilTenMinutesStill) {
    constexpr auto T = Verdict::tell;
    constexpr auto S = Verdict::starts;
    constexpr auto Q = Verdict::quiet;
    const struct {
        const char* what;
        std::vector<int> seconds;
        std::vector<Verdict> said;
    } cases[] = {
        {"four changes are no flapping", {0, 1, 2, 3}, {T, T, T, T}},
        {"the fifth within ten minutes starts it", {0, 1, 2, 3, 4, 5}, {T, T, T, T, S, Q}},
        {"spread over more than ten minutes, never",
         {0, 150, 300, 450, 600, 750, 900},
         {T, T, T, T, T, T, T}},
        {"the fifth just within the window", {0, 100, 200, 300, 599}, {T, T, T, T, S}},
        {"quiet while it keeps changing, even for long",
         {0, 1, 2, 3, 4, 300, 599, 898},
         {T, T, T, T, S, Q, Q, Q}},
        {"ten minutes still: a change is ordinary again",
         {0, 1, 2, 3, 4, 604, 605},
         {T, T, T, T, S, T, T}},
        {"and it may flap again",
         {0, 1, 2, 3, 4, 604, 605, 606, 607, 608},
         {T, T, T, T, S, T, T, T, T, S}},
    };
    for (const auto& [what, seconds, said] : cases) {
        EXPECT_EQ(verdicts(seconds), said) << what;
    }
}

TEST(Flapping, SaysWhichServersFlapAndHowOften) {
    Flapping flapping;
    // web1 changes at 0 to 4 s, which flaps, and db1 at 0, 200, 400, 600 and 800 s, too far apart
    // for five in one window.
    for (int second = 0; second < 5; ++second) {
        flapping.changed("web1", start + std::chrono::seconds(second));
        flapping.changed("db1", start + std::chrono::seconds(second * 200));
    }
    EXPECT_TRUE(flapping.flaps("web1", start + 5s));
    EXPECT_EQ(flapping.changes("web1"), 5U);
    EXPECT_FALSE(flapping.flaps("db1", start + 801s));
    EXPECT_EQ(flapping.flapping(start + 5s), std::vector<std::string>{"web1"});
    EXPECT_TRUE(flapping.flaps("web1", start + 4s + 599s));
    EXPECT_FALSE(flapping.flaps("web1", start + 4s + 600s));
    EXPECT_TRUE(flapping.flapping(start + 4s + 600s).empty());
    // A change one second before the next question, so the false answer there comes from forget
    // and not from ten still minutes.
    flapping.changed("web1", start + 10s);
    flapping.forget("web1");
    EXPECT_FALSE(flapping.flaps("web1", start + 11s));
    EXPECT_EQ(flapping.changes("web1"), 0U);
}

// Both Unicode forms of a name are one server, as in the snapshot.
TEST(Flapping, EitherFormOfANameIsTheSameServer) {
    Flapping flapping;
    std::vector<Verdict> said;
    for (int second = 0; second < 5; ++second) {
        // Even seconds use one form and odd ones the other, three changes against two, so neither
        // form reaches five alone.
        said.push_back(flapping.changed(second % 2 == 0 ? "caf\u00E9" : "cafe\u0301",
                                        start + std::chrono::seconds(second)));
    }
    EXPECT_EQ(said.back(), Verdict::starts);
    EXPECT_TRUE(flapping.flaps("cafe\u0301", start + 5s));
}

// A clock set back counts as a change just now: nothing is forgotten for it.
TEST(Flapping, AClockSetBackForgetsNothing) {
    // The fifth change is 600 s before the first, yet it completes five and starts the flapping.
    EXPECT_EQ(verdicts({600, 601, 602, 603, 0}),
              (std::vector<Verdict>{Verdict::tell, Verdict::tell, Verdict::tell, Verdict::tell,
                                    Verdict::starts}));
}

} // namespace
} // namespace morrowlamp
