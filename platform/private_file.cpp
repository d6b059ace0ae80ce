#include "platform/private_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morrowlamp {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Every byte, or the error that stopped it.
std::error_code writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, static_cast<size_t>(size));
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        data += wrote;
        size -= wrote;
    }
    return {};
}

std::error_code replaceIn(const QString& path, const QByteArray& bytes, mode_t mode) {
    const QByteArray target = QFile::encodeName(path);
    // The name a crash may leave behind is the one removeLeftovers looks for (and the
    // one earlier versions left through QSaveFile).
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    std::error_code failed;
    if (::fchmod(fd, mode) != 0) {
        failed = lastError();
    }
    if (!failed) {
        failed = writeAll(fd, bytes.constData(), bytes.size());
    }
    // A file system may only find out at the flush that the blocks are not there.
    if (!failed && ::fsync(fd) != 0) {
        failed = lastError();
    }
    if (::close(fd) != 0 && !failed) {
        failed = lastError();
    }
    if (!failed && ::rename(temporary.constData(), target.constData()) != 0) {
        failed = lastError();
    }
    if (failed) {
        ::unlink(temporary.constData());
        return failed;
    }
    // The rename itself outlasts a power cut once the folder is flushed too.
    if (const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

std::error_code makeFolder(const QString& folder) {
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder)) {
        return {};
    }
    // Qt keeps errno: ask the system again for the reason.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        return lastError();
    }
    return std::make_error_code(std::errc::not_a_directory);
}

} // namespace

std::error_code PrivateFile::write(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (const auto failed = makeFolder(folder)) {
        return failed;
    }
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return replaceIn(path, bytes, S_IRUSR | S_IWUSR);
}

std::error_code PrivateFile::replace(const QString& path, const QByteArray& bytes) {
    if (const auto failed = makeFolder(QFileInfo(path).absolutePath())) {
        return failed;
    }
    return replaceIn(path, bytes, S_IRUSR | S_IWUSR);
}

int PrivateFile::removeLeftovers(const QString& path, std::chrono::seconds age) {
    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    // The six characters mkostemp and Qt fill in; "broken" is a file set aside for the
    // user, never a leftover.
    // A "*" in the name stands for any name (a folder of files of one kind).
    QStringList parts = info.fileName().split('*');
    for (auto& part : parts) {
        part = QRegularExpression::escape(part);
    }
    const QRegularExpression leftover("^" + parts.join("[^/]+") + "\\.[A-Za-z0-9]{6}$");
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-age.count());
    int removed = 0;
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (entry.fileName().endsWith(".broken") || !leftover.match(entry.fileName()).hasMatch() ||
            entry.lastModified() > before) {
            continue;
        }
        removed += QFile::remove(entry.absoluteFilePath()) ? 1 : 0;
    }
    return removed;
}

} // namespace morrowlamp
