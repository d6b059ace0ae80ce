/*
 * Keeps a wait request open at the hub and asks for a fleet read when the hub's generation
 * changes. Each answer leads back to check(), which waits again with the generation last seen;
 * most failures pause on a timer first, while a 404 or an unauthorized answer ends the loop. The
 * callbacks hold weak pointers, so the loop must be owned by a shared_ptr, and an answer after its
 * destruction does nothing.
 */
#include "app/wait_loop.h"

namespace morrowlamp {

WaitLoop::WaitLoop(HubClient client, Timers& timers, std::function<void()> requestRead)
    : client_(std::move(client)), timers_(timers), requestRead_(std::move(requestRead)) {}

void WaitLoop::start() {
    lastSeen_ = 0;
    check();
}

void WaitLoop::cancel() {
    cancelled_ = true;
    if (state_ == State::waiting && call_) {
        // answered() resets call_ while cancel() is still running; this copy keeps the call alive
        // until it returns.
        const auto call = call_;
        call->cancel(); // completes at once as a failure, which leads back to Check
    } else if (state_ == State::pausing) {
        if (pauseTimer_) {
            pauseTimer_->cancel();
        }
        check();
    }
}

void WaitLoop::check() {
    pauseTimer_.reset();
    if (cancelled_) {
        state_ = State::ended;
        call_.reset();
        return;
    }
    state_ = State::waiting;
    const std::weak_ptr<WaitLoop> self = weak_from_this();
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
        // The first answer after start() only sets the baseline: generations 7, 7, 9 ask for one
        // read, at 9.
        if (lastSeen_ != 0 && generation != lastSeen_) {
            requestRead_();
        }
        lastSeen_ = generation;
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
    // A cancelled call fails into here, and check() ends the loop at once instead of pausing.
    if (cancelled_) {
        check();
        return;
    }
    state_ = State::pausing;
    const std::weak_ptr<WaitLoop> self = weak_from_this();
    pauseTimer_ = timers_.once(pause, [self] {
        if (const auto loop = self.lock()) {
            loop->check();
        }
    });
}

} // namespace morrowlamp
