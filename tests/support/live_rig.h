#pragma once

#include "logic/app_delegate.h"
#include "logic/setting_keys.h"
#include "platform/freedesktop_notifier.h"
#include "platform/gio_browsers.h"
#include "platform/json_settings_store.h"
#include "platform/pin_file.h"
#include "platform/qt_timers.h"
#include "platform/qt_transport.h"
#include "platform/secret_service_keychain.h"
#include "platform/thread_pool_background.h"
#include "platform/xdg_autostart.h"
#include "tests/support/devhub_process.h"
#include "tests/support/fakes.h"
#include "tests/support/notification_server.h"
#include "ui/qt_dialogs.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <memory>

namespace morrowlamp::testing {

// The application's real services (settings file, Secret Service, notifications,
// HTTPS, timers, thread pool) around a development hub and a notification service of
// its own; the panel item (unless one is given) and the wake signal are stand-ins. Inside
// run-in-session.
struct LiveRig {
    // `hubOptions`: further options for the development hub, such as --self-signed.
    explicit LiveRig(const QStringList& hubOptions = {}) : hub(hubOptions) {}

    AppServices services();
    // Launches the application unpaired and pairs it as a person would: the hub's
    // address and printed code typed into the pairing window, then Pair. Says
    // whether the first read came and the wait loop holds its wait.
    bool pairThroughTheWindow(AppDelegate& app);
    // Types `base` and `code` into the open pairing window and presses Pair; gives the
    // window, or none when none is open or Pair cannot be pressed.
    PairDialog* typeAndPair(const std::string& base, const std::string& code);

    DevhubProcess hub;
    NotificationServer server{true};
    QTemporaryDir folder;
    JsonSettingsStore settings{folder.path() + "/settings.json", SettingKeys::all()};
    SecretServiceKeychain keychain;
    PinFile pins{folder.path() + "/hub-certificate.pem"};
    FreedesktopNotifier notifier{QDBusConnection::sessionBus()};
    XdgAutostart login{folder.path() + "/autostart", "/usr/bin/morrowlamp"};
    GioBrowsers browsers;
    FakeStatus status;
    QtDialogs dialogs{L10n::init("en", {})};
    FakeWake wake;
    QtTimers timers;
    SystemClock clock;
    ThreadPoolBackground background;
    std::shared_ptr<QtTransport> transport = std::make_shared<QtTransport>(hub.authority());
    // A real status item in place of the stand-in, when one is given.
    StatusView* statusView = nullptr;
};

} // namespace morrowlamp::testing
