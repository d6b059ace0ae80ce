#pragma once

#include "core/hub/transport.h"

#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <memory>

namespace morrowlamp {

// The core's transport over Qt Network, on the thread that runs the event loop.
// Every request bypasses caches, keeps to its own timeout, and follows redirects but
// never from https to http. Certificates are checked against the system's
// authorities plus those in the file named by SSL_CERT_FILE, when it is set, so that
// a hub behind a private authority works; verification is never switched off.
class QtTransport : public Transport {
public:
    // `extraAuthorities`: a PEM file of further trusted authorities, or empty.
    explicit QtTransport(const QString& extraAuthorities);
    static std::shared_ptr<QtTransport> fromEnvironment();

    std::shared_ptr<TransportCall> perform(const HubRequest& request, Done done) override;

    // The most an answer may hold: a fleet of several hundred thousand servers fits,
    // and a hub that sends more is cut off before it can exhaust memory.
    static constexpr qint64 maxBody = qint64{64} << 20;

private:
    QNetworkAccessManager manager_;
    QSslConfiguration tls_;
};

} // namespace morrowlamp
