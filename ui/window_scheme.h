#pragma once

#include "platform/appearance_portal.h"

#include <QPalette>
#include <optional>

namespace morrowlamp {

// The program's windows in the desktop's light or dark preference. Qt's own palette
// comes from the platform's theme, which on many desktops (GNOME without a Qt theme for
// it, Xfce) knows nothing of the preference the settings portal gives: a dark desktop
// would get white windows. Where the two disagree, a palette of that scheme is taken;
// where they agree, or the portal says nothing, the platform's stays.
namespace WindowScheme {

bool isDark(const QPalette& palette);

// Readable at every role that carries text (4.5:1 or more on its background), in the
// colours of GNOME's Adwaita.
QPalette dark();
QPalette light();

// The palette to take in place of `platform` for `scheme`; none to keep the platform's.
std::optional<QPalette> paletteFor(AppearancePortal::ColorScheme scheme, const QPalette& platform);

} // namespace WindowScheme

} // namespace morrowlamp
