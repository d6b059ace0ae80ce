#pragma once

#include "core/model/change.h"

namespace morrowlamp {

// Which kinds of change the user wants to be told about; everything by default.
struct Wanted {
    bool down = true; // also decides servers coming back
    bool bad = true;
    bool warn = true;
    bool resolved = true;
    bool autoActions = true;

    bool wants(Change::Kind kind) const noexcept {
        switch (kind) {
        case Change::Kind::down:
        case Change::Kind::back:
            return down;
        case Change::Kind::bad:
            return bad;
        case Change::Kind::warn:
            return warn;
        case Change::Kind::resolved:
            return resolved;
        case Change::Kind::automatic:
            return autoActions;
        }
        return false;
    }

    bool operator==(const Wanted&) const = default;
};

} // namespace morrowlamp
