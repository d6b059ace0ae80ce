#include "platform/pin_file.h"

#include "platform/json_settings_store.h"
#include "platform/private_file.h"

#include <QFile>
#include <QFileInfo>

namespace morrowlamp {

namespace {

// Far more than any certificate; a larger file is not ours.
constexpr qint64 largest = qint64{256} * 1024;

} // namespace

PinFile::PinFile(QString path) : path_(std::move(path)) {}

QString PinFile::defaultPath() {
    return QFileInfo(JsonSettingsStore::defaultPath()).absolutePath() + "/hub-certificate.pem";
}

std::optional<CertificatePin> PinFile::load() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largest) {
        return std::nullopt;
    }
    return CertificatePin::read(file.read(largest).toStdString());
}

bool PinFile::save(const CertificatePin& pin) {
    return PrivateFile::write(path_, QByteArray::fromStdString(pin.text()));
}

bool PinFile::remove() {
    return !QFile::exists(path_) || QFile::remove(path_);
}

} // namespace morrowlamp
