#include "platform/qt_transport.h"

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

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

    void expire() {
        if (!finished && reply) {
            timedOut = true;
            reply->abort();
        }
    }

    std::shared_ptr<QNetworkAccessManager> manager;
    QPointer<QNetworkReply> reply;
    QTimer timer;
    Transport::Done done;
    int timeoutSeconds = 0;
    bool finished = false;
    bool cancelled = false;
    bool timedOut = false;
    bool tooLarge = false;
};

TransportResult resultOf(QtCall& call, QNetworkReply& reply) {
    if (call.timedOut) {
        return TransportFailure{QCoreApplication::translate("QtTransport",
                                                            "No answer within %n seconds.", nullptr,
                                                            call.timeoutSeconds)
                                    .toStdString()};
    }
    if (call.tooLarge) {
        return TransportFailure{
            QCoreApplication::translate("QtTransport", "The answer is larger than %1 MiB.")
                .arg(QtTransport::maxBody >> 20)
                .toStdString()};
    }
    if (call.cancelled) {
        return TransportFailure{
            QCoreApplication::translate("QtTransport", "The request was cancelled.").toStdString()};
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return TransportFailure{reply.errorString().toStdString()};
    }
    const QByteArray body = reply.readAll();
    return TransportResponse{status.toInt(), body.toStdString()};
}

} // namespace

QtTransport::QtTransport(const QString& extraAuthorities)
    : tls_(QSslConfiguration::defaultConfiguration()) {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    if (!extraAuthorities.isEmpty()) {
        // Setting authorities turns off Qt's loading of the system's on demand, so
        // the system's go in explicitly beside the extra ones.
        auto authorities = QSslConfiguration::systemCaCertificates();
        authorities += QSslCertificate::fromPath(extraAuthorities, QSsl::Pem);
        tls_.setCaCertificates(authorities);
    }
}

std::shared_ptr<QNetworkAccessManager> QtTransport::manager() {
    if (!manager_ || requestsOnManager_ >= requestsPerManager) {
        // Deleted later, from the event loop: the last reference may go while one
        // of the manager's own replies is being destroyed.
        manager_ = std::shared_ptr<QNetworkAccessManager>(
            new QNetworkAccessManager, [](QNetworkAccessManager* done) { done->deleteLater(); });
        manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        requestsOnManager_ = 0;
        ++managersUsed_;
    }
    ++requestsOnManager_;
    return manager_;
}

std::shared_ptr<QtTransport> QtTransport::fromEnvironment() {
    return std::make_shared<QtTransport>(qEnvironmentVariable("SSL_CERT_FILE"));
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
    call->timeoutSeconds = request.timeoutSeconds;
    const QByteArray body = QByteArray::fromStdString(request.body);
    const QByteArray method = QByteArray::fromStdString(request.method);
    call->manager = manager();
    QNetworkAccessManager& through = *call->manager;
    QNetworkReply* reply = method == "GET"    ? through.get(wire)
                           : method == "POST" ? through.post(wire, body)
                                              : through.sendCustomRequest(wire, method, body);
    call->reply = reply;

    QObject::connect(reply, &QNetworkReply::finished, reply, [call, reply] {
        if (call->finished) {
            return;
        }
        call->finished = true;
        call->timer.stop();
        const TransportResult result = resultOf(*call, *reply);
        reply->deleteLater();
        call->done(result);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [weak = std::weak_ptr(call)](qint64 received, qint64 total) {
                         if (received > maxBody || total > maxBody) {
                             if (const auto live = weak.lock()) {
                                 live->refuseBody();
                             }
                         }
                     });
    call->timer.setSingleShot(true);
    QObject::connect(&call->timer, &QTimer::timeout, reply, [weak = std::weak_ptr(call)] {
        if (const auto live = weak.lock()) {
            live->expire();
        }
    });
    call->timer.start(std::chrono::seconds(request.timeoutSeconds));
    return call;
}

} // namespace morrowlamp
