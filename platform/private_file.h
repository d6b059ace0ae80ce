#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <system_error>

namespace morrowlamp {

// Files only their user may read, replaced whole or not at all.
class PrivateFile {
public:
    // Replaces the file at `path` atomically, readable by the user alone, making its
    // folder (only its user may enter it) first if need be. The bytes go to a temporary
    // file beside it, each write and the flush to the disk checked, and only then is it
    // renamed over the old one: a full disk, a quota or a read-only folder leaves the
    // old file byte for byte. The error is that of the step that failed; none when the
    // file holds `bytes`.
    static std::error_code write(const QString& path, const QByteArray& bytes);
    // The same in a folder that is not ours alone (the desktop's autostart folder): it
    // is made if need be, and its permissions are left as they are.
    static std::error_code replace(const QString& path, const QByteArray& bytes);

    // Removes the temporary files a write of `path` left when the program was killed
    // between writing and renaming, once they are older than `age` (a write of another
    // copy of the program may be under way in a younger one). A "*" in the file's name
    // stands for any name. Returns how many went.
    static int removeLeftovers(const QString& path, std::chrono::seconds age);
};

} // namespace morrowlamp
