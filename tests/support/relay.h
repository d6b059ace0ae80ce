#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace morrowlamp::testing {

// A path between the program and a hub, on loopback, that fails on command the way
// laptops' networks do: a tunnel that dies (connections accepted and never answered,
// those open frozen), a hub that resets or refuses, a slow link, a share of connections
// that stall. It forwards bytes as they are (TLS goes through untouched), on the event
// loop of the test's thread.
class Relay : public QObject {
    Q_OBJECT

public:
    enum class Mode { pass, dead, reset, refuse };

    // Forwards to 127.0.0.1:`target`; listens on a free loopback port.
    explicit Relay(quint16 target, QObject* parent = nullptr);
    ~Relay() override;

    quint16 port() const noexcept { return port_; }
    // https://127.0.0.1:PORT: the hub's address through the relay.
    std::string base() const;

    // pass: forwards what comes, new connections and those open (frozen ones stay
    // frozen: a dead path's connections never come back). dead: accepts and never
    // answers, freezing every connection open. reset: resets every connection, open and
    // new. refuse: nothing listens (the connection is refused); those open are reset.
    void set(Mode mode);
    Mode mode() const noexcept { return mode_; }
    // Each byte waits this long before it goes on, both ways.
    void setDelay(int milliseconds) { delay_ = milliseconds; }
    // This share of new connections (0 to 1) is accepted and never answered, drawn from
    // a fixed seed so that a run can be repeated.
    void setStallShare(double share) { stallShare_ = share; }

    int accepted() const noexcept { return accepted_; }
    // Connections open now, frozen ones among them.
    int open() const;

private:
    struct Link;
    void incoming();
    void forward(Link& link, QTcpSocket& from, QTcpSocket& to);
    void listen();

    quint16 target_;
    quint16 port_ = 0;
    QTcpServer server_;
    Mode mode_ = Mode::pass;
    int delay_ = 0;
    double stallShare_ = 0;
    QRandomGenerator random_{20270103};
    int accepted_ = 0;
    QList<std::shared_ptr<Link>> links_;
};

} // namespace morrowlamp::testing
