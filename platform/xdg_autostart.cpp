/*
 * Switches start at login on and off by writing or deleting a desktop entry, and remembers the
 * state between questions. enabled() reads the entry when nothing is remembered; a file watcher
 * clears the remembered value on a change, and the next call reads again. enable() and disable()
 * set the value themselves once the disk operation succeeds, then renew the watches.
 */
#include "platform/xdg_autostart.h"

#include "core/build_config.h"
#include "platform/private_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace morrowlamp {

namespace {

// Exec= quoting as the freedesktop desktop entry format asks.
QString quotedForExec(const QString& program) {
    // Two rounds of escaping: /opt/a$b becomes "/opt/a\$b" here and "/opt/a\\$b" on return, so a
    // backslash in the path ends up as four.
    QString out = "\"";
    for (const QChar c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    // The desktop entry format escapes a backslash once more as a string value.
    return out.replace("\\", "\\\\");
}

} // namespace

XdgAutostart::XdgAutostart(QString folder, QString program)
    : folder_(std::move(folder)), program_(std::move(program)) {
    // What a write killed before its rename left behind.
    PrivateFile::removeLeftovers(entryPath(), std::chrono::seconds(60));
}

XdgAutostart XdgAutostart::forThisProgram() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, as the base directory specification asks.
    if (config.isEmpty() || QDir::isRelativePath(config)) {
        config = QDir::homePath() + "/.config";
    }
    return XdgAutostart(config + "/autostart", QCoreApplication::applicationFilePath());
}

QString XdgAutostart::entryPath() const {
    return folder_ + "/" + QString::fromUtf8(build::applicationId) + ".desktop";
}

XdgAutostart::~XdgAutostart() = default;

bool XdgAutostart::enabled() const {
    if (!enabled_) {
        // Watching starts before the read: a change that falls between the two still clears the
        // value, where the other order could keep a stale one.
        watch();
        enabled_ = read();
    }
    return *enabled_;
}

void XdgAutostart::watch() const {
    if (!watcher_) {
        watcher_ = std::make_unique<QFileSystemWatcher>();
        const auto changed = [this] { enabled_.reset(); };
        QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, changed);
        QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, changed);
    }
    // The folder above tells of the autostart folder coming or going; the folder, of the
    // entry; the entry, of an edit in place.
    for (const QString& path : {QFileInfo(folder_).absolutePath(), folder_, entryPath()}) {
        // Run again after each read and write, because Qt stops watching a file that was removed
        // or replaced by a rename. While the folder does not exist, its parent's change clears the
        // value, and the next enabled() adds the folder.
        if (QFileInfo::exists(path) && !watcher_->files().contains(path) &&
            !watcher_->directories().contains(path)) {
            watcher_->addPath(path);
        }
    }
}

bool XdgAutostart::read() const {
    ++reads_;
    QFile file(entryPath());
    // A missing or unreadable entry reads as off.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    bool inEntry = false;
    QTextStream lines(&file);
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.startsWith('[')) {
            // Keys of other groups, such as a desktop action's, do not count.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) {
            continue;
        }
        const auto equals = line.indexOf('=');
        // Without an equals sign the index is -1, and key and value both become the whole line,
        // which matches neither test below.
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return false;
        }
    }
    return true;
}

bool XdgAutostart::enable() {
    const QByteArray entry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Morrowlamp\n"
                             "Comment=Watches your servers from the panel\n"
                             "Exec=" +
                             quotedForExec(program_).toUtf8() +
                             "\n"
                             "Icon=" +
                             QByteArray(build::applicationId) +
                             "\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n";
    // Checked write by write: a full disk must not leave an empty entry that reads as on.
    if (PrivateFile::replace(entryPath(), entry)) {
        // A result that tests true is a failure here; the remembered state stays as it was.
        return false;
    }
    enabled_ = true;
    watch();
    return true;
}

bool XdgAutostart::disable() {
    QFile file(entryPath());
    // An entry that is already gone counts as disabled, not as a failure.
    if (file.exists() && !file.remove()) {
        return false;
    }
    enabled_ = false;
    watch();
    return true;
}

} // namespace morrowlamp
