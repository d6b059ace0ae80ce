#include "platform/pin_file.h"

#include "platform/json_settings_store.h"
#include "platform/private_file.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace morrowlamp {

namespace {

// Far more than any certificate; a larger file is not ours.
constexpr qint64 largest = qint64{256} * 1024;

bool removed(const QString& path) {
    return !QFile::exists(path) || QFile::remove(path);
}

} // namespace

PinFile::PinFile(QString path) : path_(std::move(path)) {
    // What a write killed before its rename left behind.
    PrivateFile::removeLeftovers(path_, std::chrono::seconds(60));
    PrivateFile::removeLeftovers(QFileInfo(path_).absolutePath() + "/hub-certificates/*.pem",
                                 std::chrono::seconds(60));
}

QString PinFile::defaultPath() {
    return QFileInfo(JsonSettingsStore::defaultPath()).absolutePath() + "/hub-certificate.pem";
}

QString PinFile::pathFor(const std::string& hub) const {
    return QFileInfo(path_).absolutePath() + "/hub-certificates/" +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(hub))) + ".pem";
}

std::optional<CertificatePin> PinFile::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largest) {
        return std::nullopt;
    }
    return CertificatePin::read(file.read(largest).toStdString());
}

bool PinFile::firstIsFor(const std::string& hub) const {
    // A file there that holds no pin is nobody's: it is replaced, as it always was.
    const auto first = read(path_);
    return !first || first->hub == hub;
}

std::optional<CertificatePin> PinFile::load(const std::string& hub) const {
    for (const auto& path : {path_, pathFor(hub)}) {
        if (auto pin = read(path); pin && pin->hub == hub) {
            return pin;
        }
    }
    return std::nullopt;
}

bool PinFile::save(const CertificatePin& pin, Rank rank) {
    const auto write = [](const QString& path, const CertificatePin& what) {
        return !PrivateFile::write(path, QByteArray::fromStdString(what.text()));
    };
    const auto first = read(path_);
    if (rank == Rank::further) {
        if (!write(pathFor(pin.hub), pin)) {
            return false;
        }
        if (first && first->hub == pin.hub) {
            removed(path_); // no longer the first hub's
        }
        return true;
    }
    // The hub that held the first file keeps its certificate, in the folder.
    if (first && first->hub != pin.hub && !write(pathFor(first->hub), *first)) {
        return false;
    }
    if (!write(path_, pin)) {
        return false;
    }
    removed(pathFor(pin.hub)); // one file per hub: an older one would only linger
    return true;
}

bool PinFile::remove(const std::string& hub) {
    bool gone = removed(pathFor(hub));
    if (const auto first = read(path_); first && first->hub == hub) {
        gone = removed(path_) && gone;
    }
    return gone;
}

std::string PinFile::location(const std::string& hub) const {
    return (firstIsFor(hub) ? path_ : pathFor(hub)).toStdString();
}

} // namespace morrowlamp
