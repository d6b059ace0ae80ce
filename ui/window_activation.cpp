#include "ui/window_activation.h"

#include "ui/logging.h"

#include <QGuiApplication>
#include <QWidget>

namespace morrowlamp {

void WindowActivation::raise(QWidget& window, const std::string& activationToken) {
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    // Never the token itself: it is the user's to spend.
    qCDebug(windowLog) << "to the front:" << window.windowTitle()
                       << (activationToken.empty() ? "without an activation token"
                                                   : "with an activation token")
                       << "on" << QGuiApplication::platformName();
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
