#pragma once

#include <QObject>

class QSocketNotifier;

namespace morrowlamp {

// SIGTERM, SIGINT and SIGHUP (a session logging out, Ctrl-C, a closed terminal) end the
// event loop, so that the program stops as after "Quit": its threads finish and its exit
// status is 0. The handler only writes a byte to a pipe; the rest runs on the event loop.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

Q_SIGNALS:
    void received(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace morrowlamp
