/*
 * Defines the two logging categories, which stay quiet below warnings until the logging rules say
 * otherwise.
 */
#include "logic/logging.h"

namespace morrowlamp {

Q_LOGGING_CATEGORY(appLog, "morrowlamp.app", QtWarningMsg)
Q_LOGGING_CATEGORY(watchLog, "morrowlamp.watch", QtWarningMsg)

} // namespace morrowlamp
