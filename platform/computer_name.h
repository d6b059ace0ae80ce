#pragma once

#include <QDBusConnection>
#include <QString>

namespace morrowlamp {

// The computer's name for the user: the pretty name set in hostnamed, else the host
// name, else "Linux".
class ComputerName {
public:
    static QString get(const QDBusConnection& systemBus);
    // The choice itself, from what the system gave.
    static QString choose(const QString& prettyName, const QString& hostName);
};

} // namespace morrowlamp
