/*
 * Decides when the pairing window opens and with which address, and sees a granted pairing through
 * until it is kept or refused. `launch` and `activate` start from what is paired and what was
 * offered; when a window is needed they reach `open`, which builds a PairingCall whose store
 * callback comes back to `keep`, and from there to `kept`, which answers the window. The pairings
 * live in the hubs, which are asked afresh at each decision. Callbacks hold a QPointer, so an
 * answer that comes after this object is gone is dropped.
 */
#include "logic/pairing_flow.h"

#include "core/model/unicode_text.h"
#include "logic/notification_target.h"

#include <QPointer>
#include <utility>
#include <vector>

namespace morrowlamp {

// `Needs` is a bundle of references: copying it copies none of the objects, and they must outlive
// this one.
PairingFlow::PairingFlow(Needs needs, QObject* parent) : QObject(parent), needs_(needs) {}

void PairingFlow::launch(const std::optional<std::string>& offered,
                         const std::string& activationToken) {
    auto& hubs = needs_.hubs;
    if (hubs.pairedCount() == 0) {
        auto& first = hubs.first();
        // Said before the keyring is asked below, so that it cannot overwrite the keyring's own
        // answer.
        first.pairing().noHub();
        // The offer has to be in place before `show`, which reads it back from the first hub's
        // pairing to fill in the address.
        if (offered) {
            takeOffer(*offered, activationToken);
        }
        show(activationToken);
        first.loadToken(false); // how the keyring stands, for the pairing to come
        return;
    }
    // Only for an address the hubs do not know. A known hub without its token gets its window from
    // the callback below.
    if (offered && hubs.at(*offered) == nullptr) {
        open(*offered, activationToken);
    }
    // Each reads and starts waiting once its token is there.
    const QPointer<PairingFlow> self(this);
    hubs.loadTokens([self](const std::string& hub, Keychain::Found said) {
        // Only `none` means the hub must be paired again. A locked or unavailable keyring may
        // still hold the token, so the window stays closed for it.
        if (self && said == Keychain::Found::none) {
            self->open(hub);
        }
    });
}

void PairingFlow::activate(const std::optional<std::string>& hub,
                           const std::string& activationToken) {
    // With no hub paired, `takeOffer` only records the address and opens nothing. The count sends
    // that case on to `due`, which is then true, and `show` opens the window with the recorded
    // address.
    if (hub && takeOffer(*hub, activationToken) && needs_.hubs.pairedCount() > 0) {
        return; // the window, for that hub
    }
    // A launch brings up what needs the user: a pairing to make again, else what the
    // menu shows.
    if (due()) {
        show(activationToken);
    } else {
        needs_.presenter.present(activationToken);
    }
}

bool PairingFlow::takeOffer(const std::string& hub, const std::string& activationToken) {
    auto& hubs = needs_.hubs;
    if (hubs.pairedCount() == 0) {
        hubs.first().pairing().offer(hub); // stored once a pairing with it succeeds
        return true;
    }
    // Being known is not enough: a hub whose token is gone is still listed, and goes on to the
    // window.
    if (const auto* known = hubs.at(hub); known && known->isPaired()) {
        return false; // watched already
    }
    open(hub, activationToken);
    return true;
}

void PairingFlow::show(const std::string& activationToken) {
    const auto& hubs = needs_.hubs;
    // An offer counts only while nothing is paired; after that the window is for a hub to pair
    // again, or empty for a further one.
    if (const auto& offered = hubs.first().pairing().offered();
        offered && hubs.pairedCount() == 0) {
        open(*offered, activationToken);
        return;
    }
    if (const auto again = toPairAgain()) {
        open(*again, activationToken);
        return;
    }
    open({}, activationToken);
}

std::optional<std::string> PairingFlow::toPairAgain() const {
    for (const auto& hub : needs_.hubs.all()) {
        // Without an address there is no earlier pairing to renew. With one, either sign is
        // enough: the watch asks for a pairing, or the hub no longer counts as paired. The first
        // in the hubs' order wins, so a second one comes up only once the first is settled.
        if (hub->pairing().hub() && (hub->watch().needsPair() || !hub->isPaired())) {
            return hub->pairing().hub();
        }
    }
    return std::nullopt;
}

bool PairingFlow::due() const {
    return needs_.hubs.pairedCount() == 0 || toPairAgain().has_value();
}

void PairingFlow::open(const std::string& address, const std::string& activationToken) {
    const auto& services = needs_.services;
    const QPointer<PairingFlow> self(this);
    // Pairing a paired hub again trusts what was trusted for it.
    std::vector<CertificatePin> trusted;
    // The pins are copied as they stand now: one trusted after the window opened is not known to
    // this call. A hub without a pin adds nothing, and the call then finds no certificate for it.
    for (const auto& hub : needs_.hubs.all()) {
        if (const auto& pin = hub->pairing().pin()) {
            trusted.push_back(*pin);
        }
    }
    PairingCall call(needs_.text, services.transport,
                     "Morrowlamp · " + (services.computerName.empty() ? std::string("Linux")
                                                                      : services.computerName),
                     std::move(trusted),
                     [self](const std::string& base, const HubClient::Paired& answer,
                            const std::string& trustedCertificate,
                            const PairRequest::Stored& stored) {
                         if (self) {
                             self->keep(base, answer, trustedCertificate, stored);
                         }
                     });
    services.dialogs.pair({address, needs_.presenter.tokenFor(activationToken), std::move(call)});
}

void PairingFlow::keep(const std::string& base, const HubClient::Paired& answer,
                       const std::string& trustedCertificate, PairRequest::Stored stored) {
    const QPointer<PairingFlow> self(this);
    // The token is stored asynchronously, so the callback takes copies of `base` and `answer`: the
    // references given here may be gone by the time it runs.
    needs_.hubs.keep(base, answer.token, trustedCertificate,
                     [self, base, answer,
                      stored = std::move(stored)](const std::optional<Pairing::Unkept>& unkept) {
                         if (self) {
                             self->kept(base, answer, unkept, stored);
                         }
                     });
}

// Ends a granted pairing either way. On a failure the window gets the reason and nothing is
// announced. On success the notification goes out first, then the window hears that nothing
// failed, and the presenter comes last. `stored` may be empty, as it is by default in `keep`,
// hence the tests before each call.
void PairingFlow::kept(const std::string& base, const HubClient::Paired& answer,
                       const std::optional<Pairing::Unkept>& unkept,
                       const PairRequest::Stored& stored) {
    const auto& text = needs_.text;
    if (unkept) {
        // The hub has used its code up by now: the window asks for a new one.
        const std::string why =
            unkept->part == Pairing::Unkept::Part::token
                ? text.t("The hub accepted the code, but the keyring did not keep the token. "
                         "Start or unlock your keyring (GNOME Keyring, KeePassXC or KWallet), "
                         "then pair with a new code from the hub.")
                : text.t("The hub accepted the code, but {path} could not be written. Pair "
                         "with a new code from the hub once it can be.",
                         {{"path", unkept->where}});
        needs_.services.dialogs.beep();
        if (stored) {
            stored(why);
        }
        return;
    }
    needs_.announcer.post(
        {"Morrowlamp",
         // What the hub claims beside what the user typed: a hub cannot pass for another.
         text.t("Paired with {hub} at {address} as {user}.",
                {{"hub", UnicodeText::shown(answer.hubName)},
                 {"address", base},
                 {"user", UnicodeText::shown(answer.user)}}),
         false, NotificationTarget{base, std::nullopt}.payload()});
    if (stored) {
        stored(std::nullopt);
    }
    needs_.presenter.paired();
}

} // namespace morrowlamp
