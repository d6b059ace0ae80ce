/*
 * Owns the list of WatchedHub objects and keeps it in step with the user's pairings and the
 * addresses in the settings. The constructor fills `hubs_`; `forget`, `followSettings` and
 * `joined` change it later and leave at least one element, because `first()` takes the front
 * unchecked. A pairing with a further hub lives in `joining_` until its callback moves it over.
 * Work meant for the hubs is passed on in a plain loop.
 */
#include "logic/hubs.h"

#include "logic/hub_names.h"
#include "logic/paired_hubs.h"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace morrowlamp {

Hubs::Hubs(Needs each, QObject* parent) : QObject(parent), each_(std::move(each)) {
    for (auto& address : PairedHubs(each_.settings).addresses()) {
        hubs_.push_back(make(std::move(address)));
    }
    if (hubs_.empty()) {
        hubs_.push_back(make(std::nullopt));
    }
}

std::unique_ptr<WatchedHub> Hubs::make(std::optional<std::string> hub) {
    auto needs = each_;
    needs.hub = std::move(hub);
    return std::make_unique<WatchedHub>(std::move(needs));
}

// The hub not paired yet matches no address, not even an empty one, as its optional holds nothing.
// Hubs still in `joining_` are not found here.
WatchedHub* Hubs::at(const std::string& address) const {
    for (const auto& hub : hubs_) {
        if (hub->pairing().hub() == address) {
            return hub.get();
        }
    }
    return nullptr;
}

std::size_t Hubs::pairedCount() const {
    return static_cast<std::size_t>(std::count_if(hubs_.begin(), hubs_.end(), [](const auto& hub) {
        return hub->pairing().hub().has_value();
    }));
}

std::vector<std::string> Hubs::addresses() const {
    std::vector<std::string> out;
    for (const auto& held : hubs_) {
        if (const auto address = held->pairing().hub()) {
            out.push_back(*address);
        }
    }
    return out;
}

// Gives one name per element of `hubs_`, at the same index, since `nameOf` picks its name by
// position. The unpaired hub therefore goes in too, with an empty address.
std::vector<std::string> Hubs::names() const {
    std::vector<std::pair<std::string, std::string>> all;
    all.reserve(hubs_.size());
    for (const auto& held : hubs_) {
        all.emplace_back(held->pairing().hub().value_or(std::string()), held->name());
    }
    return HubNames::distinct(all);
}

std::string Hubs::nameOf(const WatchedHub& hub) const {
    const auto held = std::find_if(hubs_.begin(), hubs_.end(),
                                   [&hub](const auto& one) { return one.get() == &hub; });
    if (held == hubs_.end()) {
        return hub.name(); // a pairing not kept yet
    }
    return names()[static_cast<std::size_t>(held - hubs_.begin())];
}

void Hubs::loadTokens(
    const std::function<void(const std::string& hub, Keychain::Found)>& answered) {
    bool mayPrompt = true;
    for (const auto& hub : hubs_) {
        const std::string address = hub->pairing().hub().value_or(std::string());
        // `std::exchange` hands out true once, to the first hub in the list, and false after that.
        // The address is copied because the answer may come after this loop.
        hub->loadToken(std::exchange(mayPrompt, false), [answered, address](Keychain::Found said) {
            if (answered) {
                answered(address, said);
            }
        });
    }
}

void Hubs::keyringChanged() {
    for (const auto& hub : hubs_) {
        hub->loadToken(false);
    }
}

void Hubs::read() {
    for (const auto& hub : hubs_) {
        hub->read();
    }
}

void Hubs::startWaiting() {
    for (const auto& hub : hubs_) {
        hub->startWaiting();
    }
}

void Hubs::networkBack() {
    for (const auto& hub : hubs_) {
        hub->networkBack();
    }
}

void Hubs::checkNow(bool wake) {
    for (const auto& hub : hubs_) {
        hub->checkNow(wake);
    }
}

void Hubs::unlock() {
    for (const auto& hub : hubs_) {
        if (hub->pairing().keyringTrouble()) {
            hub->askUnlock();
            return;
        }
    }
}

void Hubs::askUnlock(const std::string& hub) {
    if (auto* watched = at(hub)) {
        watched->askUnlock();
    }
}

