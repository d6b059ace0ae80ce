#include "tests/support/fakes.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace morrowlamp::testing {

// Uses UTC so that expected texts do not depend on the time zone of the machine. Five characters
// and the closing zero fit the buffer.
std::string utcMinute(Clock::TimePoint when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char out[8];
    std::snprintf(out, sizeof out, "%02d:%02d", parts.tm_hour, parts.tm_min);
    return out;
}

std::optional<std::string> FakeSettings::string(std::string_view key) const {
    const auto found = values.find(key);
    // A value of another type reads as absent, the same as a missing key.
    if (found == values.end() || !std::holds_alternative<std::string>(found->second)) {
        return std::nullopt;
    }
    return std::get<std::string>(found->second);
}

std::optional<bool> FakeSettings::boolean(std::string_view key) const {
    const auto found = values.find(key);
    if (found == values.end() || !std::holds_alternative<bool>(found->second)) {
        return std::nullopt;
    }
    return std::get<bool>(found->second);
}

bool FakeSettings::setString(std::string_view key, const std::string& value) {
    // A failed write leaves the old value as it was and records why; the next successful one
    // clears that record.
    if (failWrites) {
        trouble = SaveTrouble{failure, location()};
        return false;
    }
    trouble.reset();
    values[std::string(key)] = value;
    return true;
}

bool FakeSettings::setBoolean(std::string_view key, bool value) {
    if (failWrites) {
        trouble = SaveTrouble{failure, location()};
        return false;
    }
    trouble.reset();
    values[std::string(key)] = value;
    return true;
}

bool FakeSettings::remove(std::string_view key) {
    // Only a removal that would change something can fail. Removing an absent key succeeds even
    // while writes are failing.
    if (failWrites && values.contains(key)) {
        trouble = SaveTrouble{failure, location()};
        return false;
    }
    if (const auto found = values.find(key); found != values.end()) {
        values.erase(found);
    }
    return true;
}

std::optional<std::vector<std::string>> FakeSettings::strings(std::string_view key) const {
    const auto found = values.find(key);
    if (found == values.end() || !std::holds_alternative<std::vector<std::string>>(found->second)) {
        return std::nullopt;
    }
    return std::get<std::vector<std::string>>(found->second);
}

bool FakeSettings::set(const Values& changes) {
    // Checked before the loop, so a batch is applied whole or not at all.
    if (failWrites) {
        trouble = SaveTrouble{failure, location()};
        return false;
    }
    trouble.reset();
    for (const auto& [key, value] : changes) {
        // A change without a value means removal of its key.
        if (value) {
            values[key] = *value;
        } else {
            values.erase(key);
        }
    }
    return true;
}

// Every keychain answer passes through here. With hold set it waits for release(), which lets a
// test act between a request and its result.
void FakeKeychain::answer(std::function<void()> work) {
    if (hold) {
        held.push_back(std::move(work));
    } else {
        work();
    }
}

void FakeKeychain::release() {
    // The queue is taken out before any of it runs, since an answer may make a new request; with
    // hold still set, that one joins the emptied queue and waits for the next release.
    auto now = std::move(held);
    held.clear();
    for (auto& work : now) {
        work();
    }
}

void FakeKeychain::lookup(const std::string& account, bool unlock, Looked looked) {
    // Noted when the request is made, while the result is worked out only when the answer runs. A
    // held lookup therefore sees tokens stored in the meantime.
    lookups.push_back(unlock);
    answer([this, account, looked = std::move(looked)] {
        if (unusable) {
            looked({*unusable, std::nullopt});
            return;
        }
        const auto found = tokens.find(account);
        looked(found == tokens.end() ? Lookup{Found::none, std::nullopt}
                                     : Lookup{Found::token, found->second});
    });
}

void FakeKeychain::store(const std::string& account, const std::string& token, Done done) {
    answer([this, token, account, done = std::move(done)] {
        // Recorded even when the save then fails.
        removed.push_back(account); // the old token replaced
        const bool stored = !failSaves && !unusable;
        if (stored) {
            tokens[account] = token;
        }
        if (done) {
            done(stored);
        }
    });
}

void FakeKeychain::erase(const std::string& account, Done done) {
    answer([this, account, done = std::move(done)] {
        removed.push_back(account);
        // An account without a token reports false.
        const bool erased = tokens.erase(account) > 0;
        if (done) {
            done(erased);
        }
    });
}

bool FakeBrowsers::installed(const std::string& id) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const BrowserEntry& entry) { return entry.id == id; });
}

