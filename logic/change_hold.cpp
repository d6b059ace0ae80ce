/*
 * Keeps changes waiting in one list, where a later opposite can remove them before they are told.
 * hold() matches and stores, a single timer set for the earliest due time calls release(), and
 * release() hands on what lasted. Each method that alters the list calls schedule() afterwards, so
 * the timer fits what still waits.
 */
#include "logic/change_hold.h"

#include "core/model/unicode_text.h"

#include <algorithm>
#include <utility>

namespace morrowlamp {

bool undoes(const Change& later, const Change& earlier) {
    using Kind = Change::Kind;
    if (!UnicodeText::equal(later.server, earlier.server)) {
        return false;
    }
    const auto problem = [](Kind kind) { return kind == Kind::bad || kind == Kind::warn; };
    switch (later.kind) {
    case Kind::back:
        return earlier.kind == Kind::down;
    case Kind::down:
        return earlier.kind == Kind::back;
    case Kind::resolved:
        // Bad and warn count alike here. The text tells which problem it is, so resolving one
        // leaves the server's others waiting.
        return problem(earlier.kind) && UnicodeText::equal(earlier.text, later.text);
    case Kind::bad:
    case Kind::warn:
        return earlier.kind == Kind::resolved && UnicodeText::equal(earlier.text, later.text);
    // An automatic change undoes nothing, and nothing undoes it.
    case Kind::automatic:
        break;
    }
    return false;
}

ChangeHold::ChangeHold(Timers& timers, const Clock& clock, Lasted lasted)
    : timers_(timers), clock_(clock), lasted_(std::move(lasted)) {}

ChangeHold::~ChangeHold() {
    if (timer_) {
        timer_->cancel();
    }
}

std::vector<Change> ChangeHold::hold(std::vector<Change> changes, std::chrono::seconds hold) {
    std::vector<Change> now;
    const auto due = clock_.now() + hold;
    for (auto& change : changes) {
        // The search includes changes added earlier in this call. With a hold of 60 s, a down at 0
        // s is due at 60 s; a back at 40 s removes it and is not told either.
        const auto undone = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& one) {
            return undoes(change, one.change);
        });
        if (undone != waiting_.end()) {
            waiting_.erase(undone);
            continue; // neither was there for long: nothing to tell
        }
        if (hold.count() <= 0 || waiting_.size() >= held) {
            now.push_back(std::move(change));
        } else {
            waiting_.push_back({std::move(change), due});
        }
    }
    schedule();
    return now;
}

void ChangeHold::drop(std::string_view server) {
    std::erase_if(waiting_, [server](const Waiting& one) {
        return UnicodeText::equal(one.change.server, server);
    });
    schedule();
}

void ChangeHold::clear() {
    waiting_.clear();
    schedule();
}

void ChangeHold::schedule() {
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    if (waiting_.empty()) {
        return;
    }
    // Holds may differ between calls, so the oldest entry need not be due first.
    const auto first =
        std::min_element(waiting_.begin(), waiting_.end(),
                         [](const Waiting& a, const Waiting& b) { return a.due < b.due; });
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(first->due - clock_.now());
    timer_ = timers_.once(std::max(wait, std::chrono::milliseconds(0)), [this] { release(); });
}

void ChangeHold::release() {
    timer_.reset();
    const auto now = clock_.now();
    std::vector<Change> lasted;
    // A change not yet due stays, and schedule() sets the timer again for it.
    std::erase_if(waiting_, [&](Waiting& one) {
        if (one.due > now) {
            return false;
        }
        lasted.push_back(std::move(one.change));
        return true;
    });
    // Done before the callback, which may itself call hold() or clear().
    schedule();
    if (!lasted.empty() && lasted_) {
        lasted_(std::move(lasted));
    }
}

} // namespace morrowlamp
