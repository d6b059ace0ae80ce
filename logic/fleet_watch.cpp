#include "logic/fleet_watch.h"

#include "core/model/change_detection.h"
#include "core/model/decoder_kernel.h"
#include "logic/logging.h"

#include <QPointer>
#include <utility>

namespace morrowlamp {

namespace {

// About 10,000 servers: decoded in a few milliseconds.
constexpr std::size_t inlineDecodeLimit = std::size_t{1} << 20;

} // namespace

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
    const auto hub = hooks_.client();
    if (!hub) {
        hooks_.redraw();
        return;
    }
    if (reading_) {
        return; // dropped, not queued
    }
    reading_ = true;
    const QPointer<FleetWatch> self(this);
    const auto pairing = pairing_;
    hub->fleet(
        text_.lang(),
        [self, pairing](HubClient::Result<Fleet> result) {
            if (self) {
                self->readFinished(pairing, std::move(result));
            }
        },
        [self](std::string body, HubClient::Decoded decoded) {
            if (!self) {
                return;
            }
            // A large fleet takes a while to decode: not on this thread. A small one
            // decodes here at once, and keeps its memory in this thread's arena rather
            // than spreading it over the pool's.
            InlineBackground here;
            Background& where = body.size() > inlineDecodeLimit ? self->background_ : here;
            const bool away = &where != &here;
            where.run([bytes = std::move(body), decoded = std::move(decoded), away]() mutable {
                auto fleet = Fleet::decode(bytes);
                if (away) {
                    // The next large read is a second away at least, maybe on another
                    // thread: the parser's buffers, several times this answer, would
                    // only sit there.
                    Fleet::releaseDecodeBuffers();
                }
                return [decoded = std::move(decoded), fleet = std::move(fleet)]() mutable {
                    decoded(std::move(fleet));
                };
            });
        });
}

void FleetWatch::readFinished(std::uint64_t pairing, HubClient::Result<Fleet> result) {
    if (pairing != pairing_) {
        // The answer of a pairing that is gone (forgotten, or replaced by another hub's):
        // comparing it with the new hub's fleet would notify changes that never happened.
        return;
    }
    if (result) {
        qCDebug(watchLog) << "read" << result->agents.size() << "servers";
        auto next = std::make_shared<const Fleet>(std::move(result).value());
        const auto found = changes(fleet_.get(), *next);
        fleet_ = std::move(next);
        lastRead_ = clock_.now();
        trouble_.reset();
        needsPair_ = false;
        hooks_.changed(found);
    } else {
        const auto* error = std::get_if<HubError>(&result.error());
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
        qCDebug(watchLog) << "read failed:" << QString::fromStdString(*trouble_);
    }
    reading_ = false;
    hooks_.redraw();
    readOwed();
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
    readSpacer_ = timers_.once(readSpacing, [self] {
        if (self) {
            self->readSpacer_.reset();
            self->readOwed();
        }
    });
    read();
}

void FleetWatch::networkBack() {
    read();
    // A wait sent over the network that went may never be answered: a new one goes out
    // now. A loop the hub itself ended stays ended.
    if (waiter_ && waiter_->state() != LongPoll::State::ended) {
        startWaiting();
    }
}

void FleetWatch::startWaiting() {
    if (waiter_) {
        waiter_->cancel();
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
    waiter_->start();
}

void FleetWatch::stopWaiting() {
    if (waiter_) {
        waiter_->cancel();
        waiter_.reset();
    }
}

void FleetWatch::reset() {
    ++pairing_;
    reading_ = false; // a read of the old pairing no longer holds the next one back
    owed_ = false;
    if (readSpacer_) {
        readSpacer_->cancel();
        readSpacer_.reset();
    }
    fleet_.reset();
    trouble_.reset();
    lastRead_.reset();
    needsPair_ = false;
    stopWaiting();
}

} // namespace morrowlamp
