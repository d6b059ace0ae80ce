#pragma once

#include <QByteArray>
#include <QString>

namespace morrowlamp {

// Files only their user may read, in folders only their user may enter.
class PrivateFile {
public:
    // Replaces the file at `path` atomically (a temporary file, flushed, then
    // renamed), readable by the user alone, making its folder first if need be.
    static bool write(const QString& path, const QByteArray& bytes);
};

} // namespace morrowlamp
