#pragma once

#include "services/clock.h"
#include "services/timers.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace morrowlamp {

// How often one hub may notify: a fleet that churns is told of about six times a
// minute, and what comes beyond that folds into one summary, posted once the minute
// allows, so that one hub cannot bury the others' notifications. Each hub has its own.
class NotificationBudget {
public:
    static constexpr std::size_t perWindow = 6;
    static constexpr std::chrono::seconds window{60};

    // Hears how many changes were folded, when one notification may go for them; it
    // posts their summary (which spends).
    using Release = std::function<void(std::size_t changes)>;

    NotificationBudget(Timers& timers, const Clock& clock, Release release);
    ~NotificationBudget();
    NotificationBudget(const NotificationBudget&) = delete;
    NotificationBudget& operator=(const NotificationBudget&) = delete;

    // How many notifications may go now.
    std::size_t left();
    // One went now.
    void spend();
    // Changes that could not be notified now: told of in one summary, with any others
    // folded meanwhile, as soon as one may go.
    void fold(std::size_t changes);
    std::size_t folded() const noexcept { return folded_; }

private:
    void forget(Clock::TimePoint now);
    void releaseLater();

    Timers& timers_;
    const Clock& clock_;
    Release release_;
    std::deque<Clock::TimePoint> spent_; // within the window, oldest first
    std::size_t folded_ = 0;
    std::shared_ptr<TimerHandle> releasing_;
};

} // namespace morrowlamp
