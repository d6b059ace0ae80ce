#include "logic/hub_contact.h"

#include <gtest/gtest.h>
#include <vector>

namespace morrowlamp {
namespace {

using namespace std::chrono_literals;
using Standing = HubContact::Standing;

Clock::TimePoint at(std::chrono::milliseconds since) {
    return Clock::TimePoint(std::chrono::hours(24 * 365 * 56)) + since;
}

// A hub that never answers, each attempt failing at once: when each goes, from the
// first failure on.
std::vector<std::chrono::seconds> attemptsOver(std::chrono::seconds span) {
    HubContact contact;
    std::vector<std::chrono::seconds> out;
    auto now = at(0ms);
    contact.failed(now, now);
    while (now - at(0ms) < span) {
        now = *contact.nextAttempt();
        out.push_back(std::chrono::duration_cast<std::chrono::seconds>(now - at(0ms)));
        contact.failed(now, now);
    }
    return out;
}

TEST(HubContact, OneFailureIsTriedAgainAtOnceAndOnlyTheSecondShows) {
    HubContact contact;
    EXPECT_EQ(contact.standing(), Standing::fine);
    EXPECT_FALSE(contact.nextAttempt());
    contact.failed(at(0ms), at(0ms));
    EXPECT_EQ(contact.standing(), Standing::fine);
    EXPECT_EQ(contact.nextAttempt(), at(1s));
    contact.failed(at(1s), at(1s));
    EXPECT_EQ(contact.standing(), Standing::away);
    EXPECT_EQ(contact.nextAttempt(), at(5s));
    EXPECT_TRUE(contact.answered());
    EXPECT_EQ(contact.standing(), Standing::fine);
    EXPECT_FALSE(contact.nextAttempt());
    EXPECT_FALSE(contact.answered()); // nothing was shown this time
    // An attempt that hung for its whole timeout is followed at once, not 5 s later.
    contact.failed(at(100s), at(80s));
    contact.failed(at(121s), at(101s));
    EXPECT_EQ(contact.nextAttempt(), at(122s));
}

TEST(HubContact, AttemptsSpaceOutWhileTheHubStaysAway) {
    const auto attempts = attemptsOver(std::chrono::hours(2));
    ASSERT_GE(attempts.size(), 30U);
    EXPECT_EQ(attempts[0], 1s);
    EXPECT_EQ(attempts[1], 5s);
    EXPECT_EQ(attempts[2], 9s);
    // Every 4 s for two minutes: a path back within them is found within 5 s.
    for (std::size_t i = 2; i < attempts.size() && attempts[i] <= 120s; ++i) {
        EXPECT_EQ(attempts[i] - attempts[i - 1], HubContact::earlySpacing) << i;
    }
    // Then farther and farther apart, never more than 5 minutes.
    std::chrono::seconds last{0};
    for (std::size_t i = 1; i < attempts.size(); ++i) {
        const auto gap = attempts[i] - attempts[i - 1];
        EXPECT_LE(gap, 300s) << i;
        if (attempts[i - 1] > 120s) {
            EXPECT_GE(gap, last) << i;
        }
        last = gap;
    }
    // After ten minutes away: at most about 15 attempts an hour.
    const auto inTheHour = std::count_if(attempts.begin(), attempts.end(),
                                         [](auto when) { return when >= 600s && when < 4200s; });
    EXPECT_LE(inTheHour, 15);
    EXPECT_GE(inTheHour, 10);
}

TEST(HubContact, ABusyHubIsBusyAtOnceAndItsRetryAfterIsFollowedWithinReason) {
    const struct {
        std::optional<std::chrono::seconds> retryAfter;
        std::chrono::seconds next;
    } cases[] = {
        {std::nullopt, 30s}, {0s, 1s}, {120s, 120s}, {600s, 600s}, {601s, 30s}, {-5s, 30s},
    };
    for (const auto& c : cases) {
        HubContact contact;
        contact.busy(at(0ms), c.retryAfter);
        EXPECT_EQ(contact.standing(), Standing::busy);
        EXPECT_EQ(contact.nextAttempt(), at(c.next)) << (c.retryAfter ? c.retryAfter->count() : -1);
        EXPECT_TRUE(contact.answered());
    }
}

TEST(HubContact, StartingOverSendsTheNextAttemptAtOnceAndKeepsWhatIsShown) {
    HubContact contact;
    for (int i = 0; i < 40; ++i) {
        contact.failed(at(std::chrono::minutes(i)), at(std::chrono::minutes(i)));
    }
    ASSERT_GT(*contact.nextAttempt() - at(39min), 60s);
    contact.startOver();
    EXPECT_FALSE(contact.nextAttempt());
    EXPECT_EQ(contact.standing(), Standing::away);
    // Still away after one more failure, and spaced as at the start.
    contact.failed(at(40min), at(40min));
    EXPECT_EQ(contact.standing(), Standing::away);
    EXPECT_EQ(contact.nextAttempt(), at(40min + HubContact::earlySpacing));
}

TEST(HubContact, OnlyNoAnswerCountsAsLost) {
    EXPECT_TRUE(HubContact::countsAsLost(HubError::unreachable("refused")));
    EXPECT_TRUE(HubContact::countsAsLost(HubError::refused(502, "bad gateway")));
    EXPECT_TRUE(HubContact::countsAsLost(HubError::refused(503, "")));
    EXPECT_TRUE(HubContact::countsAsLost(HubError::refused(429, "")));
    EXPECT_TRUE(HubContact::countsAsLost(HubError::refused(0, "")));
    EXPECT_FALSE(HubContact::countsAsLost(HubError::refused(404, "")));
    EXPECT_FALSE(HubContact::countsAsLost(HubError::unauthorized("")));
    EXPECT_FALSE(HubContact::countsAsLost(HubError::notHTTPS()));
}

} // namespace
} // namespace morrowlamp
