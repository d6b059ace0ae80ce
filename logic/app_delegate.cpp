#include "logic/app_delegate.h"

#include "logic/notification_target.h"

#include <QCoreApplication>
#include <QPointer>
#include <utility>

namespace morrowlamp {

AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      text_(L10n::init(std::nullopt, services_.preferredLanguages)), settings_(services_.settings),
      updates_(UpdateChecker::Needs{
          .transport = services_.transport,
          .site = services_.site,
          .version = services_.version,
          .clock = services_.clock,
          .timers = services_.timers,
          .dialogs = services_.dialogs,
          .browsers = services_.browsers,
          .text = text_,
          .post = [this](const Notification& notification) { post(notification); },
      }),
      mutes_(MuteKeeper::Needs{
          .settings = settings_,
          .timers = services_.timers,
          .clock = services_.clock,
          .text = text_,
          .hubs = hubs_,
          .tell =
              [this](WatchedHub& hub, Notification notice) {
                  announcer_.postFrom(announcer_.from(hub), std::move(notice));
              },
          .redraw = [this] { presenter_.draw(); },
      }),
      recent_(settings_, services_.timers), choices_(settings_),
      announcer_(Announcer::Needs{
          .settings = settings_,
          .notifier = services_.notifier,
          .identified = services_.applicationIdentified,
          .clock = services_.clock,
          .text = text_,
          .recent = recent_,
          .mutes = mutes_,
          .choices = choices_,
          .hubs = hubs_,
      }),
      hubs_(WatchedHub::Needs{
          .settings = services_.settings,
          .keychain = services_.keychain,
          .pins = services_.pins,
          .timers = services_.timers,
          .background = services_.background,
          .clock = services_.clock,
          .transport = services_.transport,
          .text = text_,
          .hub = std::nullopt,
          .changed = [this](WatchedHub& from, const ChangeList& found,
                            bool afterAbsence) { notify(from, found, afterAbsence); },
          .folded =
              [this](WatchedHub& from, std::size_t changes) {
                  announcer_.folded(announcer_.from(from), changes);
              },
          .lasted =
              [this](WatchedHub& from, std::vector<Change> changes) {
                  announcer_.lasted(announcer_.from(from), std::move(changes));
              },
          .redraw = [this] { presenter_.draw(); },
      }),
      presenter_(StatusPresenter::Needs{
          .services = services_,
          .text = text_,
          .hubs = hubs_,
          .mutes = mutes_,
          .recent = recent_,
          .announcer = announcer_,
          .choices = choices_,
          .updates = updates_,
          .showPair = [this] { pairing_.show(); },
          .openPairing = [this](const std::string& hub,
                                const std::string& token) { pairing_.open(hub, token); },
          .quit = [this] { quit(); },
      }),
      pairing_(PairingFlow::Needs{
          .services = services_,
          .text = text_,
          .hubs = hubs_,
          .presenter = presenter_,
          .announcer = announcer_,
      }) {}

void AppDelegate::launch() {
    presenter_.show(services_.status);
    const QPointer<AppDelegate> self(this);
    services_.notifier.onAvailability([self](bool shown, std::size_t dropped) {
        if (self) {
            self->announcer_.availability(shown, dropped);
            self->presenter_.draw();
        }
    });
    if (services_.applicationIdentified) {
        services_.notifier.onClick([self](const std::map<std::string, std::string>& payload,
                                          const std::string& action, const std::string& token) {
            if (self) {
                self->notificationClicked(payload, action, token);
            }
        });
    }
    services_.wake.onWake([self] {
        if (self) {
            self->hubs_.checkNow(true); // what each missed asleep, in one summary from two on
        }
    });
    services_.wake.onNetworkBack([self] {
        if (self) {
            self->hubs_.networkBack();
        }
    });
    timer_ = services_.timers.repeat(readInterval, [self] {
        if (self) {
            self->read();
        }
    });
    settings_.onChange([self] {
        if (self) {
            self->settingsChanged();
        }
    });
    services_.keychain.onChange([self] {
        if (self) {
            self->hubs_.keyringChanged();
        }
    });
    launched_ = true;
    mutes_.start();
    presenter_.tellUnreadSettings();
    const std::string token = std::exchange(offeredToken_, std::string());
    if (!storedHub()) {
        first().pairing().noHub();
        if (auto offered = std::exchange(offeredHub_, std::nullopt)) {
            takeOffer(*offered, token);
        }
        pairing_.show(token);
        first().loadToken(false); // how the keyring stands, for the pairing to come
    } else {
        const auto offered = std::exchange(offeredHub_, std::nullopt);
        if (offered && !hubAt(*offered)) {
            pairing_.open(*offered, token);
        }
        // Each reads and starts waiting once its token is there.
        hubs_.loadTokens([self](const std::string& hub, Keychain::Found said) {
            if (self) {
                self->firstAnswer(hub, said);
            }
        });
    }
    updates_.start();
}

void AppDelegate::activate(const std::optional<std::string>& hub,
                           const std::string& activationToken) {
    if (!launched_) {
        offeredHub_ = hub;
        offeredToken_ = activationToken;
        return;
    }
    if (hub && takeOffer(*hub, activationToken) && pairedCount() > 0) {
        return; // the pairing window, for that hub
    }
    // A launch brings up what needs the user: a pairing to make again, else what the
    // menu shows.
    if (pairing_.due()) {
        pairing_.show(activationToken);
    } else {
        presenter_.present(activationToken);
    }
}

bool AppDelegate::takeOffer(const std::string& hub, const std::string& activationToken) {
    if (pairedCount() == 0) {
        first().pairing().offer(hub); // stored once a pairing with it succeeds
        return true;
    }
    if (const auto* known = hubAt(hub); known && known->isPaired()) {
        return false; // watched already
    }
    pairing_.open(hub, activationToken);
    return true;
}

std::optional<std::string> AppDelegate::storedHub() const {
    return first().pairing().hub();
}

std::size_t AppDelegate::pairedCount() const {
    return hubs_.pairedCount();
}

WatchedHub* AppDelegate::hubAt(const std::string& address) const {
    return hubs_.at(address);
}

std::optional<HubClient> AppDelegate::client() const {
    return first().client();
}

bool AppDelegate::paired() const {
    return first().isPaired();
}

// --- the token ---------------------------------------------------------------------

void AppDelegate::firstAnswer(const std::string& hub, Keychain::Found said) {
    if (said == Keychain::Found::none) {
        pairing_.open(hub);
    }
}

std::optional<KeyringTrouble> AppDelegate::keyringTrouble() const {
    return first().pairing().keyringTrouble();
}

void AppDelegate::settingsChanged() {
    for (const auto& gone : hubs_.followSettings()) {
        recent_.removeHub(gone);
    }
    mutes_.reload();
    presenter_.draw();
}

// --- the watch ---------------------------------------------------------------------

void AppDelegate::read() {
    hubs_.read();
}

// --- notifications -----------------------------------------------------------------

void AppDelegate::post(const Notification& notification) {
    announcer_.post(notification);
}

void AppDelegate::notify(WatchedHub& from, const ChangeList& found, bool afterAbsence) {
    announcer_.notify(announcer_.from(from), found, afterAbsence);
}

void AppDelegate::notificationClicked(const std::map<std::string, std::string>& payload,
                                      const std::string& action,
                                      const std::string& activationToken) {
    presenter_.clicked(NotificationTarget::of(payload), action, activationToken);
}

void AppDelegate::quit() {
    recent_.flush(); // what the menu showed last is kept, whatever ends the process next
    QCoreApplication::quit();
}

} // namespace morrowlamp
