#pragma once

#include "core/hub/certificate_pin.h"
#include "core/hub/hub_client.h"
#include "logic/keyring_trouble.h"
#include "logic/paired_hubs.h"
#include "services/keychain.h"
#include "services/pin_store.h"
#include "services/settings_store.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morrowlamp {

// One hub's pairing as the program holds it: the hub's address (one of the paired hubs
// the settings keep, or none before a pairing), the token the secret store gave for it
// and what the store said last, the certificate the user trusted for it (kept by the pin
// store), and an address offered by --hub that no pairing has taken yet. It owns the exchange with
// the secret store: the look-ups, the saving of a new pairing, the rollback when one cannot be
// kept, and forgetting. The store answers asynchronously and may stay locked for a while, so what
// it gave is kept rather than asked for at every use. Every call runs on the event
// loop's thread.
class Pairing : public QObject {
    Q_OBJECT

public:
    // What kept a pairing the hub granted from being stored.
    struct Unkept {
        enum class Part { token, certificate, address };
        Part part;
        std::string where; // the file that could not be written; empty for the token
    };
    // What the store said, and whether it gave a token other than the one in use.
    using Looked = std::function<void(Keychain::Found said, bool newToken)>;
    // Nothing when the pairing holds, else why not.
    using Kept = std::function<void(const std::optional<Unkept>&)>;

    // The pairing with `hub`, one of the addresses the settings keep; none: a pairing yet
    // to come.
    Pairing(SettingsStore& settings, Keychain& keychain, PinStore& pins,
            std::optional<std::string> hub = std::nullopt, QObject* parent = nullptr);

    // The paired address; none before a pairing and after forgetting.
    const std::optional<std::string>& hub() const noexcept { return hub_; }
    // Paired: an address stored, and a token for it, read or still locked in the store.
    bool isPaired() const;
    // The client of this pairing, built afresh from the address, the token and the
    // certificate; none when not paired or the token is not read yet.
    std::optional<HubClient> client(std::shared_ptr<Transport> transport) const;
    // The certificate the user trusted for `hub` (DER), or empty.
    std::string trustedFor(const std::string& hub) const;
    // The store keeping the token from the program, or from a pairing yet to come, when
    // it does.
    std::optional<KeyringTrouble> keyringTrouble() const;

    const std::optional<std::string>& token() const noexcept { return token_; }
    const std::optional<CertificatePin>& pin() const noexcept { return pin_; }
    const std::optional<std::string>& offered() const noexcept { return offered_; }

    // No address stored: nothing for the store to say.
    void noHub() { storeSaid_ = Keychain::Found::none; }
    // An address to fill in while not paired; stored only by a pairing that succeeds.
    void offer(std::string hub) { offered_ = std::move(hub); }

    // Asks the store for the stored address's token; with `unlock`, a locked store may
    // prompt. Without an address, it asks how the store stands (none: usable), so that a
    // locked or missing store shows before the user pairs. While a look-up is under way (for one
    // that unlocks: another that unlocks), its answer serves this request too: nothing is asked and
    // `looked` is dropped. An answer that comes after the address changed is dropped as well.
    void lookUp(bool unlock, Looked looked);

    // Stores a pairing the hub granted: the token, the certificate trusted for it (empty:
    // none, the system's authorities vouch), then the address, added to the paired hubs.
    // It counts only when all three are stored; until then the pairing in use, if any,
    // stays whole, in the store and here, and what a failed save took is put back. When
    // `base` is another hub than this pairing's, it takes that one's place, and the old
    // hub's token goes only once the new pairing holds.
    void keep(const std::string& base, const std::string& token, const std::string& certificate,
              Kept kept);

    // Removes the address, the trusted certificate and the token, in that order, and
    // nothing of the other hubs. False, with nothing removed, when the settings could not
    // be saved.
    bool forget();
    // This hub is now the first paired: its certificate goes where a version of the
    // program that knows one hub looks for it.
    void becameFirst();

private:
    // What the store said of the stored address's token; true when it gave a token
    // other than the one in use.
    bool storeAnswered(Keychain::Lookup found);
    void tokenStored(const std::string& base, const std::string& token,
                     const std::string& certificate, bool stored, const Kept& kept);
    // Puts back what a failed pairing with `base` took from the store: the token in use
    // when it was for the same hub, else nothing under that address.
    void restoreToken(const std::string& base);

    SettingsStore& settings_;
    PairedHubs hubs_;
    Keychain& keychain_;
    PinStore& pins_;
    std::optional<std::string> hub_;
    std::optional<std::string> token_;
    // Nothing before the store answered. Found::none (also after forgetting) is the one
    // answer that means "not paired".
    std::optional<Keychain::Found> storeSaid_;
    // As the pin store held it for the hub at start, and as pairing and forgetting
    // changed it since: read once, not at every request.
    std::optional<CertificatePin> pin_;
    std::optional<std::string> offered_;
    // A look-up is under way: another of the same kind waits for its answer.
    bool lookingUp_ = false;
    // A look-up that may prompt to unlock is under way: one unlock prompt at a time.
    bool unlocking_ = false;
};

} // namespace morrowlamp
