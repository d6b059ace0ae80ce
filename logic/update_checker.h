#pragma once

#include "core/hub/transport.h"
#include "core/text/l10n.h"
#include "core/updates/latest.h"
#include "core/updates/updates.h"
#include "services/browsers.h"
#include "services/clock.h"
#include "services/dialogs.h"
#include "services/notifier.h"
#include "services/timers.h"

#include <QObject>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace morrowlamp {

// The daily look at the product site's manifest: quietly at start and every few hours
// (at most one look in `gate`), with a notification when a newer version is new to
// this run; and on request, answered with an alert either way.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    struct Needs {
        std::shared_ptr<Transport> transport;
        Updates::Site site;
        std::string version; // the running one
        const Clock& clock;
        Timers& timers;
        Dialogs& dialogs;
        Browsers& browsers;
        const L10n& text;
        // Posts a notification; the application decides whether it may.
        std::function<void(const Notification&)> post;
    };

    static constexpr std::chrono::seconds interval{21600};
    static constexpr std::chrono::seconds gate{82800};

    explicit UpdateChecker(Needs needs, QObject* parent = nullptr);

    // The quiet look now, and the timer for the next ones.
    void start();
    void check(bool quiet);
    // The download page of the newer version, when one is known, in the desktop's
    // browser; `activationToken`: the one the click that asked for it gave, if any.
    void openUpdate(const std::string& activationToken = {});
    // The alert of a look on request: up to date, or the newer version with a Download.
    void answer(const std::optional<Latest>& latest, const std::string& current);

    const std::optional<Latest>& update() const noexcept { return update_; }
    const std::optional<Clock::TimePoint>& lastCheck() const noexcept { return lastCheck_; }

private:
    void tick();
    void checked(bool quiet, const std::string& current, Updates::Result result);
    std::string t(std::string_view key, const L10n::Values& values = {}) const;

    Needs needs_;
    std::optional<Latest> update_;
    std::optional<Clock::TimePoint> lastCheck_;
    std::shared_ptr<TimerHandle> timer_;
};

} // namespace morrowlamp
