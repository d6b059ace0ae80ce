#pragma once

#include "app/app_services.h"
#include "app/menu_entry.h"
#include "app/status_view.h"
#include "app/wait_loop.h"
#include "core/hub/hub_client.h"
#include "core/model/change.h"
#include "core/model/fleet.h"
#include "core/model/wanted.h"
#include "core/text/l10n.h"
#include "core/updates/latest.h"

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {

// The application: it owns every piece of mutable state, and every operation runs on
// the event loop's thread. Timers, the wake signal and network answers reach it
// through callbacks that hold it weakly (a QPointer), so that none outlives it.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(AppServices services, QObject* parent = nullptr);

    // Start-up, in order: the icon, the notification clicks, the wake signal, the
    // 30-second read timer, pairing or watching, the quiet update check, the update timer.
    void launch();

    // The watch.
    void read();
    void startWaiting();
    void checkNow() { read(); }

    // Notifications.
    void notify(const std::vector<Change>& changes);
    Wanted wanted() const;
    void toggleNotify(const std::string& key, bool checked);
    void notificationClicked(const std::map<std::string, std::string>& payload);

    // The icon and the menu.
    void draw();
    static IconLook look(bool paired, bool needsPair, const std::optional<std::string>& trouble,
                         const Fleet* fleet);
    std::vector<MenuEntry> menu();
    void openServer(const std::string& server);
    void openHub();
    void forget();
    void about();
    void toggleLogin();
    const std::string& version() const noexcept { return services_.version; }

    // Pages and browsers.
    void open(const std::string& url);
    void chooseBrowser(const std::optional<std::string>& id);

    // Pairing.
    void showPair();
    void paired(const std::string& base, const HubClient::Paired& answer);

    // Updates.
    void checkUpdates(bool quiet);
    void checkUpdatesNow() { checkUpdates(false); }
    void openUpdate();
    void answerUpdate(const std::optional<Latest>& latest, const std::string& current);

    // The client of the stored pairing, built afresh each time; none when not paired.
    std::optional<HubClient> client() const;

    // State, for the views and the tests.
    const L10n& text() const noexcept { return text_; }
    const std::shared_ptr<const Fleet>& fleet() const noexcept { return fleet_; }
    const std::optional<Clock::TimePoint>& lastRead() const noexcept { return lastRead_; }
    const std::optional<std::string>& trouble() const noexcept { return trouble_; }
    bool needsPair() const noexcept { return needsPair_; }
    bool reading() const noexcept { return reading_; }
    const std::shared_ptr<WaitLoop>& waiter() const noexcept { return waiter_; }
    const std::optional<Latest>& update() const noexcept { return update_; }
    const std::optional<Clock::TimePoint>& lastUpdateCheck() const noexcept {
        return lastUpdateCheck_;
    }

    static constexpr std::chrono::seconds readInterval{30};
    static constexpr std::chrono::seconds updateInterval{21600};
    static constexpr std::chrono::seconds updateGate{82800};

private:
    void readFinished(HubClient::Result<Fleet> result);
    void updateTick();
    std::optional<std::string> storedHub() const;
    std::string t(std::string_view key, const L10n::Values& values = {}) const {
        return text_.t(key, values);
    }

    AppServices services_;
    // The application's state. The pairing window belongs to the dialogs, which keep the
    // newest one; nothing here needs more than to open it.
    const L10n text_;
    SettingsStore& defaults_;
    StatusView* status_ = nullptr;
    std::shared_ptr<TimerHandle> timer_;
    std::shared_ptr<const Fleet> fleet_;
    std::optional<Clock::TimePoint> lastRead_;
    std::optional<std::string> trouble_;
    bool needsPair_ = false;
    bool reading_ = false;
    std::shared_ptr<WaitLoop> waiter_;
    std::optional<Latest> update_;
    std::optional<Clock::TimePoint> lastUpdateCheck_;

    std::shared_ptr<TimerHandle> updateTimer_;
};

} // namespace morrowlamp
