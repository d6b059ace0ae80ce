#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStringList>

namespace morrowlamp::testing {

// The pointer and keyboard on the X screen, as a user works them.
inline bool xdotool(const QStringList& arguments) {
    return QProcess::execute("xdotool", arguments) == 0;
}

// The whole screen as it shows now.
inline QImage screenshot() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

} // namespace morrowlamp::testing
