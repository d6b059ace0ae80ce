/*
 * Counts one hub's recent notifications and gathers the overflow into a single delayed release.
 * spend() records a post without enforcing the limit, so callers ask left() first; fold() adds to
 * a count and arms one timer, whose callback hands over the total.
 */
#include "logic/notification_budget.h"

#include <algorithm>
#include <utility>

namespace morrowlamp {

NotificationBudget::NotificationBudget(Timers& timers, const Clock& clock, Release release)
    : timers_(timers), clock_(clock), release_(std::move(release)) {}

NotificationBudget::~NotificationBudget() {
    if (releasing_) {
        releasing_->cancel();
    }
}

void NotificationBudget::forget(Clock::TimePoint now) {
    // A clock set back leaves nothing spent in the future for good.
    while (!spent_.empty() && (spent_.front() + window <= now || spent_.front() > now)) {
        spent_.pop_front();
    }
}

std::size_t NotificationBudget::left() {
    forget(clock_.now());
    return spent_.size() < perWindow ? perWindow - spent_.size() : 0;
}

void NotificationBudget::spend() {
    const auto now = clock_.now();
    forget(now);
    spent_.push_back(now);
}

void NotificationBudget::fold(std::size_t changes) {
    if (changes == 0) {
        return;
    }
    folded_ += changes;
    releaseLater();
}

void NotificationBudget::releaseLater() {
    if (releasing_ || folded_ == 0) {
        return;
    }
    const auto now = clock_.now();
    forget(now);
    // With the window full, the oldest decides: sent at 10 s and now at 30 s, it frees at 70 s, a
    // wait of 40 s.
    const auto due = spent_.size() < perWindow ? now : spent_.front() + window;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now);
    releasing_ = timers_.once(std::max(wait, std::chrono::milliseconds(0)), [this] {
        // Emptied first, or releaseLater() below would see a pending timer and return.
        releasing_.reset();
        if (folded_ == 0) {
            return;
        }
        if (left() == 0) {
            releaseLater(); // the clock moved: wait for the next one to free
            return;
        }
        // Zeroed before the call, so changes folded during it start a new count.
        release_(std::exchange(folded_, 0));
    });
}

} // namespace morrowlamp
