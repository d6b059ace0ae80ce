#pragma once

#include "logic/watched_hub.h"
#include "tests/support/fakes.h"

namespace morrowlamp::testing {

// What a hub is made with, from the fakes: its changes and redraws go where the test
// says.
inline WatchedHub::Needs hubNeeds(FakeRig& rig, const L10n& text, std::optional<std::string> hub,
                                  std::function<void()> redraw,
                                  decltype(WatchedHub::Needs::changed) changed = {}) {
    return {
        .settings = rig.settings,
        .keychain = rig.keychain,
        .pins = rig.pins,
        .timers = rig.timers,
        .background = rig.background,
        .clock = rig.clock,
        .transport = rig.transport,
        .text = text,
        .hub = std::move(hub),
        .changed = std::move(changed),
        .folded = {},
        .lasted = {},
        .redraw = std::move(redraw),
    };
}

} // namespace morrowlamp::testing
