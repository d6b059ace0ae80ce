#pragma once

#include "core/hub/transport.h"
#include "core/text/l10n.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace morrowlamp {

// The core's transport over Qt Network, on the thread that runs the event loop.
// Every request bypasses caches, keeps to its own timeout, and follows redirects but
// never from https to http. Certificates are checked against the system's
// authorities plus those in the file named by SSL_CERT_FILE, when it is set, so that
// a hub behind a private authority works; verification is never switched off. A
// request may carry a certificate the user trusted for its origin: a server there
// presenting exactly that one is accepted, and such a request never leaves its origin. One that
// cannot be verified otherwise fails the request before anything is sent, with the certificate
// described.
//
// Each origin has a pool of connections of its own. A request that gets no answer (it
// timed out, its connection stood still, was refused or reset) drops its origin's
// pool: connections that a dead tunnel or a wedged proxy left open and silent never
// hold a later request.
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

    // The program ends: every request under way is aborted and none is answered; each
    // manager drops its connections and ends its network thread now.
    void close();

    // The most an answer may hold: a fleet of several hundred thousand servers fits,
    // and a hub that sends more is cut off before it can exhaust memory.
    static constexpr qint64 maxBody = qint64{64} << 20;

    // Requests made through one QNetworkAccessManager before the next request to its
    // origin gets a fresh one. A manager keeps some kilobytes for every connection it ever made
    // (Qt 6.4), and hubs close connections every few requests, so a long-lived one
    // grows for as long as the application runs; a fresh one costs one handshake.
    static constexpr int requestsPerManager = 100;
    // How many managers have served requests so far.
    int managersUsed() const { return managersUsed_; }

private:
    // The manager of the requests to `origin` that trust `pinned`.
    std::shared_ptr<QNetworkAccessManager> manager(const QString& origin, const QByteArray& pinned);
    // A request to `origin` got no answer: its connections are dropped from the pool.
    void retire(const QString& origin);
    void abortAll();

    struct Pool {
        // Shared with the calls under way, so that a retired manager lives until its
        // last answer is in.
        std::shared_ptr<QNetworkAccessManager> manager;
        int requests = 0;
    };
    // By origin and trusted certificate.
    std::map<QString, Pool> pools_;
    // Every manager made, retired ones too, as long as it lives.
    std::vector<std::weak_ptr<QNetworkAccessManager>> managers_;
    int managersUsed_ = 0;
    bool closing_ = false;
    bool closed_ = false; // close(): answers are no longer passed on
    // Gone with the transport: a call that ends after it touches no pool.
    QObject alive_;
    L10n text_;
    QSslConfiguration tls_;
};

} // namespace morrowlamp
