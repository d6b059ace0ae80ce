#include "platform/thread_pool_background.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

namespace morrowlamp {

void ThreadPoolBackground::run(Work work) {
    QThreadPool::globalInstance()->start([work = std::move(work)] {
        auto done = work();
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(done),
                                  Qt::QueuedConnection);
    });
}

} // namespace morrowlamp
