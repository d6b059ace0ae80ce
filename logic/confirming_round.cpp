/*
 * Sends several probes at once and reports one verdict: alive at the first answer that is not a
 * loss, lost when the last probe is lost too. A shared Round carries the count and the callbacks,
 * and an answer counts only while its round is still the one in round_.
 */
#include "logic/confirming_round.h"

#include "logic/hub_contact.h"

#include <utility>

namespace morrowlamp {

void ConfirmingRound::start(const HubClient& hub, int probes, std::function<void()> answered,
                            std::function<void(const HubError&)> lost) {
    drop();
    auto round = std::make_shared<Round>();
    round->left = probes;
    round->answered = std::move(answered);
    round->lost = std::move(lost);
    // Stored before any probe is sent, because an answer may arrive inside probe() and must find
    // its round current.
    round_ = round;
    // Weak, so that a call's callback does not keep alive the round that holds the call.
    const std::weak_ptr<Round> held = round;
    std::vector<std::shared_ptr<TransportCall>> calls;
    calls.reserve(static_cast<std::size_t>(probes));
    for (int i = 0; i < probes && round_ == round; ++i) {
        calls.push_back(hub.probe([this, held](const HubClient::Result<std::uint64_t>& result) {
            const auto heard = held.lock();
            if (!heard || heard != round_ || heard->left == 0) {
                return; // dropped, or decided already
            }
            const auto* error = result ? nullptr : std::get_if<HubError>(&result.error());
            if (error == nullptr || !HubContact::countsAsLost(*error)) {
                heard->left = 0;
                const auto tell = heard->answered;
                // Dropped before telling, so that the callback may start a new round without it
                // being cancelled here.
                drop();
                tell();
                return;
            }
            // With 3 probes, two losses bring the count to 1 and stay silent; the third brings it
            // to 0 and its error is passed on.
            if (--heard->left > 0) {
                return;
            }
            const auto tell = heard->lost;
            round_.reset(); // all heard: nothing left to cancel
            tell(*error);
        }));
    }
    if (round_ == round) {
        round->calls = std::move(calls);
    } else { // decided before every probe was sent: those sent are not needed
        for (const auto& call : calls) {
            if (call) {
                call->cancel();
            }
        }
    }
}

void ConfirmingRound::drop() {
    // round_ is emptied first, so an answer that arrives during a cancel is ignored.
    if (const auto round = std::exchange(round_, nullptr)) {
        round->left = 0;
        for (const auto& call : std::exchange(round->calls, {})) {
            if (call) {
                call->cancel();
            }
        }
    }
}

} // namespace morrowlamp
