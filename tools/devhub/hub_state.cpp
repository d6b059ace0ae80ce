/*
 * Holds the hub's shared state behind one mutex, with getters returning copies so that no caller
 * keeps a reference into guarded data. Each new snapshot raises a generation counter, and
 * waitForChange sleeps on a condition variable until that counter differs from the caller's
 * number, churning or shutdown begins, or time runs out. Pairing trades a short-lived code for a
 * token, which authorized then looks up. Two getter calls are two separate locks, so a change can
 * fall between them.
 */
#include "tools/devhub/hub_state.h"

#include "tools/devhub/misbehaviour.h"

#include <openssl/rand.h>
#include <stdexcept>

namespace morrowlamp::devhub {

namespace {

// Measured on the steady clock, so changing the system time neither extends nor shortens a code's
// life.
constexpr auto codeLifetime = std::chrono::minutes(10);

std::string randomText(std::size_t length, std::string_view alphabet) {
    std::string out;
    while (out.size() < length) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1) {
            throw std::runtime_error("no random numbers");
        }
        // Rejection keeps every character equally likely.
        if (byte < 256 - 256 % alphabet.size()) {
            out += alphabet[byte % alphabet.size()];
        }
    }
    return out;
}

} // namespace

std::string HubState::newCode() {
    // No 0, O, 1 or I: a code is read off a screen and typed.
    const std::string raw = randomText(8, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    // Raw text "ABCD2345" becomes "ABCD-2345". The dash is part of the map key, so pair needs the
    // code in exactly this form.
    std::string code = raw.substr(0, 4) + "-" + raw.substr(4);
    const std::lock_guard lock(mutex_);
    // Earlier codes stay valid; several can be outstanding at once.
    codes_[code] = Clock::now() + codeLifetime;
    return code;
}

std::optional<std::string> HubState::pair(const std::string& code) {
    const std::lock_guard lock(mutex_);
    const auto found = codes_.find(code);
    if (found == codes_.end()) {
        return std::nullopt;
    }
    const bool fresh = found->second > Clock::now();
    // Erased before the expiry result is acted on, so a code is gone after one attempt whether it
    // was fresh or expired. The lock held throughout lets only one of two simultaneous attempts
    // find it.
    codes_.erase(found);
    if (!fresh) {
        return std::nullopt;
    }
    std::string token = Misbehaviour::spoilt(
        tokenMode_,
        "mlt_" + randomText(40, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    // The token is stored as spoilt, so authorized matches exactly the string that was handed out.
    tokens_.insert(token);
    return token;
}

void HubState::setTokenMode(std::string mode) {
    const std::lock_guard lock(mutex_);
    tokenMode_ = std::move(mode);
}

bool HubState::authorized(const std::string& token) const {
    const std::lock_guard lock(mutex_);
    return tokens_.contains(token);
}

void HubState::revokeAll() {
    const std::lock_guard lock(mutex_);
    // Outstanding pairing codes survive, so a client can pair again with one.
    tokens_.clear();
}

void HubState::setFleet(std::string body) {
    {
        const std::lock_guard lock(mutex_);
        fleet_ = std::move(body);
        // Body and counter change under one lock, so no reader sees the new generation with the
        // old snapshot. The counter moves even if the body is identical.
        ++generation_;
    }
    // Notifying after the lock is released lets woken threads take the mutex without waiting for
    // this one.
    changed_.notify_all();
}

std::string HubState::fleet() const {
    const std::lock_guard lock(mutex_);
    return fleet_;
}

std::uint64_t HubState::generation() const {
    const std::lock_guard lock(mutex_);
    return generation_;
}

std::uint64_t HubState::waitForChange(std::uint64_t since, std::chrono::milliseconds hold) {
    std::unique_lock lock(mutex_);
    // The test is for a different number, not a larger one: a caller bringing 57 from an earlier
    // run while the counter is at 3 returns at once. The predicate also absorbs spurious wake-ups.
    // After a plain timeout the result equals since, which tells the caller nothing changed.
    changed_.wait_for(lock, hold, [&] { return generation_ != since || stopping_ || churning_; });
    if (churning_) {
        // Each churning call takes its own step: since 7 with the counter at 7 returns 8. No
        // notification is needed, as churning_ already releases every waiter.
        ++generation_;
    }
    return generation_;
}

void HubState::setChurning(bool churning) {
    {
        const std::lock_guard lock(mutex_);
        churning_ = churning;
    }
    // Switching churning on releases calls already being held; after it is switched off, new calls
    // hold again.
    changed_.notify_all();
}

void HubState::setWaitOverride(std::optional<Override> answer) {
    {
        const std::lock_guard lock(mutex_);
        waitOverride_ = std::move(answer);
    }
    changed_.notify_all();
}

void HubState::setFleetOverride(std::optional<Override> answer) {
    const std::lock_guard lock(mutex_);
    fleetOverride_ = std::move(answer);
}

std::optional<HubState::Override> HubState::waitOverride() const {
    const std::lock_guard lock(mutex_);
    return waitOverride_;
}

std::optional<HubState::Override> HubState::fleetOverride() const {
    const std::lock_guard lock(mutex_);
    return fleetOverride_;
}

void HubState::setManifest(std::optional<Override> answer) {
    const std::lock_guard lock(mutex_);
    manifest_ = std::move(answer);
}

std::optional<HubState::Override> HubState::manifest() const {
    const std::lock_guard lock(mutex_);
    return manifest_;
}

void HubState::setDelay(std::chrono::milliseconds delay) {
    const std::lock_guard lock(mutex_);
    delay_ = delay;
}

std::chrono::milliseconds HubState::delay() const {
    const std::lock_guard lock(mutex_);
    return delay_;
}

void HubState::shutDown() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex so that a waiter cannot miss the notification between testing the
        // predicate and falling asleep. Nothing resets it, so later waits return at once too.
        stopping_ = true;
    }
    changed_.notify_all();
}

void HubState::setFleetMode(std::string mode) {
    const std::lock_guard lock(mutex_);
    fleetMode_ = std::move(mode);
}

std::string HubState::fleetMode() const {
    const std::lock_guard lock(mutex_);
    return fleetMode_;
}

void HubState::setEndlessHeaders(bool endless) {
    const std::lock_guard lock(mutex_);
    endlessHeaders_ = endless;
}

bool HubState::endlessHeaders() const {
    const std::lock_guard lock(mutex_);
    return endlessHeaders_;
}

void HubState::setRedirectTo(std::string base) {
    const std::lock_guard lock(mutex_);
    redirectTo_ = std::move(base);
}

std::string HubState::redirectTo() const {
    const std::lock_guard lock(mutex_);
    return redirectTo_;
}

void HubState::noteRequest(const std::string& path, bool withAuthorization) {
    const std::lock_guard lock(mutex_);
    // The first request for a path creates its entry with both counts at zero.
    auto& seen = seen_[path];
    ++seen.total;
    seen.withAuthorization += withAuthorization ? 1 : 0;
}

HubState::Seen HubState::seen(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    // Uses find because operator[] would add an entry for every path merely asked about, and
    // cannot be called in a const method.
    const auto found = seen_.find(path);
    return found == seen_.end() ? Seen{} : found->second;
}

} // namespace morrowlamp::devhub
