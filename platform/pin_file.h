#pragma once

#include "services/pin_store.h"

#include <QString>

namespace morrowlamp {

// The trusted certificates in files beside the settings, each replaced atomically and
// readable by the user alone. A certificate is public: the files hold no secret, but
// whoever could change one could make the program trust another server.
//
// The first file, hub-certificate.pem, holds the first paired hub's certificate, as a
// version of the program that knows one hub keeps it; every other hub's is in the
// folder hub-certificates beside it, named after the hub's address.
class PinFile : public PinStore {
public:
    explicit PinFile(QString path);

    // hub-certificate.pem in the settings' folder.
    static QString defaultPath();

    std::optional<CertificatePin> load(const std::string& hub) const override;
    bool save(const CertificatePin& pin, Rank rank) override;
    bool remove(const std::string& hub) override;
    std::string location(const std::string& hub) const override;

    const QString& path() const noexcept { return path_; }
    // The file for `hub` in the folder: its address percent-encoded, so that no address
    // can name a path of its own.
    QString pathFor(const std::string& hub) const;

private:
    // The pin a file holds, when it holds one.
    static std::optional<CertificatePin> read(const QString& path);
    // Whether the first file holds `hub`'s pin, or nobody's.
    bool firstIsFor(const std::string& hub) const;

    QString path_;
};

} // namespace morrowlamp