struct FakeTimers::Entry : TimerHandle {
    std::chrono::milliseconds due;
    std::chrono::milliseconds interval; // zero for a single shot
    std::function<void()> work;
    bool cancelled = false;

    void cancel() override { cancelled = true; }
};

std::shared_ptr<TimerHandle> FakeTimers::repeat(std::chrono::milliseconds interval,
                                                std::function<void()> work) {
    auto entry = std::make_shared<Entry>();
    entry->due = now + interval;
    entry->interval = interval;
    entry->work = std::move(work);
    entries.push_back(entry);
    return entry;
}

std::shared_ptr<TimerHandle> FakeTimers::once(std::chrono::milliseconds delay,
                                              std::function<void()> work) {
    auto entry = std::make_shared<Entry>();
    entry->due = now + delay;
    entry->interval = std::chrono::milliseconds(0);
    entry->work = std::move(work);
    entries.push_back(entry);
    return entry;
}

// Runs what falls due within the span in order of time, moving now to each moment first. With a
// repeat of 10 and a single shot of 15, advancing by 30 runs work at 10, 15, 20 and 30. The search
// starts afresh after every run, so work may add or cancel timers, and a new one due within the
// span still runs.
void FakeTimers::advance(std::chrono::milliseconds span) {
    const auto end = now + span;
    for (;;) {
        std::shared_ptr<Entry> next;
        for (const auto& entry : entries) {
            // The strict comparison gives equal moments to the timer that was added first.
            if (!entry->cancelled && entry->due <= end && (!next || entry->due < next->due)) {
                next = entry;
            }
        }
        if (!next) {
            break;
        }
        now = next->due;
        tick();
        // Settled before the work runs, so work that looks at pending() or cancels its own timer
        // sees the new state.
        if (next->interval.count() > 0) {
            next->due += next->interval;
        } else {
            next->cancelled = true;
        }
        const auto work = next->work;
        work();
    }
    // Covers the rest of the span after the last timer.
    now = end;
    tick();
}

void FakeTimers::follow(FakeClock& followed) {
    clock = &followed;
    // The clock time that matches timer time zero. Followed at 12:00:05 with now at 5 seconds,
    // this is 12:00:00, and advancing by 10 seconds sets the clock to 12:00:15. Only a pointer is
    // kept, so the clock must outlive its use here.
    clockAtZero = followed.time - now;
}

void FakeTimers::tick() {
    if (clock != nullptr) {
        // A clock the test has moved ahead by hand is never pulled back.
        clock->time = std::max(clock->time, clockAtZero + now);
    }
}

std::size_t FakeTimers::pending() const {
    return static_cast<std::size_t>(std::count_if(
        entries.begin(), entries.end(), [](const auto& entry) { return !entry->cancelled; }));
}

// Nothing is answered here; the call is kept so that a test can find and complete it later.
std::shared_ptr<TransportCall> FakeTransport::perform(const HubRequest& request, Done done) {
    auto call = std::make_shared<Call>();
    call->request = request;
    call->done = std::move(done);
    calls.push_back(call);
    return call;
}

std::shared_ptr<FakeTransport::Call> FakeTransport::find(const std::string& part) const {
    // Goes from the oldest call on and skips finished ones, so repeated answers for the same URL
    // part serve the calls in the order they were made.
    for (const auto& call : calls) {
        if (!call->finished && call->request.url.find(part) != std::string::npos) {
            return call;
        }
    }
    return nullptr;
}

bool FakeTransport::answer(const std::string& part, TransportResult result) {
    const auto call = find(part);
    if (!call) {
        return false;
    }
    call->complete(std::move(result));
    return true;
}

// Counts finished calls too, unlike find.
std::size_t FakeTransport::count(const std::string& part) const {
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const auto& call) {
            return call->request.url.find(part) != std::string::npos;
        }));
}

AppServices FakeRig::services() {
    return AppServices{
        .settings = settings,
        .keychain = keychain,
        .pins = pins,
        .notifier = notifier,
        .loginItem = login,
        .browsers = browsers,
        .status = statusView ? *statusView : status,
        .dialogs = dialogs,
        .wake = wake,
        .timers = timers,
        .clock = clock,
        .background = background,
        .transport = transport,
        .site = Updates::Site{"example.org", "example.org"},
        .version = "1.2.0",
        .computerName = "desk",
        .preferredLanguages = {"en"},
        .formatTime = [](Clock::TimePoint) { return std::string("12:34:56"); },
        .formatMinute = utcMinute,
        .applicationIdentified = true,
    };
}

} // namespace morrowlamp::testing
