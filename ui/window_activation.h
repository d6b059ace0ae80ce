#pragma once

#include <string>

class QWidget;

namespace morrowlamp {

// Brings a window to the front. On Wayland the compositor lets a window take the focus
// only with an activation token from whatever the user acted on (the launcher, the
// panel, a notification); given one, it goes with the request, and it is used once.
// Without one, or elsewhere, the window asks as any window does.
class WindowActivation {
public:
    // Now, for a window on screen (minimised or behind others).
    static void raise(QWidget& window, const std::string& activationToken);
    // Once the window just shown is on screen: a compositor drops an activation of a
    // window it has not mapped yet.
    static void raiseWhenShown(QWidget& window, const std::string& activationToken);
};

} // namespace morrowlamp
