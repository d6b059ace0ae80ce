#include "logic/pairing.h"

#include <QPointer>
#include <utility>

namespace morrowlamp {

// The address is moved into its member before the pin is loaded from that member, which relies on
// hub_ being declared ahead of pin_ in the class.
Pairing::Pairing(SettingsStore& settings, Keychain& keychain, PinStore& pins,
                 std::optional<std::string> hub, QObject* parent)
    : QObject(parent), settings_(settings), hubs_(settings), keychain_(keychain), pins_(pins),
      hub_(std::move(hub)), pin_(hub_ ? pins.load(*hub_) : std::nullopt) {}

bool Pairing::isPaired() const {
    // Before the store has answered, storeSaid_ is empty and compares unequal to none, so a hub
    // with an address counts as paired from the start.
    return hub() && storeSaid_ != Keychain::Found::none;
}

std::optional<HubClient> Pairing::client(std::shared_ptr<Transport> transport) const {
    const auto address = hub();
    if (!address || !token_) {
        return std::nullopt;
    }
    return HubClient(*address, token_, std::move(transport), trustedFor(*address));
}

std::string Pairing::trustedFor(const std::string& hub) const {
    // The pin is tied to its own address: asking for another hub gives an empty string, not this
    // hub's certificate.
    return pin_ && pin_->hub == hub ? pin_->der : std::string();
}

std::optional<KeyringTrouble> Pairing::keyringTrouble() const {
    // A token in memory outweighs the store's last word: a store that locks later is no trouble
    // while requests can still be made.
    if (token_) {
        return std::nullopt;
    }
    if (storeSaid_ == Keychain::Found::locked) {
        return KeyringTrouble::locked;
    }
    if (storeSaid_ == Keychain::Found::unavailable) {
        return KeyringTrouble::absent;
    }
    return std::nullopt;
}

void Pairing::lookUp(bool unlock, Looked looked) {
    const auto address = hub();
    if (unlock ? unlocking_ : lookingUp_) {
        // A look-up is under way and its answer serves this request too: a quiet one
        // waits for any, an unlocking one only for another that unlocks, so that a
        // second unlock prompt never queues behind the first.
        return;
    }
    lookingUp_ = true;
    unlocking_ = unlocking_ || unlock;
    const QPointer<Pairing> self(this);
    // Without a hub, an account no hub has: the answer is only how the store stands.
    keychain_.lookup(address.value_or(std::string()), unlock,
                     [self, address, unlock, looked = std::move(looked)](Keychain::Lookup found) {
                         if (!self) {
                             return;
                         }
                         self->lookingUp_ = false;
                         if (unlock) {
                             self->unlocking_ = false;
                         }
                         if (self->hub() != address) {
                             return; // forgotten, or paired with another hub, meanwhile
                         }
                         if (!address && found.found == Keychain::Found::token) {
                             found = {Keychain::Found::none, std::nullopt};
                         }
                         if (found.found == Keychain::Found::token &&
                             (!found.token || !HubClient::usableToken(*found.token))) {
                             // Never sent: as good as none, and the hub is paired again.
                             found = {Keychain::Found::none, std::nullopt};
                         }
                         const auto said = found.found;
                         const bool newToken = self->storeAnswered(std::move(found));
                         if (looked) {
                             looked(said, newToken);
                         }
                     });
}

bool Pairing::storeAnswered(Keychain::Lookup found) {
    storeSaid_ = found.found;
    switch (found.found) {
    case Keychain::Found::token:
        // The same token again reports false, so the caller can tell a fresh token from a repeated
        // answer.
        if (token_ != found.token) {
            token_ = std::move(found.token);
            return true;
        }
        return false;
    case Keychain::Found::none:
        token_.reset();
        return false;
    case Keychain::Found::locked:
    case Keychain::Found::unavailable:
        // Not "not paired": the pairing stands, and a token already read stays in use.
        return false;
    }
    return false;
}

void Pairing::keep(const std::string& base, const std::string& token,
                   const std::string& certificate, Kept kept) {
    const QPointer<Pairing> self(this);
    keychain_.store(base, token,
                    [self, base, token, certificate, kept = std::move(kept)](bool stored) {
                        if (self) {
                            self->tokenStored(base, token, certificate, stored, kept);
                        }
                    });
}

void Pairing::tokenStored(const std::string& base, const std::string& token,
                          const std::string& certificate, bool stored, const Kept& kept) {
    // By now the store may already hold the new token under this address, so each failure first
    // puts the token entry back and then reports which part was not kept.
    const auto fail = [&](Unkept::Part part, std::string where) {
        restoreToken(base);
        if (kept) {
            kept(Unkept{part, std::move(where)});
        }
    };
    if (!stored) {
        fail(Unkept::Part::token, {});
        return;
    }
    const auto old = hub();
    // This hub's place once kept: another's place when it takes it, else its own, else
    // the end.
    const auto paired = hubs_.addresses();
    // The rank follows the first paired address. With A, B paired, replacing A gives first, while
    // replacing B or adding C gives further; with nothing paired, the new hub is first.
    const auto rank = paired.empty() || paired.front() == (old ? *old : base)
                          ? PinStore::Rank::first
                          : PinStore::Rank::further;
    if (!certificate.empty() && !pins_.save({base, certificate}, rank)) {
        fail(Unkept::Part::certificate, pins_.location(base));
        return;
    }
    // The address is written last of the three, so the settings do not name a new hub whose token
    // or certificate failed to be stored.
    if (!(old ? hubs_.replace(*old, base) : hubs_.add(base))) {
        if (!certificate.empty()) {
            // The one in use for that hub, as it was.
            pin_ && pin_->hub == base ? pins_.save(*pin_, rank) : pins_.remove(base);
        }
        fail(Unkept::Part::address, settings_.location());
        return;
    }
    // Pairing again with the same address must skip this, or it would erase the token and
    // certificate just stored.
    if (old && *old != base) {
        keychain_.erase(*old, {});
        pins_.remove(*old);
    }
    // An older pin for this hub is removed only after the address is written, so a failure before
    // this point leaves it in place.
    if (certificate.empty()) {
        pins_.remove(base);
        pin_.reset();
    } else {
        pin_ = CertificatePin{base, certificate};
    }
    hub_ = base;
    offered_.reset();
    token_ = token;
    storeSaid_ = Keychain::Found::token;
    // Called after the members are set, so a callback that reads this object sees the new pairing.
    if (kept) {
        kept(std::nullopt);
    }
}

void Pairing::restoreToken(const std::string& base) {
    if (token_ && hub() == base) {
        keychain_.store(base, *token_, {});
    } else {
        keychain_.erase(base, {});
    }
}

void Pairing::becameFirst() {
    if (pin_) {
        pins_.save(*pin_, PinStore::Rank::first);
    }
}

bool Pairing::forget() {
    if (hub_) {
        // The address first: once it is gone from the settings the hub is forgotten,
        // whatever happens next. A crash after it leaves a token no one reads, never a
        // hub without its token; a save that fails removes nothing.
        if (!hubs_.remove(*hub_)) {
            return false;
        }
        pins_.remove(*hub_);
        keychain_.erase(*hub_, {});
        hub_.reset();
    }
    pin_.reset();
    token_.reset();
    storeSaid_ = Keychain::Found::none;
    return true;
}

} // namespace morrowlamp
