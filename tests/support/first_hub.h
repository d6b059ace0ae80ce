#pragma once

#include "logic/app_delegate.h"

namespace morrowlamp::testing {

// The hub paired first, or the one not paired yet, as the tests of one hub look at it.
inline const WatchedHub& firstHub(const AppDelegate& app) {
    return *app.hubs().front();
}
// Its watch: the last snapshot, the trouble, the long poll.
inline const FleetWatch& watchOf(const AppDelegate& app) {
    return firstHub(app).watch();
}

} // namespace morrowlamp::testing
