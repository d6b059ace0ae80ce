#include "platform/display_check.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

namespace morrowlamp {

DisplayCheck::Environment DisplayCheck::Environment::current() {
    Environment out;
    out.platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    out.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    out.display = qEnvironmentVariable("DISPLAY");
    out.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    // Without WAYLAND_DISPLAY, the Wayland client library connects to "wayland-0" in the
    // runtime folder, as a compositor started by hand leaves it.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (out.waylandDisplay.isEmpty() && !runtime.isEmpty() &&
        QFileInfo(runtime + "/wayland-0").exists()) {
        out.waylandDisplay = "wayland-0";
    }
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
    out.waylandPluginInstalled = !platforms.entryList({"libqwayland*.so"}, QDir::Files).isEmpty();
    return out;
}

DisplayCheck::Missing DisplayCheck::missing(const Environment& environment) {
    // The platforms Qt will try, in order, as it chooses them: the ones named, or X
    // alone, or Wayland first in a Wayland session.
    QStringList tried = environment.platform.split(';', Qt::SkipEmptyParts);
    if (tried.isEmpty()) {
        tried = environment.sessionType == "wayland" ? QStringList{"wayland", "xcb"}
                                                     : QStringList{"xcb"};
    }
    for (const QString& platform : tried) {
        const QString name = platform.section(':', 0, 0); // options follow a colon
        if (name == "xcb") {
            if (!environment.display.isEmpty()) {
                return Missing::nothing;
            }
        } else if (name.startsWith("wayland")) {
            if (!environment.waylandDisplay.isEmpty() && environment.waylandPluginInstalled) {
                return Missing::nothing;
            }
        } else {
            return Missing::nothing; // offscreen, a framebuffer…: nothing to check here
        }
    }
    return environment.waylandDisplay.isEmpty() || environment.waylandPluginInstalled
               ? Missing::display
               : Missing::waylandPlugin;
}

} // namespace morrowlamp
