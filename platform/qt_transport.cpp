#include "platform/qt_transport.h"

#include "core/model/fleet.h"
#include "platform/logging.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <optional>

namespace morrowlamp {

namespace {

// One request under way. Qt reports a timeout and an abort alike ("Operation
// canceled") and aborts synchronously, so the reason is kept here first.
class QtCall : public TransportCall {
public:
    void cancel() override {
        if (!finished && reply) {
            cancelled = true;
            reply->abort();
        }
    }

    void refuseBody() {
        if (!finished && reply) {
            tooLarge = true;
            reply->abort();
        }
    }

    // A redirect this request may not follow: it carries credentials (the token, or a
    // pairing code in its body) and the target is another origin, or the target drops
    // HTTPS.
    void refuseRedirect(const QUrl& target) {
        if (!finished && reply) {
            redirectRefused = true;
            redirectTarget = target;
            reply->abort();
        }
    }

    void expire() {
        if (!finished && reply) {
            timedOut = true;
            reply->abort();
        }
    }

    // Nothing moved on the connection for `stallSeconds`: it is stuck, and goes.
    void stall() {
        if (!finished && reply) {
            stalled = true;
            reply->abort();
        }
    }

    // Something moved: the connection is alive.
    void moved() {
        if (!finished && stallSeconds > 0) {
            stallTimer.start(std::chrono::seconds(stallSeconds));
        }
    }

