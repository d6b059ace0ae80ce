#include "platform/qt_transport.h"

#include "core/hub/http_response_reader.h"
#include "core/model/fleet.h"
#include "platform/logging.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QNetworkProxyFactory>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace morrowlamp {

namespace {

// What the socket holds before the answer so far is taken: past it, the socket stops
// reading from the network until it is, so that a peer sending faster than it is read
// fills the system's buffers, not ours.
constexpr qint64 socketBuffer = qint64{256} << 10;
// A connection left idle longer is not used again: the hub has most likely closed it.
constexpr std::chrono::seconds idleLongest{30};
// The longest a connection may stand still before its request is written, whatever the
// request allows after: only a wait's answer is silent by design, never a handshake.
// (Qt's socket can also miss a reset that comes before it sees the connection made,
// and would wait out its own 30 seconds.)
constexpr int connectStall = 10;

// Scheme, host and port, as browsers compare them.
bool sameOrigin(const QUrl& one, const QUrl& other) {
    return one.scheme().compare(other.scheme(), Qt::CaseInsensitive) == 0 &&
           one.host().compare(other.host(), Qt::CaseInsensitive) == 0 &&
           one.port(one.scheme() == "http" ? 80 : 443) ==
               other.port(other.scheme() == "http" ? 80 : 443);
}

bool isHttps(const QUrl& url) {
    return url.scheme().compare("https", Qt::CaseInsensitive) == 0;
}

int portOf(const QUrl& url) {
    return url.port(isHttps(url) ? 443 : 80);
}

// Scheme, host and port: where a connection goes. A path or query could carry more
// than an address, so logs name origins alone.
QString originOf(const QUrl& url) {
    return url
        .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                  QUrl::RemoveFragment)
        .toString();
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
std::string failureText(QAbstractSocket::SocketError error, const L10n& text) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return text.t("The connection was refused.");
    case QAbstractSocket::RemoteHostClosedError:
        return text.t("The connection was closed before the answer was complete.");
    case QAbstractSocket::HostNotFoundError:
        return text.t("The server's name was not found.");
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return text.t("The secure connection could not be made.");
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
        return text.t("The network cannot be reached.");
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return text.t("The proxy did not pass the request on.");
    default:
        return text.t("The connection failed.");
    }
}

