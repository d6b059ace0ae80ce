#include "ui/window_activation.h"

#include <QGuiApplication>
#include <QWidget>

namespace morrowlamp {

void WindowActivation::raise(QWidget& window, const std::string& activationToken) {
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (wayland && !activationToken.empty()) {
        // Qt's Wayland activation reads the token from here, and takes it out once used.
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
    }
    window.raise();
    window.activateWindow();
    // One not taken (a compositor without the activation protocol) would otherwise go,
    // stale, to every program started from here.
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

} // namespace morrowlamp
