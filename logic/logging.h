#pragma once

#include <QLoggingCategory>

namespace morrowlamp {

// What the application says on standard error, for whoever started it from a terminal.
// QT_LOGGING_RULES switches it: "morrowlamp.*.debug=true" adds each read and long-poll
// answer, "morrowlamp.*=false" silences it. The desktop's services and the panel's views
// have categories of their own (platform/logging.h, ui/logging.h).
Q_DECLARE_LOGGING_CATEGORY(appLog)   // morrowlamp.app: the application's own remarks
Q_DECLARE_LOGGING_CATEGORY(watchLog) // morrowlamp.watch: the reads and the long poll

} // namespace morrowlamp
