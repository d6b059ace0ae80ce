#pragma once

#include <QLoggingCategory>

namespace morrowlamp {

// What the desktop's services say, one category for each: off but for warnings unless
// QT_LOGGING_RULES switches them on ("morrowlamp.sni.debug=true", say). No token and no
// pairing code is ever logged.
Q_DECLARE_LOGGING_CATEGORY(sniLog)      // morrowlamp.sni: the watcher and the panel's hosts
Q_DECLARE_LOGGING_CATEGORY(menuLog)     // morrowlamp.menu: what the panel asks of the menu
Q_DECLARE_LOGGING_CATEGORY(keychainLog) // morrowlamp.keychain: the secret store's answers
Q_DECLARE_LOGGING_CATEGORY(netLog)      // morrowlamp.net: refused redirects, TLS failures
Q_DECLARE_LOGGING_CATEGORY(notifyLog)   // morrowlamp.notify: the notification service
Q_DECLARE_LOGGING_CATEGORY(settingsLog) // morrowlamp.settings: the settings file
Q_DECLARE_LOGGING_CATEGORY(browserLog)  // morrowlamp.browsers: pages handed to a browser

} // namespace morrowlamp
