#include "platform/desktop_traits.h"

#include <QStringList>
#include <array>

namespace morrowlamp {

namespace {

struct Row {
    const char* name; // as XDG_CURRENT_DESKTOP lists it, in any case
    DesktopTraits traits;
};

// The first row whose name the desktop lists wins.
constexpr std::array rows{
    // GNOME Flashback names GNOME too ("GNOME-Flashback:GNOME"), but its panel is
    // gnome-panel, not the shell: icons alone, on a panel that follows the theme.
    Row{"GNOME-Flashback", {false, false}},
    // GNOME Shell's AppIndicator support (as Ubuntu ships it) shows the label, and its
    // top bar is dark in light and dark themes alike.
    Row{"GNOME", {true, true}},
    // Unity's panel shows the label.
    Row{"Unity", {true, false}},
};

} // namespace

DesktopTraits DesktopTraits::of(const QString& currentDesktop) {
    const QStringList desktops = currentDesktop.split(':', Qt::SkipEmptyParts);
    for (const auto& row : rows) {
        if (desktops.contains(QLatin1String(row.name), Qt::CaseInsensitive)) {
            return row.traits;
        }
    }
    return {};
}

} // namespace morrowlamp
