#pragma once

#include <QString>

namespace morrowlamp {

// What this program knows of a desktop's panel, by the names in XDG_CURRENT_DESKTOP
// ("ubuntu:GNOME", say). A desktop not in the table (Plasma, Xfce, LXQt, Budgie,
// Cinnamon, GNOME Flashback…) shows the icon alone on a panel that follows the theme;
// a new host with other habits is one row in desktop_traits.cpp.
struct DesktopTraits {
    bool showsLabels = false; // the Ayatana label shows beside the icon
    bool darkPanel = false;   // the panel is dark whatever the theme

    static DesktopTraits of(const QString& currentDesktop);
};

} // namespace morrowlamp
