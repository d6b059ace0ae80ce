#pragma once

#include <QString>

namespace morrowlamp {

// Whether Qt will find a display to start on, asked before it tries: when it finds none
// it aborts with a message of its own that names no cause. The decision is a pure
// function of the environment and of which platform plugins are installed.
class DisplayCheck {
public:
    enum class Missing {
        nothing,
        display,       // no DISPLAY and no WAYLAND_DISPLAY: not in a desktop session
        waylandPlugin, // a Wayland session without Xwayland, and Qt's Wayland plugin absent
    };

    struct Environment {
        QString platform;       // QT_QPA_PLATFORM
        QString sessionType;    // XDG_SESSION_TYPE
        QString display;        // DISPLAY
        QString waylandDisplay; // WAYLAND_DISPLAY, or the socket it defaults to
        bool waylandPluginInstalled = false;

        // This process's environment, and Qt's plugin folder.
        static Environment current();
    };

    static Missing missing(const Environment& environment);
};

} // namespace morrowlamp
