/*
 * Defines both log categories; by default they print warnings and above.
 */
#include "ui/logging.h"

namespace morrowlamp {

Q_LOGGING_CATEGORY(panelLog, "morrowlamp.panel", QtWarningMsg)
Q_LOGGING_CATEGORY(windowLog, "morrowlamp.windows", QtWarningMsg)

} // namespace morrowlamp
