#include "tests/support/live_rig.h"

#include "tests/support/wait_for.h"

#include <QLineEdit>
#include <QPushButton>

namespace morrowlamp::testing {

AppServices LiveRig::services() {
    return AppServices{settings,
                       keychain,
                       pins,
                       notifier,
                       login,
                       browsers,
                       statusView ? *statusView : status,
                       dialogs,
                       wake,
                       timers,
                       clock,
                       background,
                       transport,
                       Updates::Site{"localhost", "localhost:" + hub.port()},
                       "1.0.0",
                       "desk",
                       {"en-US"},
                       [](Clock::TimePoint) { return std::string("12:00:00"); },
                       true};
}

bool LiveRig::pairThroughTheWindow(AppDelegate& app) {
    app.launch();
    PairDialog* window = dialogs.pairWindow();
    if (window == nullptr) {
        return false;
    }
    window->addressField()->setText(QString::fromStdString(hub.base()));
    window->codeField()->setText(QString::fromStdString(hub.code()));
    if (!window->pairButton()->isEnabled()) {
        return false;
    }
    window->pairButton()->click();
    return waitFor([&] { return app.fleet() != nullptr; }, 15000);
}

} // namespace morrowlamp::testing
