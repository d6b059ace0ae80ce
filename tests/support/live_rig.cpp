/*
 * Hands the application its services from the rig's own members, and pairs it by filling in and
 * clicking the real pairing window. The status view is chosen when services() runs, so statusView
 * has to be set before that call.
 */
#include "tests/support/live_rig.h"

#include "tests/support/first_hub.h"
#include "tests/support/wait_for.h"

#include <QLineEdit>
#include <QPushButton>

namespace morrowlamp::testing {

AppServices LiveRig::services() {
    return AppServices{
        .settings = settings,
        .keychain = keychain,
        .pins = pins,
        .notifier = notifier,
        .loginItem = login,
        .browsers = browsers,
        .status = statusView ? *statusView : status,
        .dialogs = dialogs,
        .wake = wake,
        .timers = timers,
        .clock = clock,
        .background = background,
        .transport = transport,
        .site = Updates::Site{"localhost", "localhost:" + hub.port()},
        .version = "1.0.0",
        .computerName = "desk",
        .preferredLanguages = {"en-US"},
        .formatTime = [](Clock::TimePoint) { return std::string("12:00:00"); },
        .formatMinute = utcMinute,
        .applicationIdentified = true,
    };
}

bool LiveRig::pairThroughTheWindow(AppDelegate& app) {
    // Taken before launch, so that waits this application starts are not already in the count
    // given to loopHolds.
    const int before = hub.waits();
    app.launch();
    return typeAndPair(hub.base(), hub.code()) != nullptr &&
           waitFor([&] { return watchOf(app).fleet() != nullptr; }, 15000) && hub.loopHolds(before);
}

PairDialog* LiveRig::typeAndPair(const std::string& base, const std::string& code) {
    PairDialog* window = dialogs.pairWindow();
    if (window == nullptr) {
        return nullptr;
    }
    window->addressField()->setText(QString::fromStdString(base));
    window->codeField()->setText(QString::fromStdString(code));
    // Checked after both fields are filled. Qt ignores click() on a disabled button, so without
    // this the caller would get a window on which nothing was pressed.
    if (!window->pairButton()->isEnabled()) {
        return nullptr;
    }
    window->pairButton()->click();
    return window;
}

} // namespace morrowlamp::testing
