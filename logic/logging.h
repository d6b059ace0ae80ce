#pragma once

#include <QLoggingCategory>

namespace morrowlamp {

// What the program says on standard error, for whoever started it from a terminal.
// QT_LOGGING_RULES switches it: "morrowlamp.*.debug=true" adds each read and long-poll
// answer, "morrowlamp.*=false" silences it.
Q_DECLARE_LOGGING_CATEGORY(appLog)   // morrowlamp.app: the application's own remarks
Q_DECLARE_LOGGING_CATEGORY(watchLog) // morrowlamp.watch: the reads and the long poll
Q_DECLARE_LOGGING_CATEGORY(panelLog) // morrowlamp.panel: the status item and the tray

} // namespace morrowlamp
