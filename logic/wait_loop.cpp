/*
 * Keeps one long poll after another going against the hub, passing the last generation seen and
 * asking for a read when an answer brings a different one. check() sends a poll, answered() takes
 * its result and polls again, pauses or ends, and both timers lead back to check(). The callbacks
 * hold weak pointers from weak_from_this(), so a shared_ptr must own the loop before start();
 * otherwise no answer would reach it.
 */
#include "logic/wait_loop.h"

namespace morrowlamp {

WaitLoop::WaitLoop(HubClient client, Timers& timers, std::function<void()> requestRead)
    : client_(std::move(client)), timers_(timers), requestRead_(std::move(requestRead)) {}

void WaitLoop::start() {
    // With 0 as the last generation, the next answer only sets the mark and asks for no read.
    lastSeen_ = 0;
    check();
}

void WaitLoop::cancel() {
    cancelled_ = true;
    if (state_ == State::waiting && call_) {
        // The copy keeps the call alive while it is cancelled, since answered() resets call_ from
        // inside.
        const auto call = call_;
        call->cancel(); // completes at once as a failure, which leads back to Check
    } else if (state_ == State::pausing) {
        check();
    }
}

void WaitLoop::stopTimers() {
    for (auto* timer : {&pauseTimer_, &spacingTimer_}) {
        if (*timer) {
            (*timer)->cancel();
            timer->reset();
        }
    }
}

void WaitLoop::check() {
    stopTimers();
    if (cancelled_) {
        state_ = State::ended;
        call_.reset();
        return;
    }
    state_ = State::waiting;
    const std::weak_ptr<WaitLoop> self = weak_from_this();
    spaced_ = false;
    spacingTimer_ = timers_.once(minimumSpacing, [self] {
        if (const auto loop = self.lock()) {
            loop->spacingPassed();
        }
    });
    call_ = client_.fleetWait(lastSeen_, [self](HubClient::Result<std::uint64_t> result) {
        if (const auto loop = self.lock()) {
            loop->answered(std::move(result));
        }
    });
}

void WaitLoop::answered(HubClient::Result<std::uint64_t> result) {
    call_.reset();
    if (state_ != State::waiting) {
        return;
    }
    if (result) {
        const std::uint64_t generation = *result;
        const bool moved = generation != lastSeen_;
        // The loop's first answer comes at once by design (it asks since 0): the wait
        // that follows is the real one, and goes out at once too.
        const bool first = lastSeen_ == 0 && moved;
        if (lastSeen_ != 0 && moved) {
            requestRead_();
        }
        lastSeen_ = generation;
        // With lastSeen_ at 5, an answer of 6 before the spacing has passed asks for a read here,
        // but the next poll waits for spacingPassed().
        if (!first && !spaced_ && !cancelled_) {
            state_ = State::pausing; // until spacingPassed
            return;
        }
        check();
        return;
    }
    if (const auto* error = std::get_if<HubError>(&result.error())) {
        if (error->kind() == HubError::Kind::refused && error->status() == 404) {
            state_ = State::ended;
            return;
        }
        if (error->kind() == HubError::Kind::unauthorized) {
            requestRead_();
            state_ = State::ended;
            return;
        }
    }
    if (cancelled_) {
        check();
        return;
    }
    stopTimers();
    // Pausing covers two cases, told apart by pauseTimer_: set after a failure, null while an
    // early answer waits for the spacing.
    state_ = State::pausing;
    const std::weak_ptr<WaitLoop> self = weak_from_this();
    pauseTimer_ = timers_.once(pause, [self] {
        if (const auto loop = self.lock()) {
            loop->check();
        }
    });
}

void WaitLoop::spacingPassed() {
    spaced_ = true;
    if (state_ == State::pausing && !pauseTimer_) {
        check(); // an answer came back early and waited for this
    }
}

} // namespace morrowlamp
