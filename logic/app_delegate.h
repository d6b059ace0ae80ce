#pragma once

#include "core/hub/hub_client.h"
#include "core/model/change.h"
#include "core/model/fleet.h"
#include "core/text/l10n.h"
#include "core/updates/latest.h"
#include "logic/fleet_watch.h"
#include "logic/long_poll.h"
#include "logic/notification_kind.h"
#include "logic/pairing.h"
#include "logic/status_menu.h"
#include "logic/update_checker.h"
#include "logic/watched_hub.h"
#include "services/app_services.h"
#include "services/dialogs.h"
#include "services/menu_entry.h"
#include "services/status_view.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {

// The application: it wires the pairing, the watch, the update checker, the status
// item and the notifications together, and answers the menu. Every operation runs on
// the event loop's thread. Timers, the wake signal and network answers reach it through
// callbacks that hold it weakly (a QPointer), so that none outlives it.
class AppDelegate : public QObject, public MenuCommands {
    Q_OBJECT

public:
    explicit AppDelegate(AppServices services, QObject* parent = nullptr);

    // Start-up, in order: the icon, the notification clicks, the wake signal, the
    // 30-second read timer, pairing or watching, the quiet update check, the update timer.
    void launch();
    // The program was started again, or first started, with `--hub` or without: when
    // not paired, the pairing window opens, with the given hub's address filled in;
    // a pairing is never replaced from here. Before launch, it waits for launch.
    void activate(const std::optional<std::string>& hub);

    // The watch.
    void read() { hub_.read(); }
    void startWaiting() { hub_.startWaiting(); }
    void checkNow() override;
    void unlock() override { askUnlock(); }
    void networkBack() { hub_.networkBack(); }

    // Notifications.
    void notify(const std::vector<Change>& changes);
    // Whether the user wants notifications of this kind.
    bool wants(const NotificationKind& kind) const;
    void toggleNotify(const std::string& key, bool checked) override;
    // A click on any notification: its server's page, the download, or the hub's own page.
    void notificationClicked(const std::map<std::string, std::string>& payload,
                             const std::string& activationToken = {});

    // The icon and the menu.
    void draw();
    static IconLook look(bool paired, bool needsPair, const std::optional<std::string>& trouble,
                         const Fleet* fleet);
    std::vector<MenuEntry> menu();
    void openServer(const std::string& server) override;
    void openHub() override;
    void forget() override;
    void about() override;
    void toggleLogin() override;
    void quit() override;
    const std::string& version() const noexcept { return services_.version; }

    // Pages and browsers.
    void open(const std::string& url, const std::string& activationToken = {});
    void chooseBrowser(const std::optional<std::string>& id) override;

    // Pairing.
    void showPair() override;
    // Keeps a pairing the hub granted; `stored` hears whether it holds, or why not.
    void keepPairing(const std::string& base, const HubClient::Paired& answer,
                     const std::string& trustedCertificate = {}, PairRequest::Stored stored = {});

    // Updates.
    void checkUpdates(bool quiet) { updates_.check(quiet); }
    void checkUpdatesNow() override { updates_.check(false); }
    void openUpdate() override { updates_.openUpdate(); }

    // The client of the stored pairing, built afresh each time from the stored address
    // and the token the store gave; none when not paired or the token is not read yet.
    std::optional<HubClient> client() const;
    // Paired: an address stored, and a token for it, read or still locked in the store.
    bool paired() const;
    // The store keeping the token from the program, when it does.
    std::optional<KeyringTrouble> keyringTrouble() const;

    // State, for the views and the tests.
    const L10n& text() const noexcept { return text_; }
    const std::shared_ptr<const Fleet>& fleet() const noexcept { return hub_.watch().fleet(); }
    const std::optional<Clock::TimePoint>& lastRead() const noexcept {
        return hub_.watch().lastRead();
    }
    const std::optional<std::string>& trouble() const noexcept { return hub_.watch().trouble(); }
    bool needsPair() const noexcept { return hub_.watch().needsPair(); }
    bool reading() const noexcept { return hub_.watch().reading(); }
    const std::shared_ptr<LongPoll>& waiter() const noexcept { return hub_.watch().waiter(); }
    const std::optional<Latest>& update() const noexcept { return updates_.update(); }
    const std::optional<Clock::TimePoint>& lastUpdateCheck() const noexcept {
        return updates_.lastCheck();
    }

    static constexpr std::chrono::seconds readInterval{30};

private:
    // The keyring's first answer at launch: no token means no pairing, and the pairing
    // window opens.
    void firstAnswer(Keychain::Found said);
    // Fills in the offered address when not paired; says so when it differs from the pairing.
    void takeOffer(const std::string& hub);
    // A user asked for something that needs the hub: a locked store may prompt now.
    void askUnlock() { hub_.askUnlock(); }
    void pairingKept(const std::string& base, const HubClient::Paired& answer,
                     const std::optional<Pairing::Unkept>& unkept,
                     const PairRequest::Stored& stored);
    // Says once, at start, that the settings could not be read.
    void tellUnreadSettings();
    // A server's page, or the hub's own for none, on `hub` or else the paired hub; needs
    // the address only.
    std::optional<std::string> pageOf(const std::optional<std::string>& server,
                                      const std::optional<std::string>& hub = std::nullopt) const;
    std::optional<std::string> storedHub() const;
    void post(const Notification& notification);
    std::string t(std::string_view key, const L10n::Values& values = {}) const {
        return text_.t(key, values);
    }

    AppServices services_;
    // The pairing window belongs to the dialogs, which keep the newest one; nothing
    // here needs more than to open it.
    const L10n text_;
    SettingsStore& settings_;
    StatusView* status_ = nullptr;
    std::shared_ptr<TimerHandle> timer_;
    bool launched_ = false;
    // A --hub given before launch, taken once the pairing's state is known.
    std::optional<std::string> offeredHub_;
    WatchedHub hub_;
    UpdateChecker updates_;
};

} // namespace morrowlamp
