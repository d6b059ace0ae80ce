#pragma once

#include "core/hub/hub_client.h"
#include "services/timers.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace morrowlamp {

// The long poll that follows the hub's fleet generation and asks for a read when it
// moves. One loop per pairing: it keeps the client it started with.
//
//   Start → Check → Waiting → (answer) → Check …
//                          → (refused 404, unauthorized) → Ended
//                          → (any other failure) → Pausing (5 s) → Check …
//                            or, when the watch takes failures over, → Parked
//   Check → Ended once cancelled. Cancelling ends a pending wait or pause at once.
//
// With `watchContact`, every answer and every failure is told to the watch, which
// counts a failed wait as much as a failed read: after a failure the loop parks, and
// the watch starts a new one once the hub answers again.
//
// A wait that comes back sooner than `minimumSpacing` after it was sent pauses for the
// rest of that time before the next: a hub that answers every wait at once, with the
// same generation or a new one each time, would otherwise get thousands of calls a
// second. A hub that holds the call, as it should, is never slowed, and a changed
// generation asks for its read at once.
class LongPoll : public std::enable_shared_from_this<LongPoll> {
public:
    enum class State { start, check, waiting, pausing, parked, ended };

    static constexpr std::chrono::seconds pause{5};
    static constexpr std::chrono::seconds minimumSpacing{1};

    // `requestRead` is asked for a read when the generation moves and when the hub
    // refuses the token; it must hold the application weakly.
    LongPoll(HubClient client, Timers& timers, std::function<void()> requestRead);

    // From generation `since`: 0 for a new pairing, else the last one the loop it
    // replaces saw, so that a change between the two is read, not taken as known.
    void start(std::uint64_t since = 0);
    void cancel();
    // `heard` hears every answer (a generation, or a refusal such as 401 or 503),
    // `lost` every failure but those that end the loop; the loop then parks.
    void watchContact(std::function<void()> heard, std::function<void(const HubError&)> lost);

    State state() const noexcept { return state_; }
    // The last generation the hub gave; 0 before its first answer.
    std::uint64_t lastSeen() const noexcept { return lastSeen_; }

private:
    void check();
    void answered(HubClient::Result<std::uint64_t> result);
    void spacingPassed();
    void stopTimers();

    HubClient client_;
    Timers& timers_;
    std::function<void()> requestRead_;
    std::function<void()> heard_;
    std::function<void(const HubError&)> lost_;
    State state_ = State::start;
    std::uint64_t lastSeen_ = 0;
    bool cancelled_ = false;
    std::shared_ptr<TransportCall> call_;
    std::shared_ptr<TimerHandle> pauseTimer_;
    std::shared_ptr<TimerHandle> spacingTimer_;
    bool spaced_ = true; // the last wait was sent at least minimumSpacing ago
};

} // namespace morrowlamp
