#pragma once

#include "core/hub/transport.h"
#include "core/text/l10n.h"

#include <QSslConfiguration>
#include <QString>
#include <memory>

namespace morrowlamp {

// The core's transport: HTTP/1.1 of its own over Qt's sockets, on the thread that runs
// the event loop. Its own so that everything a hub sends is bounded: 64 KiB of header
// (Qt's HTTP keeps a header without end), 64 MiB of body, and a socket buffer that
// stops reading while the answer so far is being taken. Nothing is cached, and
// redirects are followed but never from https to http. Certificates are checked against
// the system's authorities plus those in the file named by SSL_CERT_FILE, when it is
// set, so that a hub behind a private authority works; verification is never switched
// off. A request may carry a certificate the user trusted for its origin: a server
// there presenting exactly that one is accepted, and such a request never leaves its
// origin. One that cannot be verified otherwise fails the request before anything is
// sent, with the certificate described.
//
// Connections are kept open for the next request to their origin (and trusted
// certificate). A request that gets no answer (it timed out, its connection stood
// still, was refused or reset) drops its origin's idle connections: connections that a
// dead tunnel or a wedged proxy left open and silent never hold a later request.
class QtTransport : public Transport {
public:
    // `extraAuthorities`: a PEM file of further trusted authorities, or empty. `text`
    // words the failures.
    explicit QtTransport(const QString& extraAuthorities, L10n text = L10n::init("en", {}));
    // Requests still under way end as cancelled.
    ~QtTransport() override;
    QtTransport(const QtTransport&) = delete;
    QtTransport& operator=(const QtTransport&) = delete;
    static std::shared_ptr<QtTransport> fromEnvironment(const L10n& text);

    std::shared_ptr<TransportCall> perform(const HubRequest& request, Done done) override;

    // The program ends: every request under way is aborted and none is answered; every
    // connection closes now.
    void close();

    // The most an answer may hold: a fleet of several hundred thousand servers fits,
    // and a hub that sends more is cut off before it can exhaust memory.
    static constexpr qint64 maxBody = qint64{64} << 20;
    // The most its status line and header fields may hold, in all.
    static constexpr qint64 maxHeader = qint64{64} << 10;
    static constexpr int maxHeaderFields = 100;
    // Redirects followed for one request.
    static constexpr int maxRedirects = 10;

    // Connections opened so far.
    int connectionsOpened() const;

    // What the calls share with the transport, and keep only as long as it lives.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace morrowlamp
