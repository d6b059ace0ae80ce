#pragma once

#include "tests/support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace morrowlamp::testing {

// Makes a browser of the session's own the default for https pages: a script in
// `folder` that notes every address it is given, one per line. Gives the file it
// writes to, or nothing when it could not be set up.
inline QString installRecorderBrowser(const QString& folder) {
    const QString log = folder + "/opened.log";
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    QDir().mkpath(applications);
    QFile script(folder + "/browser");
    if (!script.open(QIODevice::WriteOnly)) {
        return {};
    }
    // The activation token it was started with follows the address, when there is one.
    script.write(
        "#!/bin/sh\necho \"$@${XDG_ACTIVATION_TOKEN:+ token=$XDG_ACTIVATION_TOKEN}\" >> '" +
        log.toUtf8() + "'\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    QFile entry(applications + "/recorder.desktop");
    QFile mimeapps(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list");
    if (!entry.open(QIODevice::WriteOnly) || !mimeapps.open(QIODevice::WriteOnly)) {
        return {};
    }
    entry.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=" +
                script.fileName().toUtf8() + " %u\nMimeType=x-scheme-handler/https;\n");
    mimeapps.write("[Default Applications]\nx-scheme-handler/https=recorder.desktop\n");
    return log;
}

// What the recorder noted, once it noted `pages` addresses (one, unless said) within
// `timeoutMs`; what it had noted by then when it noted fewer.
inline QByteArray awaitRecorded(const QString& log, int timeoutMs = 10000, qsizetype pages = 1) {
    QByteArray noted;
    waitFor(
        [&] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) && (noted = file.readAll()).count('\n') >= pages;
        },
        timeoutMs);
    return noted;
}

} // namespace morrowlamp::testing
