#include "logic/logging.h"

namespace morrowlamp {

Q_LOGGING_CATEGORY(appLog, "morrowlamp.app", QtWarningMsg)
Q_LOGGING_CATEGORY(watchLog, "morrowlamp.watch", QtWarningMsg)
Q_LOGGING_CATEGORY(panelLog, "morrowlamp.panel", QtWarningMsg)

} // namespace morrowlamp
