#pragma once

#include "logic/announcer.h"
#include "logic/hubs.h"
#include "logic/mute_keeper.h"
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

// What the mutes are kept with, from the fakes: a mute that ends is told nowhere.
inline MuteKeeper::Needs muteNeeds(FakeRig& rig, const L10n& text, Hubs& hubs,
                                   std::function<void()> redraw = {}) {
    if (!redraw) {
        redraw = [] {};
    }
    return {
        .timers = rig.timers,
        .clock = rig.clock,
        .text = text,
        .hubs = hubs,
        .tell = [](WatchedHub&, const Notification&) {},
        .redraw = std::move(redraw),
    };
}

// What the announcer tells with, from the fakes; `identified`: whether the notification
// service can place the program.
inline Announcer::Needs announcerNeeds(FakeRig& rig, const L10n& text, MuteKeeper& mutes,
                                       NotifyChoices& choices, const Hubs& hubs,
                                       bool identified = true) {
    return {
        .settings = rig.settings,
        .notifier = rig.notifier,
        .identified = identified,
        .clock = rig.clock,
        .text = text,
        .mutes = mutes,
        .choices = choices,
        .hubs = hubs,
    };
}

} // namespace morrowlamp::testing