// Works in two passes, removals first. Holding A and B with B and C in the settings, it drops A,
// adds C and returns A alone. Holding only A with only C there, the list is empty for a moment and
// C fills it.
std::vector<std::string> Hubs::followSettings() {
    const auto addresses = PairedHubs(each_.settings).addresses();
    const auto listed = [&addresses](const std::string& address) {
        return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
    };
    // Forgotten there: its token, pin and address went with that copy's forget.
    std::vector<std::string> gone;
    // Collected first and erased afterwards: erasing here would break the loop. The addresses are
    // copied because their hubs go.
    for (const auto& hub : hubs_) {
        if (const auto& address = hub->pairing().hub(); address && !listed(*address)) {
            gone.push_back(*address);
        }
    }
    for (const auto& address : gone) {
        if (auto* hub = at(address)) {
            hub->recent().drop(); // that copy wrote what is left of it: nothing
        }
        std::erase_if(hubs_,
                      [&address](const auto& hub) { return hub->pairing().hub() == address; });
    }
    // Paired there: watched here too, with the token that copy stored.
    for (const auto& address : addresses) {
        // A hub still being paired here may be in the settings already; adding it again would
        // watch it twice.
        const bool pending = std::any_of(joining_.begin(), joining_.end(), [&](const auto& hub) {
            return hub->pairing().hub() == address;
        });
        if (at(address) != nullptr || pending) {
            continue;
        }
        if (pairedCount() == 0) {
            hubs_.clear(); // the hub not paired yet: this one takes its place
        }
        hubs_.push_back(make(address));
        lookAgain(address, 0);
    }
    if (hubs_.empty()) {
        hubs_.push_back(make(std::nullopt));
        first().pairing().noHub();
    }
    return gone;
}

// The hub is looked up by address on each try, as it can be forgotten while a timer runs. `1 <<
// tries` gives 1, 2 and 4 seconds for tries 0 to 2; the look-up with 3 arms nothing more.
void Hubs::lookAgain(const std::string& hub, int tries) {
    auto* watched = at(hub);
    if (watched == nullptr) {
        return;
    }
    const QPointer<Hubs> self(this);
    watched->loadToken(false, [self, hub, tries](Keychain::Found said) {
        // The other session's keyring may take a moment to show what its copy stored.
        if (self && said == Keychain::Found::none && tries < 3) {
            // The handle holds the timer: kept until it runs, or this goes.
            self->lookingAgain_[hub] =
                self->each_.timers.once(std::chrono::seconds(1 << tries), [self, hub, tries] {
                    if (self) {
                        self->lookAgain(hub, tries + 1);
                    }
                });
        }
    });
}

// With A and B held, forgetting A erases it and tells B it became first. Forgetting the only hub
// leaves its object in place, so `hubs_` is not emptied.
Hubs::Forgot Hubs::forget(const std::string& hub) {
    auto* watched = at(hub);
    if (watched == nullptr) {
        return Forgot::none;
    }
    // Asked before the erase, which changes what `first()` refers to and destroys what `watched`
    // points to.
    const bool wasFirst = watched == &first();
    if (!watched->forget()) {
        return Forgot::unsaved;
    }
    if (hubs_.size() > 1) {
        // The others stay as they are; the last one forgotten stays as the hub to pair.
        std::erase_if(hubs_, [watched](const auto& held) { return held.get() == watched; });
        if (wasFirst) {
            first().pairing().becameFirst();
        }
    }
    return Forgot::gone;
}

// The pairing goes to the hub at the same address, else to the unpaired one, else to a new one in
// `joining_`. Only the last case sets `joining`, so only then does `joined` have something to
// move.
void Hubs::keep(const std::string& base, const std::string& token, const std::string& certificate,
                Pairing::Kept kept) {
    WatchedHub* target = at(base);
    WatchedHub* joining = nullptr;
    if (target == nullptr && pairedCount() == 0) {
        target = &first();
    }
    if (target == nullptr) {
        joining_.push_back(make(std::nullopt));
        target = joining = joining_.back().get();
    }
    const QPointer<Hubs> self(this);
    target->keep(base, token, certificate,
                 [self, joining, base,
                  kept = std::move(kept)](const std::optional<Pairing::Unkept>& unkept) {
                     if (!self) {
                         return;
                     }
                     // Runs before `kept`, so that the caller's callback finds a newly kept hub in
                     // `hubs_` already.
                     self->joined(joining, base, unkept);
                     if (kept) {
                         kept(unkept);
                     }
                 });
}

void Hubs::joined(WatchedHub* joining, const std::string& base,
                  const std::optional<Pairing::Unkept>& unkept) {
    if (joining == nullptr) {
        return;
    }
    // Keeping is the last the pairing does: it may go from here.
    const auto held = std::find_if(joining_.begin(), joining_.end(),
                                   [joining](const auto& hub) { return hub.get() == joining; });
    if (held != joining_.end()) {
        // Owned by this block from here: unless it is moved on into `hubs_`, the hub is destroyed
        // at the block's end, as after a failed keep or when its address is already watched.
        auto hub = std::move(*held);
        joining_.erase(held);
        if (auto* known = at(base); !unkept && known != nullptr) {
            // Paired meanwhile through another window: that one stays, with the token
            // stored last.
            known->loadToken(false);
        } else if (!unkept) {
            hubs_.push_back(std::move(hub));
        }
    }
    each_.redraw();
}

} // namespace morrowlamp
