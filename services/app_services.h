#pragma once

#include "core/hub/transport.h"
#include "core/updates/updates.h"
#include "services/background.h"
#include "services/browsers.h"
#include "services/clock.h"
#include "services/dialogs.h"
#include "services/keychain.h"
#include "services/login_item.h"
#include "services/notifier.h"
#include "services/pin_store.h"
#include "services/settings_store.h"
#include "services/status_view.h"
#include "services/timers.h"
#include "services/wake_source.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morrowlamp {

// Everything the application reaches outside itself. The program gives it the
// desktop's real services; tests give it fakes.
struct AppServices {
    SettingsStore& settings;
    Keychain& keychain;
    PinStore& pins;
    Notifier& notifier;
    LoginItem& loginItem;
    Browsers& browsers;
    StatusView& status;
    Dialogs& dialogs;
    WakeSource& wake;
    Timers& timers;
    const Clock& clock;
    Background& background;
    std::shared_ptr<Transport> transport;
    Updates::Site site = Updates::Site::fromBuild();
    std::string version;      // the running version, "dev" for a build without one
    std::string computerName; // for the pairing name
    std::vector<std::string> preferredLanguages; // most preferred first, such as "pl-PL"
    // A time of day in the user's locale, with seconds.
    std::function<std::string(Clock::TimePoint)> formatTime;
    // A moment in the user's locale, to the minute, with its date when it is not today.
    std::function<std::string(Clock::TimePoint)> formatMinute;
    // Whether the application identifier is known to the running program; nothing is
    // posted to the notification service without it.
    bool applicationIdentified = true;
};

} // namespace morrowlamp
