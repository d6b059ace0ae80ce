/*
 * Writes through QSaveFile, so the old file stays in place until commit() renames the new one over
 * it.
 */
#include "platform/private_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace morrowlamp {

bool PrivateFile::write(const QString& path, const QByteArray& bytes) {
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        return false;
    }
    QFile::setPermissions(info.absolutePath(), ownerOnly | QFileDevice::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.setPermissions(ownerOnly);
    file.write(bytes);
    // An earlier failed write makes commit() return false, so the result of write() needs no
    // check.
    return file.commit();
}

} // namespace morrowlamp
