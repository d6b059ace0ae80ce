#pragma once

#include "tests/support/wait_for.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QString>

namespace morrowlamp::testing {

// GNOME Shell driven from outside, as the tests' shell allows (its test extension turns
// the unsafe mode on): scripts run in the shell, and screenshots.
class GnomeShell {
public:
    // What the script's last expression comes to, as JSON; "(failed: …)" when the shell
    // refused it or it threw.
    static QString eval(const QString& script) {
        auto message = QDBusMessage::createMethodCall("org.gnome.Shell", "/org/gnome/Shell",
                                                      "org.gnome.Shell", "Eval");
        message << script;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool()) {
            return "(failed: " + reply.errorMessage() + reply.arguments().value(1).toString() + ")";
        }
        return reply.arguments().value(1).toString();
    }

    // The same, read back from JSON.
    static QVariant value(const QString& script) {
        return QJsonDocument::fromJson("[" + eval(script).toUtf8() + "]")
            .toVariant()
            .toList()
            .value(0);
    }

    // The desktop as after a login, once the shell's start is over: the shell opens in
    // its overview, which keeps the focus from every window, so it is hidden; and a seat
    // without a keyboard gives the windows none, so the shell's virtual one is made
    // before any window opens. False when the shell never got there.
    static bool toDesktop() {
        return waitFor(
                   [] {
                       // The test extension leaves the shell's Main as a global.
                       return eval("const main = Main;"
                                   "main.layoutManager._startingUp ? 'starting'"
                                   " : (main.overview.hide(), main.overview.visible"
                                   " ? 'overview' : 'desktop')") == "\"desktop\"";
                   },
                   15000) &&
               type({});
    }

    // The titles of the shell's windows, and the one with the focus (empty for none).
    static QStringList windows() {
        return value("global.get_window_actors().map(one => one.meta_window.get_title())")
            .toStringList();
    }
    static QString focused() {
        return value("global.display.focus_window ? global.display.focus_window.get_title() : ''")
            .toString();
    }

    // The titles of one process's windows.
    static QStringList windowsOf(qint64 pid) {
        return value(QString("global.get_window_actors().map(one => one.meta_window)"
                             ".filter(window => window.get_pid() === %1)"
                             ".map(window => window.get_title())")
                         .arg(pid))
            .toStringList();
    }

    // A token such as the shell gives a program it launches (from the dash or the app
    // grid), made now: good for one activation of a window, unless the user did
    // something since.
    static QString launchToken() {
        return value("const Gio = imports.gi.Gio;"
                     "const info = Gio.AppInfo.create_from_commandline('morrowlamp', "
                     "'Morrowlamp', Gio.AppInfoCreateFlags.SUPPORTS_STARTUP_NOTIFICATION);"
                     "global.create_app_launch_context("
                     "global.display.get_current_time_roundtrip(), -1)"
                     ".get_startup_notify_id(info, []);")
            .toString();
    }

    // The start of a script that works the shell's virtual keyboard, `keyboard`, the one
    // device for the whole run: one dropped at once can take its keys, still queued,
    // with it.
    static QString keyboard() {
        return R"(
            const Clutter = imports.gi.Clutter;
            const GLib = imports.gi.GLib;
            const seat = Clutter.get_default_backend().get_default_seat();
            global.testKeyboard = global.testKeyboard ||
                seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
            const keyboard = global.testKeyboard;
        )";
    }

    // Types `text` on the shell's virtual keyboard, as a person would, Return included
    // where it says "\n".
    static bool type(const QString& text) {
        const QString script =
            keyboard() + QString(R"(
            for (const character of %1) {
                const key = character === '\n' ? Clutter.KEY_Return
                                               : Clutter.unicode_to_keysym(character.codePointAt(0));
                const now = GLib.get_monotonic_time();
                keyboard.notify_keyval(now, key, Clutter.KeyState.PRESSED);
                keyboard.notify_keyval(now + 1000, key, Clutter.KeyState.RELEASED);
            }
            'typed';
        )")
                             .arg(QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{text})
                                                        .toJson(QJsonDocument::Compact))
                                      .mid(1)
                                      .chopped(1));
        return eval(script) == "\"typed\"";
    }

    // Presses keys on the shell's virtual keyboard, one after another, each named as
    // xdotool names them: "Tab", "Return", "Escape", a letter, with "alt+" or "ctrl+" before it.
    static bool press(const QStringList& keys) {
        const QString script =
            keyboard() +
            QString(R"(
            const named = {tab: Clutter.KEY_Tab, return: Clutter.KEY_Return,
                           escape: Clutter.KEY_Escape, alt: Clutter.KEY_Alt_L,
                           ctrl: Clutter.KEY_Control_L};
            let at = GLib.get_monotonic_time();
            const send = (key, state) => keyboard.notify_keyval(at += 1000, key, state);
            for (const chord of %1) {
                const keys = chord.split('+').map(part => named[part.toLowerCase()] ||
                    Clutter.unicode_to_keysym(part.codePointAt(0)));
                keys.forEach(key => send(key, Clutter.KeyState.PRESSED));
                keys.reverse().forEach(key => send(key, Clutter.KeyState.RELEASED));
            }
            'pressed';
        )")
                .arg(QString::fromUtf8(
                    QJsonDocument::fromVariant(QVariant(keys)).toJson(QJsonDocument::Compact)));
        return eval(script) == "\"pressed\"";
    }

    // The text on the clipboard, as another program pasting it gets it; empty when there
    // is none, or it did not come within `timeoutMs`.
    static QString clipboard(int timeoutMs = 5000) {
        eval("const St = imports.gi.St; global.testClipboard = null;"
             "St.Clipboard.get_default().get_text(St.ClipboardType.CLIPBOARD,"
             " (clipboard, text) => { global.testClipboard = text || ''; }); 'asked'");
        QString text;
        waitFor(
            [&] {
                const QVariant got = value("global.testClipboard");
                text = got.toString();
                return !got.isNull();
            },
            timeoutMs);
        return text;
    }

    // The whole screen as the shell shows it.
    static QImage screenshot(const QString& path) {
        QFile::remove(path);
        auto message = QDBusMessage::createMethodCall("org.gnome.Shell.Screenshot",
                                                      "/org/gnome/Shell/Screenshot",
                                                      "org.gnome.Shell.Screenshot", "Screenshot");
        message << false << false << path;
        QImage shot;
        if (QDBusConnection::sessionBus().call(message, QDBus::Block, 10000).type() ==
            QDBusMessage::ReplyMessage) {
            shot.load(path);
        }
        return shot;
    }
};

} // namespace morrowlamp::testing