// Retry-After as seconds from now: a number of seconds, or an HTTP date.
std::optional<int> retryAfterOf(std::optional<std::string_view> field) {
    if (!field || field->empty()) {
        return std::nullopt;
    }
    const QByteArray value = QByteArray(field->data(), static_cast<qsizetype>(field->size()));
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

// Whether a header may go on the wire as given: nothing in it can end its line.
bool sendable(const std::string& text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

struct SocketDeleter {
    void operator()(QSslSocket* socket) const {
        // Never from under one of its own signals.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
};
using Socket = std::unique_ptr<QSslSocket, SocketDeleter>;

class QtCall;

} // namespace

struct QtTransport::Shared {
    struct Idle {
        Socket socket;
        QDeadlineTimer since;
        QList<QMetaObject::Connection> listening;
    };

    explicit Shared(L10n words) : text(std::move(words)) {}

    // An idle connection to `key`, if one is still open.
    Socket take(const QString& key);
    // `socket` answered in full and may carry the next request to `key`.
    void keep(const QString& key, Socket socket);
    // A request to `origin` got no answer: its idle connections go.
    void retire(const QString& origin);
    void forget(QSslSocket* socket);

    L10n text;
    QSslConfiguration tls;
    std::map<QString, std::vector<Idle>> idle; // by origin and trusted certificate
    std::vector<std::weak_ptr<QtCall>> calls;
    int opened = 0;
    bool closing = false; // the transport goes: calls under way end
    bool closed = false;  // close(): answers are no longer passed on
};

namespace {

// One request under way, with its redirects: a connection taken from the pool or
// opened, the request written, the answer read within bounds.
class QtCall : public TransportCall, public std::enable_shared_from_this<QtCall> {
public:
    QtCall(std::weak_ptr<QtTransport::Shared> shared, const L10n& text, const HubRequest& request,
           Transport::Done done)
        : shared_(std::move(shared)), done_(std::move(done)), words_(text),
          url_(QString::fromStdString(request.url), QUrl::StrictMode), origin_(url_),
          method_(QByteArray::fromStdString(request.method)),
          body_(QByteArray::fromStdString(request.body)), headers_(request.headers),
          pinned_(QByteArray::fromStdString(request.pinnedCertificate)),
          timeoutSeconds_(request.timeoutSeconds), stallSeconds_(request.stallSeconds) {
        credentials_ = !request.body.empty() ||
                       std::any_of(headers_.begin(), headers_.end(), [](const auto& header) {
                           return QByteArray::fromStdString(header.first)
                                      .compare("Authorization", Qt::CaseInsensitive) == 0;
                       });
    }

    void start() {
        // A call lives until it ends, whoever holds it.
        self_ = shared_from_this();
        timer_.setSingleShot(true);
        stallTimer_.setSingleShot(true);
        const std::weak_ptr<QtCall> weak = weak_from_this();
        QObject::connect(&timer_, &QTimer::timeout, [weak, this] {
            if (const auto live = weak.lock()) {
                noAnswer(timeoutSeconds_, "it timed out");
            }
        });
        QObject::connect(&stallTimer_, &QTimer::timeout, [weak, this] {
            if (const auto live = weak.lock()) {
                noAnswer(stallTimer_.interval() / 1000, "it stood still");
            }
        });
        timer_.start(std::chrono::seconds(timeoutSeconds_));
        moved();
        if (!url_.isValid() || (!isHttps(url_) && url_.scheme() != "http") ||
            url_.host().isEmpty()) {
            finish(TransportFailure{text().t("The connection failed.")}); // answered later
            return;
        }
        connectTo();
    }

    void cancel() override {
        if (!finished_) {
            cancelled_ = true;
            finish(TransportFailure{text().t("The request was cancelled.")}, true);
        }
    }

    // The transport goes: the call ends now, as cancelled unless its answer is in.
    void end() {
        if (!finished_) {
            cancel();
        } else if (result_) {
            const auto self = shared_from_this();
            deliver();
        }
    }

    // The program ends: no answer goes anywhere.
    void drop() {
        if (!finished_) {
            finished_ = true;
            timer_.stop();
            stallTimer_.stop();
            socket_.reset();
            self_.reset();
        }
        result_.reset();
    }

private:
    const L10n& text() const { return words_; }

    QString key() const { return originOf(url_) + ' ' + QString::fromLatin1(trusted().toBase64()); }

    // The certificate trusted where the request is now: a redirect elsewhere gets the
    // usual checks alone.
    QByteArray trusted() const { return sameOrigin(url_, origin_) ? pinned_ : QByteArray(); }

    void connectTo() {
        const auto shared = shared_.lock();
        if (!shared) {
            return;
        }
        reused_ = false;
        if (auto kept = shared->take(key())) {
            reused_ = true;
            attach(std::move(kept));
            send();
            return;
        }
        Socket socket(new QSslSocket);
        ++shared->opened;
        socket->setReadBufferSize(socketBuffer);
        const QList<QNetworkProxy> proxies =
            QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url_));
        if (!proxies.isEmpty()) {
            socket->setProxy(proxies.first());
        }
        QSslConfiguration tls = shared->tls;
        tls.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        socket->setSslConfiguration(tls);
        attach(std::move(socket));
        if (isHttps(url_)) {
            socket_->connectToHostEncrypted(url_.host(), static_cast<quint16>(portOf(url_)));
        } else {
            socket_->connectToHost(url_.host(), static_cast<quint16>(portOf(url_)));
        }
    }

    void attach(Socket socket) {
        socket_ = std::move(socket);
        QSslSocket* on = socket_.get();
        const std::weak_ptr<QtCall> weak = weak_from_this();
        const auto ifLive = [weak](auto action) {
            return [weak, action](auto&&... args) {
                if (const auto live = weak.lock(); live && !live->finished_) {
                    action(*live, args...);
                }
            };
        };
        auto& made = listening_;
        made.clear();
        made << QObject::connect(on, &QSslSocket::connected, on, ifLive([](QtCall& call) {
                                     call.moved();
                                     if (!isHttps(call.url_)) {
                                         call.send();
                                     }
                                 }));
        made << QObject::connect(on, &QSslSocket::encrypted, on, ifLive([](QtCall& call) {
                                     call.moved();
                                     call.send();
                                 }));
        made << QObject::connect(
            on, &QSslSocket::bytesWritten, on, ifLive([](QtCall& call, qint64) {
                call.written_ = call.sent_ && call.socket_->bytesToWrite() == 0;
                call.moved();
            }));
        made << QObject::connect(on, &QSslSocket::readyRead, on,
                                 ifLive([](QtCall& call) { call.read(); }));
        made << QObject::connect(on, &QSslSocket::sslErrors, on,
                                 ifLive([](QtCall& call, const QList<QSslError>& errors) {
                                     call.checkCertificate(errors);
                                 }));
        // A close can come without an error (an orderly end while the answer is read
        // to the close, or a reset TLS saw first).
        made << QObject::connect(on, &QSslSocket::disconnected, on, ifLive([](QtCall& call) {
                                     call.failed(QAbstractSocket::RemoteHostClosedError);
                                 }));
        made << QObject::connect(
            on, &QSslSocket::errorOccurred, on,
            ifLive([](QtCall& call, QAbstractSocket::SocketError error) { call.failed(error); }));
    }

    void send() {
        if (sent_) {
            return;
        }
        sent_ = true;
        HttpResponseReader::Limits limits;
        limits.headerBytes = static_cast<std::size_t>(QtTransport::maxHeader);
        limits.headerFields = QtTransport::maxHeaderFields;
        limits.bodyBytes = static_cast<std::size_t>(QtTransport::maxBody);
        limits.bodyPadding = Fleet::readAhead;
        reader_.emplace(limits, method_ == "HEAD");

        QByteArray target =
            url_.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty()) {
            target = "/";
        }
        QByteArray host =
            url_.toEncoded(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemovePath |
                           QUrl::RemoveQuery | QUrl::RemoveFragment);
        host.remove(0, 2); // the "//" before the authority
        QByteArray wire = method_ + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto& [name, value] : headers_) {
            if (!sendable(name) || !sendable(value) || name.empty()) {
                finish(TransportFailure{text().t("The connection failed.")});
                return;
            }
            wire +=
                QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
        }
        if (!body_.isEmpty() || method_ == "POST" || method_ == "PUT") {
            wire += "Content-Length: " + QByteArray::number(body_.size()) + "\r\n";
        }
        wire += "\r\n" + body_;
        socket_->write(wire);
        // Now, not from the flush the socket queues for itself: a request written from
        // within the last answer's own signal (the next wait, sent as the last one ends)
        // had that flush lost, and sat in the buffer for good.
        socket_->flush();
    }

    void read() {
        moved();
        while (socket_ && socket_->bytesAvailable() > 0 && reader_) {
            const QByteArray piece = socket_->read(socketBuffer);
            reader_->take(
                std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
            if (reader_->fault() != HttpResponseReader::Fault::none) {
                refused();
                return;
            }
            if (reader_->complete()) {
                answered();
                return;
            }
        }
    }

    void failed(QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError && reader_) {
            // What was still buffered comes first.
            read();
            if (finished_) {
                return;
            }
            if (reused_ && !reader_->started() && !resent_ && method_ == "GET") {
                // The hub closed the kept connection as the request went: once more, on
                // a connection of its own.
                resent_ = true;
                sent_ = false;
                written_ = false;
                reader_.reset();
                socket_.reset();
                // From the event loop, not from under the old socket's signal.
                QTimer::singleShot(0, &timer_, [weak = weak_from_this()] {
                    if (const auto live = weak.lock(); live && !live->finished_) {
                        live->connectTo();
                    }
                });
                return;
            }
            reader_->closed();
            if (reader_->complete()) {
                answered();
            } else {
                refused();
            }
            return;
        }
        if (error == QAbstractSocket::SslHandshakeFailedError && untrusted_) {
            finish(TransportFailure{failureText(error, text()), std::move(untrusted_)});
            return;
        }
        log(socket_ ? socket_->errorString() : QString());
        finish(TransportFailure{failureText(error, text())});
    }

    // A certificate this computer cannot verify: accepted only when it is exactly the
    // one the user trusted for the request's own origin; otherwise kept, for the user
    // to look at.
    void checkCertificate(const QList<QSslError>& errors) {
        QSslCertificate presented = socket_->peerCertificate();
        if (presented.isNull() && !errors.isEmpty()) {
            presented = errors.first().certificate();
        }
        if (presented.isNull()) {
            return;
        }
        const QByteArray pinned = trusted();
        if (!pinned.isEmpty() && presented.toDer() == pinned) {
            socket_->ignoreSslErrors(errors);
            return;
        }
        QStringList why;
        for (const auto& error : errors) {
            why << error.errorString();
        }
        qCDebug(netLog).noquote() << "TLS refused" << url_.host() << "port" << portOf(url_) << ":"
                                  << why.join("; ")
                                  << (pinned.isEmpty() ? "(no certificate trusted for it)"
                                                       : "(not the certificate trusted for it)");
        untrusted_ = describe(presented, !pinned_.isEmpty());
    }

    // The reader stopped at a bound, or the peer broke the protocol or closed early.
    void refused() {
        using Fault = HttpResponseReader::Fault;
        switch (reader_ ? reader_->fault() : Fault::cutShort) {
        case Fault::bodyTooLarge:
            log("more body than it may hold");
            finish(
                TransportFailure{text().t("The answer is larger than {size} MiB.",
                                          {{"size", std::to_string(QtTransport::maxBody >> 20)}})});
            return;
        case Fault::headersTooLarge:
            qCWarning(netLog).noquote()
                << originOf(url_) << "sent more header than" << QtTransport::maxHeader << "bytes or"
                << QtTransport::maxHeaderFields << "fields: cut off";
            finish(TransportFailure{
                text().t("The answer's headers are larger than {size} KiB.",
                         {{"size", std::to_string(QtTransport::maxHeader >> 10)}})});
            return;
        case Fault::malformed:
            qCWarning(netLog).noquote() << originOf(url_) << "answered with no HTTP/1.x response";
            finish(
                TransportFailure{text().t("The answer is not HTTP that this program can read.")});
            return;
        case Fault::cutShort:
        case Fault::none:
            log("closed early");
            finish(TransportFailure{
                text().t("The connection was closed before the answer was complete.")});
            return;
        }
    }

    void answered() {
        if (!reader_) {
            return;
        }
        const int status = reader_->status();
        const auto location = reader_->field("location");
        if (location &&
            (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)) {
            redirect(status,
                     QString::fromUtf8(location->data(), static_cast<qsizetype>(location->size())));
            return;
        }
        TransportResponse response{status, reader_->takeBody(),
                                   retryAfterOf(reader_->field("retry-after"))};
        release();
        finish(std::move(response));
    }

    // Like curl and browsers, credentials never leave their origin: such a redirect is
    // refused outright rather than followed without them, since a hub that sends its
    // API elsewhere is misconfigured or hostile, and the other origin's answer to a
    // request without the token would read as a revoked pairing. A request that trusts
    // a pinned certificate stays at its origin as well. Others follow redirects that
    // keep HTTPS.
    void redirect(int status, const QString& location) {
        const QUrl target = url_.resolved(QUrl(location, QUrl::StrictMode));
        const bool keepsHttps = isHttps(target) || (!isHttps(url_) && target.scheme() == "http");
        const bool mayLeave = !credentials_ && pinned_.isEmpty();
        if (!target.isValid() || !keepsHttps || (!mayLeave && !sameOrigin(url_, target))) {
            qCDebug(netLog) << "refused a redirect from" << originOf(url_) << "to"
                            << originOf(target)
                            << (keepsHttps ? "(another origin)" : "(it drops HTTPS)");
            finish(TransportFailure{text().t(
                "The answer redirects to another address ({address}), which is not followed.",
                {{"address", originOf(target).toStdString()}})});
            return;
        }
        if (++redirects_ > QtTransport::maxRedirects) {
            log("too many redirects");
            finish(TransportFailure{text().t("The connection failed.")});
            return;
        }
        if (status == 303 || ((status == 301 || status == 302) && method_ == "POST")) {
            method_ = "GET";
            body_.clear();
        }
        release();
        url_ = target;
        sent_ = false;
        written_ = false;
        resent_ = false;
        reader_.reset();
        connectTo();
    }

    // Only this call's own connections to the socket's signals go: Qt's own stay.
    void unlisten() {
        for (const auto& connection : std::exchange(listening_, {})) {
            QObject::disconnect(connection);
        }
    }

    // The connection answered in full: the next request to its origin may use it.
    void release() {
        const auto shared = shared_.lock();
        if (shared && socket_ && reader_ && reader_->reusable() &&
            socket_->state() == QAbstractSocket::ConnectedState) {
            unlisten();
            shared->keep(key(), std::move(socket_));
        }
        socket_.reset();
    }

    void noAnswer(int seconds, const char* why) {
        log(why);
        finish(TransportFailure{
            text().t("No answer within {n} seconds.", {{"n", std::to_string(seconds)}})});
    }

    // Something moved: the connection is alive.
    void moved() {
        const int seconds =
            written_ ? stallSeconds_
                     : (stallSeconds_ > 0 ? std::min(stallSeconds_, connectStall) : connectStall);
        if (!finished_ && seconds > 0) {
            stallTimer_.start(std::chrono::seconds(seconds));
        } else {
            stallTimer_.stop();
        }
    }

    void log(const QString& why) const {
        qCDebug(netLog).noquote() << "no answer from" << originOf(url_) << "(" << why << ")";
    }

    // Ends the call. Its callback runs from the event loop, not from under one of the
    // socket's signals: the caller's next request may take this very connection, and
    // an answer to it that arrived while the socket was still in its readyRead would
    // never be signalled again. A cancellation is answered at once, as the caller asked.
    void finish(TransportResult result, bool now = false) {
        if (finished_) {
            return;
        }
        finished_ = true;
        timer_.stop();
        stallTimer_.stop();
        socket_.reset();
        const auto shared = shared_.lock();
        // No answer: the connections it could have gone over may be ones that never
        // will answer again.
        if (shared && !shared->closing && !cancelled_ &&
            std::holds_alternative<TransportFailure>(result) &&
            !std::get<TransportFailure>(result).untrusted) {
            shared->retire(originOf(url_));
        }
        result_ = std::move(result);
        // Held until the callback has run: the caller may let go of the call there.
        auto self = std::move(self_);
        if (now) {
            deliver();
            return;
        }
        QTimer::singleShot(0, &timer_, [self = std::move(self)] { self->deliver(); });
    }

    void deliver() {
        const auto shared = shared_.lock();
        if ((shared && shared->closed) || !result_) {
            return;
        }
        auto result = std::move(*result_);
        result_.reset();
        done_(std::move(result));
    }

    std::weak_ptr<QtTransport::Shared> shared_;
    Transport::Done done_;
    L10n words_;
    QUrl url_;    // where the request goes now
    QUrl origin_; // where it was sent first
    QByteArray method_;
    QByteArray body_;
    std::vector<std::pair<std::string, std::string>> headers_;
    QByteArray pinned_; // the certificate the user trusted for `origin_`, if any
    bool credentials_ = false;
    int timeoutSeconds_ = 0;
    int stallSeconds_ = 0;
    QTimer timer_;
    QTimer stallTimer_;
    Socket socket_;
    std::optional<HttpResponseReader> reader_;
    std::optional<PeerCertificate> untrusted_;
    int redirects_ = 0;
    bool reused_ = false; // the connection served an earlier request
    bool resent_ = false;
    bool sent_ = false;
    bool written_ = false; // the request is all on the wire
    bool finished_ = false;
    bool cancelled_ = false;
    std::shared_ptr<QtCall> self_;             // while under way
    std::optional<TransportResult> result_;    // until the callback has it
    QList<QMetaObject::Connection> listening_; // to the socket's signals
};

} // namespace

