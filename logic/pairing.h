#pragma once

#include "core/hub/certificate_pin.h"
#include "core/hub/hub_client.h"
#include "logic/status_menu.h"
#include "services/keychain.h"
#include "services/settings_store.h"

#include <memory>
#include <optional>
#include <string>

namespace morrowlamp {

// The pairing as the program holds it: the hub's address (kept in the settings), the
// token the secret store gave for it and what the store said last, the certificate the
// user trusted, and an address offered by --hub that no pairing has taken yet. The
// store answers asynchronously and may stay locked for a while, so what it gave is
// kept rather than asked for at every use. AppDelegate alone changes it, as the store
// and the user answer.
class Pairing {
public:
    Pairing(SettingsStore& settings, std::optional<CertificatePin> pin)
        : settings_(settings), pin_(std::move(pin)) {}

    // The stored address, when it is one.
    std::optional<std::string> hub() const;
    // Paired: an address stored, and a token for it, read or still locked in the store.
    bool paired() const;
    // The client of this pairing, built afresh from the address, the token and the
    // certificate; none when not paired or the token is not read yet.
    std::optional<HubClient> client(std::shared_ptr<Transport> transport) const;
    // The certificate the user trusted for `hub` (DER), or empty.
    std::string trustedFor(const std::string& hub) const;
    // The store keeping the token from the program, when it does.
    std::optional<KeyringTrouble> keyringTrouble() const;

    const std::optional<std::string>& token() const noexcept { return token_; }
    const std::optional<Keychain::Found>& storeSaid() const noexcept { return storeSaid_; }
    const std::optional<CertificatePin>& pin() const noexcept { return pin_; }
    const std::optional<std::string>& offered() const noexcept { return offered_; }

    // No address stored: nothing for the store to say.
    void noHub() { storeSaid_ = Keychain::Found::none; }
    // What the store said of the stored address's token; true when it gave a token other
    // than the one in use, which the watch then starts with.
    bool storeAnswered(Keychain::Lookup found);
    // An address to fill in while not paired; stored only by a pairing that succeeds.
    void offer(std::string hub) { offered_ = std::move(hub); }
    // Stores the address of a pairing; false when the settings could not be written.
    bool keepHub(const std::string& base);
    // A pairing stored whole: its token, and the certificate trusted for it (empty:
    // none, the system's authorities vouch).
    void made(std::string token, const std::string& base, const std::string& certificate);
    void forgotten();

private:
    SettingsStore& settings_;
    std::optional<std::string> token_;
    // Nothing before the store answered. Found::none (also after forgetting) is the one
    // answer that means "not paired".
    std::optional<Keychain::Found> storeSaid_;
    // As the pin store held it at start, and as pairing and forgetting changed it since:
    // read once, not at every request.
    std::optional<CertificatePin> pin_;
    std::optional<std::string> offered_;
};

} // namespace morrowlamp
