#pragma once

#include "services/pin_store.h"

#include <QString>

namespace morrowlamp {

// The trusted certificate in a file beside the settings, replaced atomically and
// readable by the user alone. A certificate is public: the file holds no secret, but
// whoever could change it could make the program trust another server.
class PinFile : public PinStore {
public:
    explicit PinFile(QString path);

    // hub-certificate.pem in the settings' folder.
    static QString defaultPath();

    std::optional<CertificatePin> load() const override;
    bool save(const CertificatePin& pin) override;
    bool remove() override;

    const QString& path() const noexcept { return path_; }
    std::string location() const override { return path_.toStdString(); }

private:
    QString path_;
};

} // namespace morrowlamp
