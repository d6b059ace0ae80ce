/*
 * Mounts a tmpfs of a chosen size over a temporary folder, so that tests meet real write errors.
 * fill() and free() work on one hidden filler file, and setReadOnly() remounts in place, leaving
 * the files there.
 */
#include "tests/support/small_disk.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace morrowlamp::testing {

namespace {

QString fillerOf(const QString& path) {
    return path + "/.filler";
}

} // namespace

bool SmallDisk::available() {
    return qEnvironmentVariable("MORROWLAMP_SMALL_DISKS") == "yes";
}

SmallDisk::SmallDisk(int kibibytes) : path_(folder_.path()) {
    const std::string options = "size=" + std::to_string(kibibytes) + "k,mode=0700";
    mounted_ = ::mount("morrowlamp-small", QFile::encodeName(path_).constData(), "tmpfs", 0,
                       options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    // Unmounted here, before folder_ is destroyed and removes the directory; MNT_DETACH works even
    // while files on it are open.
    if (mounted_) {
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
}

bool SmallDisk::fill() {
    const int fd = ::open(QFile::encodeName(fillerOf(path_)).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const std::string block(512, 'x');
    bool full = false;
    // At most 65536 blocks of 512 bytes, 32 MiB: a larger disk ends the loop with full still
    // false.
    for (int i = 0; i < 1 << 16; ++i) {
        if (::write(fd, block.data(), block.size()) < 0) {
            // Any error other than a lack of space counts as not filled.
            full = errno == ENOSPC;
            break;
        }
    }
    // Down to the byte: what is left of a page is taken too.
    while (full && ::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
    return full;
}

void SmallDisk::free() {
    QFile::remove(fillerOf(path_));
}

bool SmallDisk::setReadOnly(bool readOnly) {
    unsigned long flags = MS_REMOUNT;
    if (readOnly) {
        flags |= MS_RDONLY;
    }
    return ::mount("morrowlamp-small", QFile::encodeName(path_).constData(), "tmpfs", flags,
                   nullptr) == 0;
}

} // namespace morrowlamp::testing
