#pragma once

#include "core/hub/hub_client.h"
#include "core/model/change.h"
#include "core/text/l10n.h"
#include "logic/change_hold.h"
#include "logic/flapping.h"
#include "logic/fleet_watch.h"
#include "logic/mute_list.h"
#include "logic/notification_budget.h"
#include "logic/pairing.h"
#include "logic/recent_changes.h"
#include "services/background.h"
#include "services/clock.h"
#include "services/keychain.h"
#include "services/pin_store.h"
#include "services/settings_store.h"
#include "services/timers.h"

#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {

// One hub as the application watches it: its pairing (the address, the token and what
// the keyring said, the trusted certificate) and the watch over its fleet (the reads,
// the long poll, the last snapshot and the trouble of the last read). What the keyring
// says of the token starts and stops the watch; a pairing kept or forgotten starts it
// afresh. Everything of one hub is here: the application holds one for each paired hub,
// and none shares anything with another but the services.
class WatchedHub : public QObject {
    Q_OBJECT

public:
    struct Needs {
        SettingsStore& settings;
        Keychain& keychain;
        PinStore& pins;
        Timers& timers;
        Background& background;
        const Clock& clock;
        std::shared_ptr<Transport> transport;
        const L10n& text;
        // The paired address; none for a pairing yet to come.
        std::optional<std::string> hub;
        // Each change between two snapshots (`afterAbsence`: found by the first read
        // after a wake or an absence), and every new state to draw.
        std::function<void(WatchedHub&, const ChangeList&, bool afterAbsence)> changed;
        // Changes its notifications folded may be told of now, in one summary.
        std::function<void(WatchedHub&, std::size_t changes)> folded;
        // Changes held that lasted, to be told now.
        std::function<void(WatchedHub&, std::vector<Change>)> lasted;
        std::function<void()> redraw;
    };

    explicit WatchedHub(Needs needs, QObject* parent = nullptr);

    // Asks the keyring for the stored address's token (with `unlock`, it may prompt): a
    // new token reads at once and starts the long poll; none stops it. `answered` then
    // hears what the keyring said, before the redraw. Nothing is asked without an
    // address, or while a look-up of the same kind is under way.
    void loadToken(bool unlock, std::function<void(Keychain::Found)> answered = {});
    // A user asked for something that needs the hub: a locked keyring may prompt now.
    void askUnlock();

    void read() { watch_.read(); }
    // "Check now", or a wake: a new attempt at once (see FleetWatch::checkNow).
    void checkNow(bool wake = false) { watch_.checkNow(wake); }
    void startWaiting() { watch_.startWaiting(); }
    void networkBack() { watch_.networkBack(); }

    // Keeps a pairing the hub granted (see Pairing::keep); once it holds, what was read
    // of the hub before goes, and the new one is read and waited on before `kept` hears.
    void keep(const std::string& base, const std::string& token, const std::string& certificate,
              Pairing::Kept kept);
    // Removes the pairing, and what was read with it; false, with nothing removed, when
    // the settings could not be saved.
    bool forget();

    // The hub's name as the user knows it: the one its snapshot gives; before a first
    // read, the one the last snapshot read gave (kept in the settings); else its host.
    std::string name() const;

    // The client of the pairing, built afresh; none when not paired or no token is read.
    std::optional<HubClient> client() const { return pairing_.client(transport_); }
    bool isPaired() const { return pairing_.isPaired(); }
    Pairing& pairing() noexcept { return pairing_; }
    const Pairing& pairing() const noexcept { return pairing_; }
    const FleetWatch& watch() const noexcept { return watch_; }
    // How often it may notify.
    NotificationBudget& budget() noexcept { return budget_; }
    // Its servers that keep changing, and its changes held until they last.
    Flapping& flapping() noexcept { return flapping_; }
    const Flapping& flapping() const noexcept { return flapping_; }
    ChangeHold& held() noexcept { return held_; }
    // Its servers the user muted.
    MuteList& mutes() noexcept { return mutes_; }
    const MuteList& mutes() const noexcept { return mutes_; }
    // Its last changes, as the menu lists them.
    RecentChanges& recent() noexcept { return recent_; }
    const RecentChanges& recent() const noexcept { return recent_; }

private:
    void tokenLoaded(Keychain::Found said, bool newToken,
                     const std::function<void(Keychain::Found)>& answered);

    // The name of the snapshot just read is kept for the next start.
    void keepName();

    SettingsStore& settings_;
    std::shared_ptr<Transport> transport_;
    std::function<void()> redraw_;
    Pairing pairing_;
    FleetWatch watch_;
    NotificationBudget budget_;
    Flapping flapping_;
    ChangeHold held_;
    MuteList mutes_;
    RecentChanges recent_;
};

} // namespace morrowlamp