Socket QtTransport::Shared::take(const QString& key) {
    const auto found = idle.find(key);
    if (found == idle.end()) {
        return nullptr;
    }
    auto& kept = found->second;
    while (!kept.empty()) {
        Idle last = std::move(kept.back());
        kept.pop_back();
        if (!last.since.hasExpired() && last.socket->state() == QAbstractSocket::ConnectedState) {
            for (const auto& connection : last.listening) {
                QObject::disconnect(connection);
            }
            return std::move(last.socket);
        }
    }
    idle.erase(found);
    return nullptr;
}

void QtTransport::Shared::keep(const QString& key, Socket socket) {
    QSslSocket* on = socket.get();
    // Anything from an idle connection (a close, bytes no request asked for) ends it.
    // The pool owns its sockets, so it outlives their signals.
    QList<QMetaObject::Connection> listening{
        QObject::connect(on, &QSslSocket::readyRead, on, [this, on] { forget(on); }),
        QObject::connect(on, &QSslSocket::disconnected, on, [this, on] { forget(on); }),
        QObject::connect(on, &QSslSocket::errorOccurred, on, [this, on] { forget(on); })};
    idle[key].push_back(Idle{std::move(socket), QDeadlineTimer(idleLongest), listening});
}

void QtTransport::Shared::forget(QSslSocket* socket) {
    for (auto& [key, kept] : idle) {
        std::erase_if(kept, [socket](const Idle& one) { return one.socket.get() == socket; });
    }
}

