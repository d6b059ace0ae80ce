#pragma once

#include "tests/support/wait_for.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace morrowlamp::testing {

// KWin driven from outside, as its own scripting allows: a script loaded over its bus
// runs in the compositor, and says what it found in KWin's log, which the
// plasma-wayland host keeps in $XDG_RUNTIME_DIR/shell.log.
class KWin {
public:
    // What `expression` comes to in KWin's script engine, read back from JSON; invalid
    // when the script could not be run or said nothing within five seconds.
    static QVariant value(const QString& expression) {
        static int scripts = 0;
        const QString name = QString("morrowlamp-test-%1").arg(++scripts);
        const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString path = folder + "/" + name + ".js";
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly)) {
            return {};
        }
        script.write(QString("print('%1 ' + JSON.stringify([(function () { return %2; })()]));")
                         .arg(name, expression)
                         .toUtf8());
        script.close();
        auto load = QDBusMessage::createMethodCall("org.kde.KWin", "/Scripting",
                                                   "org.kde.kwin.Scripting", "loadScript");
        load << path << name;
        const QDBusMessage loaded = QDBusConnection::sessionBus().call(load, QDBus::Block, 5000);
        if (loaded.type() != QDBusMessage::ReplyMessage) {
            return {};
        }
        const auto run = QDBusMessage::createMethodCall(
            "org.kde.KWin", QString("/Scripting/Script%1").arg(loaded.arguments().value(0).toInt()),
            "org.kde.kwin.Script", "run");
        // Read from where the log stood before the script ran: it only grows.
        const qint64 from = QFileInfo(folder + "/shell.log").size();
        QDBusConnection::sessionBus().call(run, QDBus::Block, 5000);
        const QByteArray said = "js: " + name.toUtf8() + " ";
        QByteArray answer;
        waitFor(
            [&] {
                QFile log(folder + "/shell.log");
                if (!log.open(QIODevice::ReadOnly) || !log.seek(from)) {
                    return false;
                }
                const QByteArray all = log.readAll();
                const qsizetype at = all.indexOf(said);
                if (at < 0) {
                    return false;
                }
                const qsizetype end = all.indexOf('\n', at);
                if (end < 0) {
                    return false;
                }
                answer = all.mid(at + said.size(), end - at - said.size());
                return true;
            },
            5000);
        auto unload = QDBusMessage::createMethodCall("org.kde.KWin", "/Scripting",
                                                     "org.kde.kwin.Scripting", "unloadScript");
        unload << name;
        QDBusConnection::sessionBus().call(unload, QDBus::Block, 5000);
        QFile::remove(path);
        return QJsonDocument::fromJson(answer).toVariant().toList().value(0);
    }

    // The titles of one process's windows, and the title of the one with the focus
    // (empty for none).
    static QStringList windowsOf(qint64 pid) {
        return value(QString("workspace.windowList().filter(window => window.pid === %1"
                             " && window.normalWindow).map(window => window.caption)")
                         .arg(pid))
            .toStringList();
    }
    static QString focused() {
        return value("workspace.activeWindow && workspace.activeWindow.normalWindow"
                     " ? workspace.activeWindow.caption : ''")
            .toString();
    }

    // Hides the window with the focus, as a click on its minimize button does.
    static bool minimizeFocused() {
        return value("workspace.activeWindow ? (workspace.activeWindow.minimized = true, 'done')"
                     " : 'none'")
                   .toString() == "done";
    }

    // Gives the focus to one of the process's windows, as a click on it does.
    static bool focus(qint64 pid) {
        return value(QString("(function () {"
                             " const found = workspace.windowList().find(window =>"
                             " window.pid === %1 && window.normalWindow);"
                             " if (!found) return 'none';"
                             " workspace.activeWindow = found; return 'done'; })()")
                         .arg(pid))
                   .toString() == "done";
    }
};

} // namespace morrowlamp::testing
