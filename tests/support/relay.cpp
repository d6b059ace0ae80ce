#include "tests/support/relay.h"

#include <QTimer>
#include <sys/socket.h>
#include <utility>

namespace morrowlamp::testing {

struct Relay::Link {
    std::unique_ptr<QTcpSocket> client;
    std::unique_ptr<QTcpSocket> upstream;
    bool frozen = false;
};

namespace {

// Closes with a reset (RST) rather than an orderly end, as a crashed hub or a
// firewall's reject does.
void resetNow(QTcpSocket& socket) {
    if (socket.socketDescriptor() >= 0) {
        const linger hard{1, 0};
        ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                     sizeof hard);
    }
    socket.abort();
}

} // namespace

Relay::Relay(quint16 target, QObject* parent) : QObject(parent), target_(target) {
    connect(&server_, &QTcpServer::newConnection, this, &Relay::incoming);
    listen();
}

Relay::~Relay() {
    // Aborting a socket signals `disconnected` at once, whose handler drops the link
    // from the list: take the list first, and hear no more from the sockets.
    const auto links = std::exchange(links_, {});
    for (const auto& link : links) {
        for (QTcpSocket* side : {link->client.get(), link->upstream.get()}) {
            side->disconnect(this);
            side->abort();
        }
    }
}

std::string Relay::base() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

void Relay::listen() {
    server_.listen(QHostAddress::LocalHost, port_);
    port_ = server_.serverPort();
}

int Relay::open() const {
    return static_cast<int>(links_.size());
}

void Relay::set(Mode mode) {
    mode_ = mode;
    switch (mode) {
    case Mode::pass:
        if (!server_.isListening()) {
            listen();
        }
        break;
    case Mode::dead:
        for (const auto& link : links_) {
            link->frozen = true;
        }
        break;
    case Mode::reset:
    case Mode::refuse: {
        const auto links = links_;
        links_.clear();
        for (const auto& link : links) {
            resetNow(*link->client);
            link->upstream->abort();
        }
        if (mode == Mode::refuse) {
            server_.close();
        }
        break;
    }
    }
}

void Relay::incoming() {
    while (QTcpSocket* accepted = server_.nextPendingConnection()) {
        ++accepted_;
        auto link = std::make_shared<Link>();
        link->client.reset(accepted);
        accepted->setParent(nullptr);
        if (mode_ == Mode::reset) {
            // A moment after the accept, as a peer across a network resets: a reset
            // that beats the client's own word of the connection leaves Qt's socket
            // connecting for good, which only a peer in this very process can do.
            QTimer::singleShot(20, this, [link] { resetNow(*link->client); });
            continue;
        }
        link->frozen =
            mode_ == Mode::dead || (stallShare_ > 0 && random_.generateDouble() < stallShare_);
        link->upstream = std::make_unique<QTcpSocket>();
        const std::weak_ptr<Link> weak = link;
        const auto drop = [this, weak] {
            if (const auto live = weak.lock()) {
                links_.removeOne(live);
                // Let go later: this may run inside one of the sockets' own signals.
                QTimer::singleShot(0, this, [live] {});
            }
        };
        connect(link->client.get(), &QTcpSocket::readyRead, this, [this, weak] {
            if (const auto live = weak.lock()) {
                forward(*live, *live->client, *live->upstream);
            }
        });
        connect(link->upstream.get(), &QTcpSocket::readyRead, this, [this, weak] {
            if (const auto live = weak.lock()) {
                forward(*live, *live->upstream, *live->client);
            }
        });
        connect(link->upstream.get(), &QTcpSocket::connected, this, [this, weak] {
            if (const auto live = weak.lock()) {
                forward(*live, *live->client, *live->upstream);
            }
        });
        for (QTcpSocket* side : {link->client.get(), link->upstream.get()}) {
            connect(side, &QTcpSocket::disconnected, this, [weak, drop] {
                const auto live = weak.lock();
                if (live && !live->frozen) {
                    live->client->disconnectFromHost();
                    live->upstream->disconnectFromHost();
                    drop();
                }
            });
        }
        link->upstream->connectToHost(QHostAddress::LocalHost, target_);
        links_.append(link);
    }
}

void Relay::forward(Link& link, QTcpSocket& from, QTcpSocket& to) {
    // A frozen path moves nothing, either way: the bytes wait in the kernel's buffers.
    if (link.frozen || mode_ == Mode::dead || to.state() != QAbstractSocket::ConnectedState) {
        return;
    }
    const QByteArray bytes = from.readAll();
    if (bytes.isEmpty()) {
        return;
    }
    if (delay_ <= 0) {
        to.write(bytes);
        return;
    }
    QTimer::singleShot(delay_, &to, [target = QPointer<QTcpSocket>(&to), bytes] {
        if (target) {
            target->write(bytes);
        }
    });
}

} // namespace morrowlamp::testing
