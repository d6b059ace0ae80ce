#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace morrowlamp::testing {

// Runs the event loop until `done()` holds or the time is up; says which.
template <class Done> bool waitFor(Done done, int milliseconds = 5000) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Outside exec(), objects given to deleteLater() would wait for ever.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for a while, for things that must not happen.
inline void settle(int milliseconds = 300) {
    waitFor([] { return false; }, milliseconds);
}

} // namespace morrowlamp::testing
