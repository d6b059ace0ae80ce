#include "ui/logging.h"

namespace morrowlamp {

Q_LOGGING_CATEGORY(panelLog, "morrowlamp.panel", QtWarningMsg)

} // namespace morrowlamp
