/*
 * Defines the logging categories; the QtWarningMsg threshold drops debug and info messages, so the
 * transport's qCDebug lines stay silent until a rule enables them.
 */
#include "platform/logging.h"

namespace morrowlamp {

Q_LOGGING_CATEGORY(sniLog, "morrowlamp.sni", QtWarningMsg)
Q_LOGGING_CATEGORY(menuLog, "morrowlamp.menu", QtWarningMsg)
Q_LOGGING_CATEGORY(keychainLog, "morrowlamp.keychain", QtWarningMsg)
Q_LOGGING_CATEGORY(netLog, "morrowlamp.net", QtWarningMsg)
Q_LOGGING_CATEGORY(notifyLog, "morrowlamp.notify", QtWarningMsg)
Q_LOGGING_CATEGORY(settingsLog, "morrowlamp.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(browserLog, "morrowlamp.browsers", QtWarningMsg)

} // namespace morrowlamp
