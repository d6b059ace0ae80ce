#include "logic/flapping.h"

#include "core/model/unicode_text.h"

#include <algorithm>

namespace morrowlamp {

namespace {

// A server's name as the snapshot matches it, under canonical equivalence: the name
// itself when it is NFC already (as nearly every one is), else its NFC form in `copy`.
std::string_view keyOf(std::string_view server, std::string& copy) {
    if (UnicodeText::isQuickNFC(server)) {
        return server;
    }
    copy = UnicodeText::nfc(server);
    return copy;
}

// Whether a change at `last` is still within `span` of `now`; a clock set back counts as
// a change just now.
bool within(Clock::TimePoint last, Clock::TimePoint now, std::chrono::minutes span) {
    return last > now || now - last < span;
}

} // namespace

Flapping::Verdict Flapping::changed(std::string_view server, Clock::TimePoint now) {
    std::string copy;
    const auto key = keyOf(server, copy);
    auto found = servers_.find(key);
    if (found == servers_.end()) {
        if (servers_.size() >= pruneAt_) {
            prune(now);
        }
        found = servers_.emplace(std::string(key), Server{}).first;
    }
    auto& held = found->second;
    if (held.flapping && !within(held.changes.back(), now, stillFor)) {
        held = Server{}; // still long enough: this change is an ordinary one again
    }
    while (!held.changes.empty() && !within(held.changes.front(), now, window)) {
        held.changes.pop_front();
    }
    held.changes.push_back(now);
    if (held.flapping) {
        return Verdict::quiet;
    }
    if (held.changes.size() >= changesToFlap) {
        held.flapping = true;
        return Verdict::starts;
    }
    return Verdict::tell;
}

bool Flapping::flaps(std::string_view server, Clock::TimePoint now) const {
    std::string copy;
    const auto found = servers_.find(keyOf(server, copy));
    return found != servers_.end() && found->second.flapping &&
           within(found->second.changes.back(), now, stillFor);
}

std::size_t Flapping::changes(std::string_view server) const {
    std::string copy;
    const auto found = servers_.find(keyOf(server, copy));
    return found == servers_.end() ? 0 : found->second.changes.size();
}

std::vector<std::string> Flapping::flapping(Clock::TimePoint now) const {
    std::vector<std::string> out;
    for (const auto& [server, held] : servers_) {
        if (held.flapping && within(held.changes.back(), now, stillFor)) {
            out.push_back(server);
        }
    }
    return out;
}

void Flapping::forget(std::string_view server) {
    std::string copy;
    if (const auto found = servers_.find(keyOf(server, copy)); found != servers_.end()) {
        servers_.erase(found);
    }
}

void Flapping::prune(Clock::TimePoint now) {
    std::erase_if(servers_, [now](const auto& entry) {
        const auto& held = entry.second;
        return !within(held.changes.back(), now, std::max(window, stillFor));
    });
    // Pruned again once as many more are held: a large fleet costs a pass now and then.
    pruneAt_ = std::max<std::size_t>(64, servers_.size() * 2);
}

} // namespace morrowlamp
