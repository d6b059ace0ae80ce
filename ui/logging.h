#pragma once

#include <QLoggingCategory>

namespace morrowlamp {

// morrowlamp.panel: how the eye is shown, as a status item or an XEmbed tray icon, or
// that the desktop shows neither.
Q_DECLARE_LOGGING_CATEGORY(panelLog)
// morrowlamp.windows: the windows, and how they are brought to the front.
Q_DECLARE_LOGGING_CATEGORY(windowLog)

} // namespace morrowlamp
