#pragma once

#include "core/model/change.h"
#include "services/clock.h"
#include "services/timers.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace morrowlamp {

// One hub's changes held until they have lasted as long as the user asked ("Notify when
// a change lasts"): a change undone within its hold (a server down, then back; a
// problem new, then resolved) is dropped with its undoing, and one that lasts goes to
// `lasted` when its time is up. Each hub has its own; what the eye and the menu show
// does not wait for it.
class ChangeHold {
public:
    // At most this many changes wait at once; beyond, they are told at once.
    static constexpr std::size_t held = 1000;

    using Lasted = std::function<void(std::vector<Change> changes)>;

    ChangeHold(Timers& timers, const Clock& clock, Lasted lasted);
    ~ChangeHold();
    ChangeHold(const ChangeHold&) = delete;
    ChangeHold& operator=(const ChangeHold&) = delete;

    // Holds each change for `hold`, but those that undo a change held: both go. Gives
    // those that cannot wait (no room left).
    std::vector<Change> hold(std::vector<Change> changes, std::chrono::seconds hold);
    // Every change of the server goes: it flaps, left the fleet or was muted.
    void drop(std::string_view server);
    // Nothing waits any more: the hub was paired afresh, or forgotten.
    void clear();
    std::size_t size() const noexcept { return waiting_.size(); }

private:
    struct Waiting {
        Change change;
        Clock::TimePoint due;
    };
    void schedule();
    void release();

    Timers& timers_;
    const Clock& clock_;
    Lasted lasted_;
    std::vector<Waiting> waiting_; // in the order they came
    std::shared_ptr<TimerHandle> timer_;
};

// Whether `later` undoes `earlier`: the same server back after down, down after back,
// or the same problem resolved after it was new, new again after it was resolved.
bool undoes(const Change& later, const Change& earlier);

} // namespace morrowlamp
