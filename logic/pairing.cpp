#include "logic/pairing.h"

#include "core/hub/uri_reference.h"
#include "logic/setting_keys.h"

namespace morrowlamp {

std::optional<std::string> Pairing::hub() const {
    auto hub = settings_.string(SettingKeys::hub);
    if (!hub || !UriReference::parse(*hub)) {
        return std::nullopt;
    }
    return hub;
}

bool Pairing::paired() const {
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
    return pin_ && pin_->hub == hub ? pin_->der : std::string();
}

std::optional<KeyringTrouble> Pairing::keyringTrouble() const {
    if (token_ || !hub()) {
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

bool Pairing::storeAnswered(Keychain::Lookup found) {
    storeSaid_ = found.found;
    switch (found.found) {
    case Keychain::Found::token:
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

bool Pairing::keepHub(const std::string& base) {
    return settings_.setString(SettingKeys::hub, base);
}

void Pairing::made(std::string token, const std::string& base, const std::string& certificate) {
    if (certificate.empty()) {
        pin_.reset();
    } else {
        pin_ = CertificatePin{base, certificate};
    }
    offered_.reset();
    token_ = std::move(token);
    storeSaid_ = Keychain::Found::token;
}

void Pairing::forgotten() {
    settings_.remove(SettingKeys::hub);
    pin_.reset();
    token_.reset();
    storeSaid_ = Keychain::Found::none;
}

} // namespace morrowlamp
