// Whether the program can start its windows, decided before Qt would abort.
#include "platform/display_check.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using Missing = DisplayCheck::Missing;

TEST(DisplayCheck, NamesWhatIsMissing) {
    const struct {
        const char* name;
        // In order: the Qt platform asked for, the session type, the X display, the Wayland
        // display, and whether the Wayland plugin is there.
        DisplayCheck::Environment environment;
        Missing missing;
    } cases[] = {
        {"X", {"", "x11", ":0", "", false}, Missing::nothing},
        {"no session at all", {"", "", "", "", true}, Missing::display},
        {"a tty login", {"", "tty", "", "", false}, Missing::display},
        {"Wayland with the plugin", {"", "wayland", "", "wayland-0", true}, Missing::nothing},
        {"Wayland with Xwayland, no plugin",
         {"", "wayland", ":0", "wayland-0", false},
         Missing::nothing},
        {"Wayland alone, no plugin",
         {"", "wayland", "", "wayland-0", false},
         Missing::waylandPlugin},
        {"a Wayland display, no session type, no plugin",
         {"", "", "", "wayland-1", false},
         Missing::waylandPlugin},
        {"asked for X without one", {"xcb", "", "", "", true}, Missing::display},
        {"asked for Wayland, no plugin",
         {"wayland", "", ":0", "wayland-0", false},
         Missing::waylandPlugin},
        {"asked for Wayland, then X",
         {"wayland;xcb", "", ":0", "wayland-0", false},
         Missing::nothing},
        {"with options", {"xcb:nomitshm", "", ":0", "", false}, Missing::nothing},
        {"offscreen needs nothing", {"offscreen", "", "", "", false}, Missing::nothing},
    };
    for (const auto& c : cases) {
        // With no plugin, "wayland" alone fails even though X is at :0, since X was not asked for.
        // "wayland;xcb" passes, because the second choice can use :0.
        EXPECT_EQ(DisplayCheck::missing(c.environment), c.missing) << c.name;
    }
}

// A compositor started by hand leaves no WAYLAND_DISPLAY, and its clients connect to
// "wayland-0" in the runtime folder all the same.
TEST(DisplayCheck, WithoutWaylandDisplayTheDefaultSocketCounts) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The environment belongs to the whole process, so both values are kept and put back for later
    // tests.
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // The runtime folder is still empty: the default name must not be reported unless something by
    // that name exists.
    EXPECT_EQ(DisplayCheck::Environment::current().waylandDisplay, "");
    QFile socket(runtime.filePath("wayland-0"));
    // An ordinary file is enough here, as the lookup goes by the name and does not connect.
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    EXPECT_EQ(DisplayCheck::Environment::current().waylandDisplay, "wayland-0");
    qputenv("XDG_RUNTIME_DIR", before);
    // A variable that was unset before stays unset instead of coming back empty.
    if (!display.isEmpty()) {
        qputenv("WAYLAND_DISPLAY", display);
    }
}

} // namespace
} // namespace morrowlamp
