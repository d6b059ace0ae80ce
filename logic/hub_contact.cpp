#include "logic/hub_contact.h"

#include <algorithm>

namespace morrowlamp {

bool HubContact::answered() {
    const bool was = standing_ != Standing::fine;
    standing_ = Standing::fine;
    failures_ = 0;
    awaySince_.reset();
    next_.reset();
    return was;
}

void HubContact::failed(Clock::TimePoint now, Clock::TimePoint started) {
    ++failures_;
    if (!awaySince_) {
        awaySince_ = now;
    }
    if (failures_ == 1) {
        next_ = now + retry; // once more before anything is shown
        return;
    }
    standing_ = Standing::away;
    const auto awayFor = now - *awaySince_;
    const auto spaced = [&](std::chrono::seconds spacing) {
        next_ = std::max(now + retry, started + spacing);
    };
    if (awayFor < earlyWhile) {
        spaced(earlySpacing);
        return;
    }
    // The attempts since the early ones, each twice as far from the last.
    const auto later = std::chrono::duration_cast<std::chrono::seconds>(awayFor - earlyWhile);
    auto spacing = firstLater;
    for (auto covered = spacing; covered < later && spacing < longest; covered += spacing) {
        spacing = std::min(spacing * 2, longest);
    }
    spaced(spacing);
}

void HubContact::busy(Clock::TimePoint now, std::optional<std::chrono::seconds> retryAfter) {
    standing_ = Standing::busy;
    failures_ = 0;
    awaySince_.reset();
    const bool followed =
        retryAfter && *retryAfter >= std::chrono::seconds(0) && *retryAfter <= longestRetryAfter;
    next_ = now + (followed ? std::max(*retryAfter, retry) : busyRetry);
}

void HubContact::startOver() {
    failures_ = std::min(failures_, 1); // the next failure shows at once if it was shown
    awaySince_.reset();
    next_.reset();
}

} // namespace morrowlamp
