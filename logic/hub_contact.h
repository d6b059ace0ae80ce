#pragma once

#include "core/hub/hub_error.h"
#include "services/clock.h"

#include <chrono>
#include <optional>

namespace morrowlamp {

// How a hub stands with the program, from the answers and failures of its waits and
// reads alike, and when to try it again. Pure: the caller says what happened and when.
//
// One failure is tried again at once, and shown only when the next attempt fails too:
// a single slow read under packet loss is no reason to turn the eye grey (the watch
// makes that attempt over several connections, see FleetWatch). While the
// hub stays away, attempts come every 4 seconds for the first two minutes (a tunnel
// that drops for a minute is back within them), then 10, 20, 40 … seconds apart, up to
// 5 minutes: a hub gone for good gets about a dozen attempts an hour. A busy hub (503,
// 429) is shown as busy at once, and its Retry-After is followed when it is within
// 10 minutes. Any answer, a wake, a change of network or "Check now" starts over.
class HubContact {
public:
    static constexpr std::chrono::seconds retry{1};
    static constexpr std::chrono::seconds earlySpacing{4};
    static constexpr std::chrono::seconds earlyWhile{120};
    static constexpr std::chrono::seconds firstLater{10};
    static constexpr std::chrono::seconds longest{300};
    static constexpr std::chrono::seconds busyRetry{30};
    static constexpr std::chrono::seconds longestRetryAfter{600};

    enum class Standing { fine, away, busy };

    // Whether a failed call says the hub cannot be reached (no answer, a gateway's 5xx
    // in its place, or busy) rather than that it answered with a refusal of its own.
    static bool countsAsLost(const HubError& error) {
        return error.kind() == HubError::Kind::unreachable ||
               (error.kind() == HubError::Kind::refused &&
                (error.status() == 0 || error.status() >= 500 || error.busy()));
    }

    // The hub answered (a wait or a read, whatever its status but busy): true when it
    // was shown as away or busy, so that the trouble goes and the fleet is read at once.
    bool answered();
    // A wait or a read that went at `started` got no answer (refused, reset, timed out)
    // at `now`. Attempts are spaced from start to start: one that hung for its whole
    // timeout is followed at once.
    void failed(Clock::TimePoint now, Clock::TimePoint started);
    // The hub said it is busy, and maybe for how long.
    void busy(Clock::TimePoint now, std::optional<std::chrono::seconds> retryAfter);
    // A wake, a change of network, "Check now": the next attempt goes at once, and the
    // spacing starts over (what is shown stays until that attempt tells).
    void startOver();

    Standing standing() const noexcept { return standing_; }
    // When the next attempt may go: none while the hub answers.
    std::optional<Clock::TimePoint> nextAttempt() const noexcept { return next_; }
    // Failures in a row.
    int failures() const noexcept { return failures_; }

private:
    Standing standing_ = Standing::fine;
    int failures_ = 0;
    std::optional<Clock::TimePoint> awaySince_; // the first failure of this run
    std::optional<Clock::TimePoint> next_;
};

} // namespace morrowlamp
