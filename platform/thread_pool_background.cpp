#include "platform/thread_pool_background.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <malloc.h>

namespace morrowlamp {

void ThreadPoolBackground::run(Work work) {
    QThreadPool::globalInstance()->start([work = std::move(work)]() mutable {
        auto done = work();
        work = nullptr; // what it held (the answer) goes before the trim below
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(done),
                                  Qt::QueuedConnection);
        // The work here is large (a big snapshot's decoding, seconds apart) and frees
        // most of what it used; the allocator would otherwise keep those pages, and
        // those of the snapshot before, freed since, for this thread for good. Given
        // back once the result is on its way, at no cost to it.
        malloc_trim(0);
    });
}

} // namespace morrowlamp
