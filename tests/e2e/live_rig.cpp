/*
 * Gathers the rig's own parts and some fixed values into one AppServices, with the update site on
 * the hub's localhost port.
 */
#include "tests/e2e/live_rig.h"

namespace morrowlamp::testing {

// A non-null statusView replaces status, but only if it is set before this call.
AppServices LiveRig::services() {
    // The time formatter ignores its argument, so every time it formats reads 12:00:00.
    return AppServices{settings,
                       keychain,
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

} // namespace morrowlamp::testing
