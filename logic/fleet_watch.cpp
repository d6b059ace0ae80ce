#include "logic/fleet_watch.h"

#include "core/model/change_detection.h"
#include "core/model/decoder_kernel.h"
#include "logic/decode_snapshot.h"
#include "logic/logging.h"

#include <QPointer>
#include <utility>

namespace morrowlamp {

FleetWatch::FleetWatch(Timers& timers, Background& background, const Clock& clock, const L10n& text,
                       Hooks hooks, QObject* parent)
    : QObject(parent), timers_(timers), background_(background), clock_(clock), text_(text),
      hooks_(std::move(hooks)) {
    // Made here, on this thread, before any read: the decoder built for this CPU.
    static const bool told = [] {
        qCDebug(watchLog).noquote()
            << "snapshot decoder:" << QString::fromStdString(DecoderKernel::activeDescription());
        return true;
    }();
    (void)told;
}

void FleetWatch::read() {
    // While the hub is away or busy, attempts keep to their spacing: the 30-second
    // timer's reads wait for the next one.
    if (const auto next = contact_.nextAttempt(); next && clock_.now() < *next) {
        return;
    }
    startRead();
}

QString FleetWatch::where() const {
    const auto hub = hooks_.client();
    return hub ? QString::fromStdString(hub->base()) : QString("(not paired)");
}

void FleetWatch::checkNow(bool wake) {
    absent_ = absent_ || wake;
    contact_.startOver();
    cancelAttempt();
    readAfresh();
    if (hooks_.client()) {
        startWaiting();
    }
}

void FleetWatch::readAfresh() {
    if (reading_) {
        // It may be stuck on a connection that will never answer: dropped, and its
        // answer with it, should it come.
        ++readSerial_;
        reading_ = false;
        if (const auto call = std::exchange(readCall_, nullptr)) {
            call->cancel();
        }
    }
    startRead();
}

void FleetWatch::startRead() {
    const auto hub = hooks_.client();
    if (!hub) {
        hooks_.redraw();
        return;
    }
    if (reading_) {
        return; // dropped, not queued
    }
    reading_ = true;
    readStarted_ = clock_.now();
    const QPointer<FleetWatch> self(this);
    const auto pairing = pairing_;
    const auto serial = ++readSerial_;
    readCall_ = hub->fleet(
        text_.lang(),
        [self, pairing, serial](HubClient::Result<Fleet> result) {
            if (self) {
                self->readFinished(pairing, serial, std::move(result));
            }
        },
        [self](std::string body, HubClient::Decoded decoded) {
            if (!self) {
                return;
            }
            decodeSnapshot(self->background_, std::move(body), self->fleet_,
                           [self, decoded = std::move(decoded)](Expected<Fleet, DecodeError> fleet,
                                                                DetectedChanges changes) {
                               if (self) {
                                   self->detected_ = std::move(changes);
                               }
                               decoded(std::move(fleet));
                           });
        });
}

void FleetWatch::readFinished(std::uint64_t pairing, std::uint64_t serial,
                              HubClient::Result<Fleet> result) {
    // What this answer's decoding found, if it was one: no later answer may take it.
    auto detected = std::exchange(detected_, std::nullopt);
    if (pairing != pairing_) {
        // The answer of a pairing that is gone (forgotten, or replaced by another hub's):
        // comparing it with the new hub's fleet would notify changes that never happened.
        return;
    }
    if (serial != readSerial_) {
        return; // dropped by "Check now" or a wake, and another read went since
    }
    readCall_.reset();
    const auto* error = result ? nullptr : std::get_if<HubError>(&result.error());
    if (error != nullptr && HubContact::countsAsLost(*error)) {
        reading_ = false;
        probeLost_ = false;
        lost(*error, readStarted_);
        readOwed();
        return;
    }
    // An answer, whatever it says: the hub is there, and waited on again if the long
    // poll had lost it.
    const bool wasAway = contact_.answered();
    probeLost_ = false;
    cancelAttempt();
    if (result) {
        lastReadTook_ = std::max(Clock::TimePoint::duration::zero(), clock_.now() - readStarted_);
        auto next = std::make_shared<const Fleet>(std::move(result).value());
        // Found as it was decoded, unless against another snapshot than the one held.
        auto places = detected && detected->from == fleet_ ? std::move(detected->found)
                                                           : changePlaces(fleet_.get(), *next);
        detected.reset();
        // The changes are places in both snapshots, held until they are told.
        const ChangeList found(std::move(places), fleet_, next);
        qCDebug(watchLog).noquote() << "read" << next->agents.size() << "servers of" << where()
                                    << ":" << found.size() << "changes";
        fleet_ = std::move(next);
        lastRead_ = clock_.now();
        trouble_.reset();
        needsPair_ = false;
        hooks_.changed(found, std::exchange(absent_, false) || wasAway);
    } else {
        if (error != nullptr && error->kind() == HubError::Kind::unauthorized) {
            needsPair_ = true;
            trouble_ = text_.t("The hub refused the app: pair it again");
        } else if (error != nullptr && error->kind() == HubError::Kind::untrusted) {
            // Nothing went out: the certificate was refused before any request.
            trouble_ =
                text_.t("The hub's certificate has changed: pair again to trust the new one");
        } else {
            trouble_ = text_.t("The hub does not answer");
        }
        qCDebug(watchLog).noquote()
            << "read of" << where() << "failed:" << QString::fromStdString(*trouble_);
    }
    reading_ = false;
    if (waiter_ && waiter_->state() == LongPoll::State::parked) {
        startWaiting();
    }
    hooks_.redraw();
    readOwed();
}

void FleetWatch::lost(const HubError& error, Clock::TimePoint started) {
    const auto now = clock_.now();
    if (error.busy()) {
        const auto asked = error.retryAfter();
        contact_.busy(now, asked ? std::optional(std::chrono::seconds(*asked)) : std::nullopt);
    } else {
        contact_.failed(now, started);
    }
    switch (contact_.standing()) {
    case HubContact::Standing::busy:
        trouble_ = text_.t("The hub is busy");
        absent_ = true;
        break;
    case HubContact::Standing::away:
        trouble_ = text_.t("The hub does not answer");
        absent_ = true;
        break;
    case HubContact::Standing::fine:
        break; // tried again at once before anything is said
    }
    qCDebug(watchLog).noquote() << "no answer from" << where() << "("
                                << QString::fromStdString(error.message())
                                << "), failures in a row:" << contact_.failures();
    attemptLater();
    hooks_.redraw();
}

void FleetWatch::probe() {
    const auto hub = hooks_.client();
    if (!hub || probeCall_) {
        return;
    }
    const QPointer<FleetWatch> self(this);
    const auto pairing = pairing_;
    const auto started = clock_.now();
    probeCall_ =
        hub->probe([self, pairing, started](const HubClient::Result<std::uint64_t>& result) {
            if (self) {
                self->probeFinished(pairing, started, result);
            }
        });
}

void FleetWatch::probeFinished(std::uint64_t pairing, Clock::TimePoint started,
                               const HubClient::Result<std::uint64_t>& result) {
    if (pairing != pairing_) {
        return;
    }
    probeCall_.reset();
    const auto* error = result ? nullptr : std::get_if<HubError>(&result.error());
    if (error != nullptr && HubContact::countsAsLost(*error)) {
        probeLost_ = true;
        lost(*error, started);
        return;
    }
    if (contact_.standing() != HubContact::Standing::fine) {
        heard();
    } else if (std::exchange(probeLost_, false) || contact_.failures() == 0) {
        // What a probe found missing, a probe found again. A read that failed is tried
        // again as a read all the same: the path answering is not the fleet read.
        contact_.answered();
        cancelAttempt();
    }
}

bool FleetWatch::confirmsFirst() const {
    return contact_.standing() == HubContact::Standing::fine && contact_.failures() == 1 &&
           waiter_ && waiter_->lastSeen() != 0;
}

void FleetWatch::confirm() {
    const auto hub = hooks_.client();
    if (!hub) {
        return;
    }
    const QPointer<FleetWatch> self(this);
    const auto started = clock_.now();
    confirming_.start(
        *hub, confirmingProbes,
        [self] {
            if (!self) {
                return;
            }
            qCDebug(watchLog).noquote() << "the path to" << self->where() << "answers";
            if (std::exchange(self->probeLost_, false)) {
                self->contact_.answered(); // nothing was shown
                self->cancelAttempt();
            } else {
                // A read or a wait failed: the read goes again now, over a connection
                // that answered, and its own answer says whether the hub can be read.
                self->startRead();
            }
        },
        [self, started](const HubError& error) {
            if (self) {
                self->lost(error, started);
            }
        });
}

void FleetWatch::heard() {
    if (contact_.standing() == HubContact::Standing::fine) {
        return;
    }
    // Back, it seems: the fleet is read at once, and its answer clears what was said. The
    // wait alone does not: a hub that answers waits but not reads stays unread.
    contact_.startOver();
    cancelAttempt();
    readAfresh(); // one under way may hang on a connection of before
}

void FleetWatch::cancelAttempt() {
    confirming_.drop();
    if (attempt_) {
        attempt_->cancel();
        attempt_.reset();
    }
}

void FleetWatch::attemptLater() {
    cancelAttempt();
    const auto next = contact_.nextAttempt();
    if (!next) {
        return;
    }
    const auto wait =
        std::max(std::chrono::milliseconds(0),
                 std::chrono::duration_cast<std::chrono::milliseconds>(*next - clock_.now()));
    const QPointer<FleetWatch> self(this);
    attempt_ = timers_.once(wait, [self] {
        if (self) {
            self->attempt_.reset();
            if (self->confirmsFirst()) {
                self->confirm();
            } else {
                self->startRead();
            }
        }
    });
}

void FleetWatch::tokenGone() {
    stopWaiting();
    needsPair_ = true;
    trouble_ = text_.t("The keyring no longer holds this hub's token: pair it again");
}

void FleetWatch::changeSeen() {
    owed_ = true;
    readOwed();
}

void FleetWatch::readOwed() {
    if (!owed_ || reading_ || readSpacer_) {
        return;
    }
    owed_ = false;
    const QPointer<FleetWatch> self(this);
    const auto spacing =
        std::max<Clock::TimePoint::duration>(readSpacing, lastReadTook_ * readShare);
    readSpacer_ =
        timers_.once(std::chrono::duration_cast<std::chrono::milliseconds>(spacing), [self] {
            if (self) {
                self->readSpacer_.reset();
                self->readOwed();
            }
        });
    read();
}

void FleetWatch::networkBack() {
    contact_.startOver();
    cancelAttempt();
    startRead();
    // A wait sent over the network that went may never be answered: a new one goes out
    // now. A loop the hub itself ended stays ended.
    if (waiter_ && waiter_->state() != LongPoll::State::ended) {
        startWaiting();
    }
}

void FleetWatch::startWaiting() {
    // A loop in place of one of the same pairing goes on from what that one saw: a
    // change in between, which a read under way may have missed, is then read.
    const std::uint64_t since = waiter_ ? waiter_->lastSeen() : 0;
    if (waiter_) {
        waiter_->cancel();
    }
    if (probes_) {
        probes_->cancel();
        probes_.reset();
    }
    auto hub = hooks_.client();
    if (!hub) {
        return;
    }
    const QPointer<FleetWatch> self(this);
    waiter_ = std::make_shared<LongPoll>(std::move(*hub), timers_, [self] {
        if (self) {
            self->changeSeen();
        }
    });
    // A failed wait counts as much as a failed read; after one, the reads' attempts
    // find out when the hub is back, and the wait starts again then.
    waiter_->watchContact(
        [self] {
            if (self) {
                self->heard();
            }
        },
        [self](const HubError& error) {
            if (self) {
                self->probeLost_ = false;
                self->lost(error, self->clock_.now());
            }
        });
    waiter_->start(since);
    probes_ = timers_.repeat(probeEvery, [self] {
        if (!self) {
            return;
        }
        const auto& waiter = self->waiter_;
        // Only while the hub seems fine and holds a wait: a hub at generation 0 would
        // hold the probe as well.
        if (self->contact_.standing() == HubContact::Standing::fine && !self->attempt_ &&
            !self->confirming_.running() && waiter && waiter->state() == LongPoll::State::waiting &&
            waiter->lastSeen() != 0) {
            self->probe();
        }
    });
}

void FleetWatch::stopWaiting() {
    if (probes_) {
        probes_->cancel();
        probes_.reset();
    }
    if (waiter_) {
        waiter_->cancel();
        waiter_.reset();
    }
}

void FleetWatch::reset() {
    ++pairing_;
    reading_ = false; // a read of the old pairing no longer holds the next one back
    readCall_.reset();
    probeCall_.reset();
    probeLost_ = false;
    owed_ = false;
    absent_ = false;
    contact_ = HubContact();
    cancelAttempt();
    if (readSpacer_) {
        readSpacer_->cancel();
        readSpacer_.reset();
    }
    fleet_.reset();
    detected_.reset();
    trouble_.reset();
    lastRead_.reset();
    lastReadTook_ = {};
    needsPair_ = false;
    stopWaiting();
}

} // namespace morrowlamp
