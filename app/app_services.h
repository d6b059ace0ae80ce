#pragma once

#include "app/background.h"
#include "app/clock.h"
#include "app/dialogs.h"
#include "app/status_view.h"
#include "app/timers.h"
#include "app/wake_source.h"
#include "core/hub/transport.h"
#include "core/updates/updates.h"
#include "platform/browsers.h"
#include "platform/keychain.h"
#include "platform/login_item.h"
#include "platform/notifier.h"
#include "platform/pin_store.h"
#include "platform/settings_store.h"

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
    // Whether the application identifier is known to the running program; nothing is
    // posted to the notification service without it.
    bool applicationIdentified = true;
};

} // namespace morrowlamp
