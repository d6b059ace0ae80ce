/*
 * Each handle owns one QTimer, already running when the factory returns it; repeat and once differ
 * only in the single-shot flag. Dropping the last reference to a handle stops its timer just as
 * cancel() does.
 */
#include "platform/qt_timers.h"

#include <QTimer>

namespace morrowlamp {

namespace {

class QtTimerHandle : public TimerHandle {
public:
    QtTimerHandle(std::chrono::milliseconds interval, bool single, std::function<void()> work)
        : work_(std::move(work)) {
        timer_.setSingleShot(single);
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(interval);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // A copy: the work may cancel, and so destroy, this very timer's owner.
            const auto copy = work_;
            // Nothing after this call may touch a member, since the handle may be gone by then.
            copy();
        });
        timer_.start();
    }

    // Keeps work_: whatever it captured lives until the handle itself is destroyed.
    void cancel() override { timer_.stop(); }

private:
    QTimer timer_;
    std::function<void()> work_;
};

} // namespace

std::shared_ptr<TimerHandle> QtTimers::repeat(std::chrono::milliseconds interval,
                                              std::function<void()> work) {
    return std::make_shared<QtTimerHandle>(interval, false, std::move(work));
}

std::shared_ptr<TimerHandle> QtTimers::once(std::chrono::milliseconds delay,
                                            std::function<void()> work) {
    return std::make_shared<QtTimerHandle>(delay, true, std::move(work));
}

} // namespace morrowlamp
