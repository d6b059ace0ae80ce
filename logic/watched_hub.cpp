#include "logic/watched_hub.h"

#include "core/hub/uri_reference.h"
#include "core/model/unicode_text.h"
#include "logic/hub_names.h"

#include <QPointer>

namespace morrowlamp {

WatchedHub::WatchedHub(Needs needs, QObject* parent)
    : QObject(parent), settings_(needs.settings), transport_(std::move(needs.transport)),
      redraw_(needs.redraw),
      pairing_(needs.settings, needs.keychain, needs.pins, std::move(needs.hub)),
      watch_(needs.timers, needs.background, needs.clock, needs.text,
             FleetWatch::Hooks{
                 .client = [this] { return client(); },
                 .changed =
                     [this, changed = std::move(needs.changed)](const ChangeList& found,
                                                                bool afterAbsence) {
                         keepName();
                         changed(*this, found, afterAbsence);
                     },
                 .redraw = std::move(needs.redraw),
             }),
      budget_(needs.timers, needs.clock,
              [this, folded = std::move(needs.folded)](std::size_t changes) {
                  if (folded) {
                      folded(*this, changes);
                  }
              }),
      held_(needs.timers, needs.clock,
            [this, lasted = std::move(needs.lasted)](std::vector<Change> changes) {
                if (lasted) {
                    lasted(*this, std::move(changes));
                }
            }),
      mutes_(needs.settings, pairing_.hub()),
      recent_(needs.settings, needs.timers, pairing_.hub()) {}

void WatchedHub::loadToken(bool unlock, std::function<void(Keychain::Found)> answered) {
    const QPointer<WatchedHub> self(this);
    pairing_.lookUp(unlock,
                    [self, answered = std::move(answered)](Keychain::Found said, bool newToken) {
                        if (self) {
                            self->tokenLoaded(said, newToken, answered);
                        }
                    });
}

void WatchedHub::tokenLoaded(Keychain::Found said, bool newToken,
                             const std::function<void(Keychain::Found)>& answered) {
    switch (said) {
    case Keychain::Found::token:
        if (newToken) {
            watch_.checkNow(); // a read and a wait at once, whatever failed before
        }
        break;
    case Keychain::Found::none:
        if (pairing_.hub()) {
            // Paired, and the keyring has no token for it: removed, or another keyring
            // started in the place of the one that held it.
            watch_.tokenGone();
        } else {
            watch_.stopWaiting();
        }
        break;
    case Keychain::Found::locked:
    case Keychain::Found::unavailable:
        // Not "not paired": the pairing stands, and a token already read stays in use.
        // The watch starts when the keyring says it changed.
        break;
    }
    if (answered) {
        answered(said);
    }
    redraw_();
}

void WatchedHub::askUnlock() {
    // Without trouble from the keyring there is nothing to unlock, so no look-up is made.
    if (pairing_.keyringTrouble()) {
        loadToken(true);
    }
}

void WatchedHub::keep(const std::string& base, const std::string& token,
                      const std::string& certificate, Pairing::Kept kept) {
    const QPointer<WatchedHub> self(this);
    pairing_.keep(base, token, certificate,
                  [self, kept = std::move(kept)](const std::optional<Pairing::Unkept>& unkept) {
                      if (self && !unkept) {
                          // Paired only now, or elsewhere: that address's own.
                          if (const auto& address = self->pairing_.hub();
                              address && address != self->mutes_.hub()) {
                              self->mutes_.belongTo(*address);
                              self->recent_.belongTo(*address);
                          }
                          self->flapping_ = {};
                          self->held_.clear();
                          self->watch_.reset();
                          self->watch_.read();
                          self->watch_.startWaiting();
                      }
                      if (kept) {
                          kept(unkept);
                      }
                  });
}

void WatchedHub::keepName() {
    const auto& fleet = watch_.fleet();
    if (const auto& address = pairing_.hub(); address && fleet && !fleet->hub.name.empty()) {
        HubNames(settings_).keep(*address, std::string(fleet->hub.name));
    }
}

std::string WatchedHub::name() const {
    if (const auto& fleet = watch_.fleet(); fleet && !fleet->hub.name.empty()) {
        // A name that shows as nothing (spaces, controls, invisible characters) is no
        // name: the host stands for it.
        auto shown = UnicodeText::shown(UnicodeText::trimmed(fleet->hub.name));
        if (!UnicodeText::trimmed(shown).empty()) {
            return shown;
        }
    }
    const auto& address = pairing_.hub();
    if (!address) {
        return {};
    }
    // Not read since the start: the name an earlier read gave, kept for this.
    if (auto kept = watch_.fleet() ? std::nullopt : HubNames(settings_).of(*address)) {
        return UnicodeText::shown(*kept); // a file from before
    }
    const auto parsed = UriReference::parse(*address);
    const auto host = parsed ? parsed->host() : std::nullopt;
    return host && !host->empty() ? *host : *address;
}

bool WatchedHub::forget() {
    const auto address = pairing_.hub();
    if (!pairing_.forget()) {
        return false;
    }
    if (address) {
        HubNames(settings_).remove(*address);
    }
    // Its mutes go with it. Should the settings not keep that, the hub is forgotten
    // all the same: a mute of a hub not paired is never read.
    mutes_.clear();
    recent_.clear();
    flapping_ = {};
    held_.clear();
    watch_.reset();
    return true;
}

} // namespace morrowlamp
