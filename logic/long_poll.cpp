/*
 * Asks the hub again and again for its generation, each call carrying the last one seen, and turns
 * a change into a read request. `check` sends a call, `answered` decides what follows, and both
 * timers can lead back to `check`. The callbacks hold the loop by weak_ptr, so it must be owned by
 * a shared_ptr, and they do nothing once it is gone.
 */
#include "logic/long_poll.h"

#include "logic/hub_contact.h"
#include "logic/logging.h"

namespace morrowlamp {

LongPoll::LongPoll(HubClient client, Timers& timers, std::function<void()> requestRead)
    : client_(std::move(client)), timers_(timers), requestRead_(std::move(requestRead)) {}

void LongPoll::watchContact(std::function<void()> heard,
                            std::function<void(const HubError&)> lost) {
    heard_ = std::move(heard);
    lost_ = std::move(lost);
}

void LongPoll::start(std::uint64_t since) {
    lastSeen_ = since;
    check();
}

// The flag alone ends nothing: `check` turns it into `ended`. The call is copied to a local
// because completing it makes `answered` reset `call_` while the cancel is still running.
void LongPoll::cancel() {
    cancelled_ = true;
    if (state_ == State::waiting && call_) {
        const auto call = call_;
        call->cancel(); // completes at once as a failure, which leads back to Check
    } else if (state_ == State::pausing || state_ == State::parked) {
        check();
    }
}

void LongPoll::stopTimers() {
    for (auto* timer : {&pauseTimer_, &spacingTimer_}) {
        if (*timer) {
            (*timer)->cancel();
            timer->reset();
        }
    }
}

void LongPoll::check() {
    stopTimers();
    if (cancelled_) {
        state_ = State::ended;
        call_.reset();
        return;
    }
    state_ = State::waiting;
    const std::weak_ptr<LongPoll> self = weak_from_this();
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

void LongPoll::answered(HubClient::Result<std::uint64_t> result) {
    call_.reset();
    if (state_ != State::waiting) {
        return;
    }
    if (result) {
        if (heard_) {
            heard_();
        }
        const std::uint64_t generation = *result;
        // Any difference counts, a smaller generation too. From 0, an answer of 41 asks for no
        // read and the next wait goes out at once; a 42 after that asks for one, and if it came
        // 0.2 s after sending, the next wait is held for the other 0.8 s.
        const bool moved = generation != lastSeen_;
        // The loop's first answer comes at once by design (it asks since 0): the wait
        // that follows is the real one, and goes out at once too.
        const bool first = lastSeen_ == 0 && moved;
        qCDebug(watchLog).noquote() << "long poll of" << QString::fromStdString(client_.base())
                                    << ": generation" << generation << (moved ? "moved" : "same");
        if (lastSeen_ != 0 && moved) {
            requestRead_();
        }
        lastSeen_ = generation;
        // A callback above may have cancelled: with `call_` already reset, that only set the flag,
        // and `check` then ends the loop.
        if (!first && !spaced_ && !cancelled_) {
            state_ = State::pausing; // until spacingPassed
            return;
        }
        check();
        return;
    }
    qCDebug(watchLog).noquote() << "long poll of" << QString::fromStdString(client_.base())
                                << "failed";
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
    const auto* error = std::get_if<HubError>(&result.error());
    if (lost_ && error != nullptr && HubContact::countsAsLost(*error)) {
        stopTimers();
        state_ = State::parked; // until the watch starts another loop
        // Called last, with the state already `parked`, so that a cancel from inside ends the
        // loop.
        lost_(*error);
        return;
    }
    if (heard_) {
        heard_(); // an answer, if a useless one: the hub is there
    }
    stopTimers();
    state_ = State::pausing;
    const std::weak_ptr<LongPoll> self = weak_from_this();
    pauseTimer_ = timers_.once(pause, [self] {
        if (const auto loop = self.lock()) {
            loop->check();
        }
    });
}

void LongPoll::spacingPassed() {
    spaced_ = true;
    // The pause after a failure has its own `pauseTimer_` and is not cut short here.
    if (state_ == State::pausing && !pauseTimer_) {
        check(); // an answer came back early and waited for this
    }
}

} // namespace morrowlamp