    std::shared_ptr<QNetworkAccessManager> manager;
    QPointer<QNetworkReply> reply;
    QTimer timer;
    QTimer stallTimer;
    Transport::Done done;
    int timeoutSeconds = 0;
    int stallSeconds = 0;
    bool finished = false;
    bool cancelled = false;
    bool timedOut = false;
    bool stalled = false;
    bool tooLarge = false;
    bool redirectRefused = false;
    QUrl redirectTarget;
    QUrl at;     // where the request went last
    QUrl origin; // where it was sent first
    bool credentials = false;
    QByteArray pinned; // the certificate the user trusted for `origin`, if any
    std::optional<PeerCertificate> untrusted;
    // The answer so far, taken from the reply as it arrives: a large one is then
    // copied a piece at a time rather than all at once when it ends.
    std::string body;
};

// Errors Qt derives from an HTTP status (4xx, 5xx): the status and the body stand, and
// the caller reads them. Every other error (the connection closed early, a broken
// protocol, a proxy, TLS) means the body is not the whole answer, whatever status came
// before it.
bool fromStatus(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return error == QNetworkReply::NoError || (code >= 201 && code <= 299) ||
           (code >= 401 && code <= 499);
}

// Scheme, host and port, as browsers compare them.
bool sameOrigin(const QUrl& one, const QUrl& other) {
    return one.scheme().compare(other.scheme(), Qt::CaseInsensitive) == 0 &&
           one.host().compare(other.host(), Qt::CaseInsensitive) == 0 &&
           one.port(443) == other.port(443);
}

std::chrono::system_clock::time_point timeOf(const QDateTime& at) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

PeerCertificate describe(const QSslCertificate& certificate, bool replacesPinned) {
    QString issuedTo = certificate.subjectInfo(QSslCertificate::CommonName).join(", ");
    if (issuedTo.isEmpty()) {
        issuedTo = certificate.subjectDisplayName();
    }
    return PeerCertificate{certificate.toDer().toStdString(),
                           certificate.digest(QCryptographicHash::Sha256).toStdString(),
                           issuedTo.toStdString(),
                           timeOf(certificate.effectiveDate()),
                           timeOf(certificate.expiryDate()),
                           replacesPinned};
}

// Qt's own description of a failure is English only: ours, in the user's language.
std::string failureText(QNetworkReply::NetworkError error, const L10n& text) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return text.t("The connection was refused.");
    case QNetworkReply::RemoteHostClosedError:
        return text.t("The connection was closed before the answer was complete.");
    case QNetworkReply::HostNotFoundError:
        return text.t("The server's name was not found.");
    case QNetworkReply::SslHandshakeFailedError:
        return text.t("The secure connection could not be made.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return text.t("The network cannot be reached.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return text.t("The proxy did not pass the request on.");
    default:
        return text.t("The connection failed.");
    }
}

// Retry-After as seconds from now: a number of seconds, or an HTTP date.
std::optional<int> retryAfterOf(const QNetworkReply& reply) {
    const QByteArray value = reply.rawHeader("Retry-After").trimmed();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    bool number = false;
    const qlonglong seconds = value.toLongLong(&number);
    if (number) {
        return seconds < 0
                   ? std::nullopt
                   : std::optional<int>(static_cast<int>(std::min<qlonglong>(seconds, 1 << 30)));
    }
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
    if (!at.isValid()) {
        return std::nullopt;
    }
    return static_cast<int>(
        std::clamp<qint64>(QDateTime::currentDateTimeUtc().secsTo(at), 0, 1 << 30));
}

TransportResult resultOf(QtCall& call, QNetworkReply& reply, const L10n& text) {
    if (call.timedOut || call.stalled) {
        const int seconds = call.timedOut ? call.timeoutSeconds : call.stallSeconds;
        return TransportFailure{
            text.t("No answer within {n} seconds.", {{"n", std::to_string(seconds)}})};
    }
    if (call.tooLarge) {
        return TransportFailure{text.t("The answer is larger than {size} MiB.",
                                       {{"size", std::to_string(QtTransport::maxBody >> 20)}})};
    }
    if (call.redirectRefused) {
        const QString target = call.redirectTarget.toString(
            QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        return TransportFailure{
            text.t("The answer redirects to another address ({address}), which is not followed.",
                   {{"address", target.toStdString()}})};
    }
    if (call.untrusted && reply.error() == QNetworkReply::SslHandshakeFailedError) {
        return TransportFailure{failureText(reply.error(), text), std::move(call.untrusted)};
    }
    if (call.cancelled) {
        return TransportFailure{text.t("The request was cancelled.")};
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !fromStatus(reply.error())) {
        return TransportFailure{failureText(reply.error(), text)};
    }
    const QByteArray rest = reply.readAll();
    call.body.append(rest.constData(), static_cast<std::size_t>(rest.size()));
    return TransportResponse{status.toInt(), std::move(call.body), retryAfterOf(reply)};
}

} // namespace

QtTransport::QtTransport(const QString& extraAuthorities, L10n text)
    : text_(std::move(text)), tls_(QSslConfiguration::defaultConfiguration()) {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    if (!extraAuthorities.isEmpty()) {
        // Setting authorities turns off Qt's loading of the system's on demand, so
        // the system's go in explicitly beside the extra ones.
        auto authorities = QSslConfiguration::systemCaCertificates();
        authorities += QSslCertificate::fromPath(extraAuthorities, QSsl::Pem);
        tls_.setCaCertificates(authorities);
    }
}

std::shared_ptr<QNetworkAccessManager> QtTransport::manager(const QString& origin,
                                                            const QByteArray& pinned) {
    // One pool of connections per origin, and per certificate trusted there: a manager
    // reuses its open connections whatever the next request trusts, and a hub whose
    // connections hang must never hold another hub's requests.
    const QString key = origin + ' ' + QString::fromLatin1(pinned.toBase64());
    Pool& pool = pools_[key];
    if (!pool.manager || pool.requests >= requestsPerManager) {
        // Deleted later, from the event loop: the last reference may go while one
        // of the manager's own replies is being destroyed.
        pool.manager = std::shared_ptr<QNetworkAccessManager>(
            new QNetworkAccessManager, [](QNetworkAccessManager* done) { done->deleteLater(); });
        // Every redirect is looked at first (see perform).
        pool.manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
        std::erase_if(managers_, [](const auto& made) { return made.expired(); });
        managers_.emplace_back(pool.manager);
        pool.requests = 0;
        ++managersUsed_;
    }
    ++pool.requests;
    return pool.manager;
}

void QtTransport::retire(const QString& origin) {
    // Its connections may be dead and still open (a tunnel that died, a proxy that
    // hangs): the next request opens fresh ones, and the old manager goes once its
    // last call is over.
    std::erase_if(pools_,
                  [&origin](const auto& pool) { return pool.first.startsWith(origin + ' '); });
}

// A call under way holds its manager, and the manager holds the call's reply: left so,
// the manager would never go, and its network thread would still be working while the
// program ends, racing OpenSSL's clean-up at exit. Each call ends, as a failure, and
// lets go of its manager.
QtTransport::~QtTransport() {
    abortAll(); // the calls end now as failures of no path
}

void QtTransport::close() {
    closed_ = true;
    abortAll();
    // Each manager's connections, and the thread they live in, go now, while the program
    // still stands: a manager that went later, its thread still holding an aborted
    // request's connection, left that connection's TLS state behind at exit.
    for (const auto& made : managers_) {
        if (const auto live = made.lock()) {
            live->clearConnectionCache();
        }
    }
}

void QtTransport::abortAll() {
    closing_ = true;
    for (const auto& made : managers_) {
        if (const auto live = made.lock()) {
            for (auto* reply : live->findChildren<QNetworkReply*>()) {
                reply->abort();
            }
        }
    }
}

std::shared_ptr<QtTransport> QtTransport::fromEnvironment(const L10n& text) {
    return std::make_shared<QtTransport>(qEnvironmentVariable("SSL_CERT_FILE"), text);
}

std::shared_ptr<TransportCall> QtTransport::perform(const HubRequest& request, Done done) {
    QNetworkRequest wire(QUrl(QString::fromStdString(request.url), QUrl::StrictMode));
    for (const auto& [name, value] : request.headers) {
        wire.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    if (request.bypassCache) {
        wire.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                          QNetworkRequest::AlwaysNetwork);
        wire.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }
    wire.setSslConfiguration(tls_);

    auto call = std::make_shared<QtCall>();
    call->done = std::move(done);
    call->at = wire.url();
    call->origin = wire.url();
    call->pinned = QByteArray::fromStdString(request.pinnedCertificate);
    call->credentials =
        !request.body.empty() ||
        std::any_of(request.headers.begin(), request.headers.end(), [](const auto& header) {
            return QByteArray::fromStdString(header.first)
                       .compare("Authorization", Qt::CaseInsensitive) == 0;
        });
    call->timeoutSeconds = request.timeoutSeconds;
    call->stallSeconds = request.stallSeconds;
    const QByteArray body = QByteArray::fromStdString(request.body);
    const QByteArray method = QByteArray::fromStdString(request.method);
    const QString origin = wire.url()
                               .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                         QUrl::RemoveQuery | QUrl::RemoveFragment)
                               .toString();
    call->manager = manager(origin, call->pinned);
    QNetworkAccessManager& through = *call->manager;
    QNetworkReply* reply = method == "GET"    ? through.get(wire)
                           : method == "POST" ? through.post(wire, body)
                                              : through.sendCustomRequest(wire, method, body);
    call->reply = reply;