void QtTransport::Shared::retire(const QString& origin) {
    std::erase_if(idle,
                  [&origin](const auto& pool) { return pool.first.startsWith(origin + ' '); });
}

QtTransport::QtTransport(const QString& extraAuthorities, L10n text)
    : shared_(std::make_shared<Shared>(std::move(text))) {
    shared_->tls = QSslConfiguration::defaultConfiguration();
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    if (!extraAuthorities.isEmpty()) {
        // Setting authorities turns off Qt's loading of the system's on demand, so
        // the system's go in explicitly beside the extra ones.
        auto authorities = QSslConfiguration::systemCaCertificates();
        authorities += QSslCertificate::fromPath(extraAuthorities, QSsl::Pem);
        shared_->tls.setCaCertificates(authorities);
    }
}

QtTransport::~QtTransport() {
    shared_->closing = true;
    // The calls end now as cancelled. A callback may start another call: by index, as
    // the list may grow meanwhile (a call made now ends at once too).
    try {
        std::size_t next = 0;
        while (next < shared_->calls.size()) {
            if (const auto live = shared_->calls[next].lock()) {
                live->end();
            }
            ++next;
        }
    } catch (const std::exception& error) {
        // A caller's callback that throws as the transport goes has nowhere to go.
        qCWarning(netLog) << "a call's callback failed as the transport went:" << error.what();
    } catch (...) {
        qCWarning(netLog) << "a call's callback failed as the transport went";
    }
    shared_->idle.clear();
}

void QtTransport::close() {
    shared_->closing = true;
    shared_->closed = true;
    for (const auto& weak : shared_->calls) {
        if (const auto live = weak.lock()) {
            live->drop();
        }
    }
    shared_->idle.clear();
}

int QtTransport::connectionsOpened() const {
    return shared_->opened;
}

std::shared_ptr<QtTransport> QtTransport::fromEnvironment(const L10n& text) {
    return std::make_shared<QtTransport>(qEnvironmentVariable("SSL_CERT_FILE"), text);
}

std::shared_ptr<TransportCall> QtTransport::perform(const HubRequest& request, Done done) {
    auto call = std::make_shared<QtCall>(shared_, shared_->text, request, std::move(done));
    std::erase_if(shared_->calls, [](const auto& one) { return one.expired(); });
    shared_->calls.push_back(call);
    call->start();
    return call;
}

} // namespace morrowlamp
