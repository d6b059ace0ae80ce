#pragma once

#include "core/hub/transport.h"
#include "core/model/change_list.h"
#include "core/text/l10n.h"
#include "logic/pairing.h"
#include "logic/watched_hub.h"
#include "services/background.h"
#include "services/clock.h"
#include "services/keychain.h"
#include "services/pin_store.h"
#include "services/settings_store.h"
#include "services/timers.h"

#include <QObject>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {

// The hubs the program watches, in pairing order, each a WatchedHub: loaded from the
// settings, followed when another copy of the program pairs or forgets one, and told
// apart by name where names clash. With none paired it holds one not paired yet, which
// the first pairing takes. Pairings with further hubs wait aside until the keyring and
// the settings kept them. What concerns every hub (a read, a wake, "Check now", one
// unlock prompt for all) goes to each from here.
class Hubs : public QObject {
    Q_OBJECT

public:
    // What every hub is made with; its address is set for each.
    using Needs = WatchedHub::Needs;

    explicit Hubs(Needs each, QObject* parent = nullptr);

    // Never empty: the paired hubs, or one not paired yet.
    const std::vector<std::unique_ptr<WatchedHub>>& all() const noexcept { return hubs_; }
    WatchedHub& first() noexcept { return *hubs_.front(); }
    const WatchedHub& first() const noexcept { return *hubs_.front(); }
    // The paired hub at `address`, if any.
    WatchedHub* at(const std::string& address) const;
    // How many hubs are paired.
    std::size_t pairedCount() const;
    // The paired hubs' addresses, in pairing order.
    std::vector<std::string> addresses() const;
    // Every hub's name as the views give it, in pairing order (see HubNames::distinct).
    std::vector<std::string> names() const;
    // One hub's; a pairing not kept yet goes by its own.
    std::string nameOf(const WatchedHub& hub) const;

    // At start: each hub's token is asked for. Only the first may prompt to unlock:
    // one prompt unlocks the keyring for all, and the others read once the keyring
    // says it changed. `answered` hears what the keyring first said for each.
    void loadTokens(const std::function<void(const std::string& hub, Keychain::Found)>& answered);
    // The keyring changed: each hub looks again.
    void keyringChanged();

    void read();
    void startWaiting();
    void networkBack();
    // "Check now" for every hub, or a wake (`wake`: what each missed, in one summary
    // from two on).
    void checkNow(bool wake = false);
    // One prompt unlocks the keyring for every hub: the first that needs it asks.
    void unlock();
    // A user asked for something that needs `hub`: a locked keyring may prompt now.
    void askUnlock(const std::string& hub);

    // Another copy of the program saved the settings: the hubs it forgot go (their
    // addresses are returned), and those it paired are watched here too, with the
    // token it stored.
    std::vector<std::string> followSettings();

    enum class Forgot { none, unsaved, gone };
    // Removes the hub's pairing: `unsaved`, with nothing removed, when the settings
    // could not be saved. The last one stays as the hub to pair.
    Forgot forget(const std::string& hub);

    // Keeps a pairing the hub granted: the same hub again keeps its place, the first
    // pairing takes the hub not paired yet, any other is a further hub, watched once
    // its pairing holds. `kept` hears how it went.
    void keep(const std::string& base, const std::string& token, const std::string& certificate,
              Pairing::Kept kept);

private:
    std::unique_ptr<WatchedHub> make(std::optional<std::string> hub);
    // Asks the keyring for the token of a hub another copy paired; asks again a few
    // times, a second, two and four later, while the keyring has none.
    void lookAgain(const std::string& hub, int tries);
    void joined(WatchedHub* joining, const std::string& base,
                const std::optional<Pairing::Unkept>& unkept);

    Needs each_;
    std::vector<std::unique_ptr<WatchedHub>> hubs_;
    std::vector<std::unique_ptr<WatchedHub>> joining_;
    // The next look-up of a token another copy stored, by hub.
    std::map<std::string, std::shared_ptr<TimerHandle>> lookingAgain_;
};

} // namespace morrowlamp