    const QPointer<QObject> transport = &alive_;
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [this, transport, call, reply, origin, text = text_] {
                         if (call->finished) {
                             return;
                         }
                         call->finished = true;
                         call->timer.stop();
                         call->stallTimer.stop();
                         // The manager may go once its last answer is in, whoever still
                         // holds the call.
                         const auto manager = std::move(call->manager);
                         TransportResult result = resultOf(*call, *reply, text);
                         // No answer: the connection it went over may be one that never
                         // will answer again.
                         if (transport && !closing_ && !call->cancelled &&
                             std::holds_alternative<TransportFailure>(result) &&
                             !std::get<TransportFailure>(result).untrusted) {
                             qCDebug(netLog).noquote()
                                 << "no answer from" << origin << "("
                                 << (call->stalled    ? "it stood still"
                                     : call->timedOut ? "it timed out"
                                                      : reply->errorString())
                                 << "): its next request goes over new connections";
                             retire(origin);
                         }
                         reply->deleteLater();
                         if (transport && closed_) {
                             return;
                         }
                         call->done(std::move(result));
                     });
    // Like curl and browsers, credentials never leave their origin: such a redirect is
    // refused outright rather than followed without them, since a hub that sends its
    // API elsewhere is misconfigured or hostile, and the other origin's answer to a
    // request without the token would read as a revoked pairing. Requests without
    // credentials follow redirects that keep HTTPS.
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [weak = std::weak_ptr(call), reply](const QUrl& target) {
                         const auto live = weak.lock();
                         if (!live) {
                             return;
                         }
                         // The reply already names the target here: compare with
                         // where the request was last sent.
                         const QUrl from = live->at;
                         const bool keepsHttps =
                             target.scheme().compare("https", Qt::CaseInsensitive) == 0 ||
                             from.scheme().compare("http", Qt::CaseInsensitive) == 0;
                         // A request that trusts a pinned certificate stays at its
                         // origin as well: Qt would carry the errors it was told to
                         // ignore over to the target, and with them the trust.
                         const bool mayLeave = !live->credentials && live->pinned.isEmpty();
                         if (keepsHttps && (mayLeave || sameOrigin(from, target))) {
                             live->at = target;
                             live->body.clear(); // what came so far is not the answer
                             Q_EMIT reply->redirectAllowed();
                         } else {
                             // Origins only: a path or query could carry more than
                             // an address.
                             qCDebug(netLog)
                                 << "refused a redirect from"
                                 << from.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                                  QUrl::RemoveQuery)
                                 << "to"
                                 << target.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                                    QUrl::RemoveQuery)
                                 << (keepsHttps ? "(another origin)" : "(it drops HTTPS)");
                             live->refuseRedirect(target);
                         }
                     });
    // A certificate this computer cannot verify: accepted only when it is exactly the
    // one the user trusted for the request's own origin (a redirect elsewhere gets
    // the usual checks alone); otherwise kept, for the user to look at.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [weak = std::weak_ptr(call), reply](const QList<QSslError>& errors) {
                         const auto live = weak.lock();
                         if (!live || live->finished) {
                             return;
                         }
                         QSslCertificate presented = reply->sslConfiguration().peerCertificate();
                         if (presented.isNull() && !errors.isEmpty()) {
                             presented = errors.first().certificate();
                         }
                         if (presented.isNull()) {
                             return;
                         }
                         if (!sameOrigin(live->at, live->origin)) {
                             return;
                         }
                         if (!live->pinned.isEmpty() && presented.toDer() == live->pinned) {
                             reply->ignoreSslErrors(errors);
                             return;
                         }
                         QStringList why;
                         for (const auto& error : errors) {
                             why << error.errorString();
                         }
                         qCDebug(netLog).noquote()
                             << "TLS refused" << live->origin.host() << "port"
                             << live->origin.port(443) << ":" << why.join("; ")
                             << (live->pinned.isEmpty() ? "(no certificate trusted for it)"
                                                        : "(not the certificate trusted for it)");
                         live->untrusted = describe(presented, !live->pinned.isEmpty());
                     });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak = std::weak_ptr(call), reply] {
        if (const auto live = weak.lock(); live && !live->finished) {
            live->moved();
            const QByteArray piece = reply->readAll();
            live->body.append(piece.constData(), static_cast<std::size_t>(piece.size()));
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [weak = std::weak_ptr(call)](qint64 received, qint64 total) {
                         const auto live = weak.lock();
                         if (!live) {
                             return;
                         }
                         if (received > maxBody || total > maxBody) {
                             live->refuseBody();
                         } else if (total > 0) {
                             // One buffer of the announced size, with the room the
                             // decoder reads ahead: no growing copies, none before decoding.
                             live->body.reserve(static_cast<std::size_t>(total) + Fleet::readAhead);
                         }
                     });
    call->timer.setSingleShot(true);
    QObject::connect(&call->timer, &QTimer::timeout, reply, [weak = std::weak_ptr(call)] {
        if (const auto live = weak.lock()) {
            live->expire();
        }
    });
    call->timer.start(std::chrono::seconds(request.timeoutSeconds));
    call->stallTimer.setSingleShot(true);
    QObject::connect(&call->stallTimer, &QTimer::timeout, reply, [weak = std::weak_ptr(call)] {
        if (const auto live = weak.lock()) {
            live->stall();
        }
    });
    for (const auto progress : {&QNetworkReply::encrypted, &QNetworkReply::metaDataChanged}) {
        QObject::connect(reply, progress, reply, [weak = std::weak_ptr(call)] {
            if (const auto live = weak.lock()) {
                live->moved();
            }
        });
    }
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [weak = std::weak_ptr(call)] {
        if (const auto live = weak.lock()) {
            live->moved();
        }
    });
    call->moved();
    return call;
}

} // namespace morrowlamp
