/*
 * Joins the application's parts and routes events between them: what the hubs find goes to the
 * announcer, clicks and redraws go to the presenter, and starts of the program go to the pairing
 * flow. Parts that depend on one another in a circle are joined by callbacks that look a member up
 * only when they run. launch() first subscribes to the outside signals, then starts the mutes, the
 * pairing and the updates. What activate() receives before that is kept and handed over by
 * launch().
 */
#include "logic/app_delegate.h"

#include "logic/notification_target.h"

#include <QCoreApplication>
#include <QPointer>
#include <utility>

namespace morrowlamp {

// Members are built in the order the class declares them, whatever the order here: services_ comes
// first because text_ and settings_ read from it, and pairing_ comes last. mutes_ and announcer_
// are given hubs_ before it is built, so neither may use it while being constructed. The callbacks
// that capture this have the same limit. Check this again before moving a member in the header.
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
          .post = [this](const Notification& notification) { announcer_.post(notification); },
      }),
      mutes_(MuteKeeper::Needs{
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
      choices_(settings_), announcer_(Announcer::Needs{
                               .settings = settings_,
                               .notifier = services_.notifier,
                               .identified = services_.applicationIdentified,
                               .clock = services_.clock,
                               .text = text_,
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
          .changed =
              [this](WatchedHub& from, const ChangeList& found, bool afterAbsence) {
                  // The same call that notify() makes, so changes reported by a hub and changes
                  // passed in through notify() are announced alike.
                  announcer_.notify(announcer_.from(from), found, afterAbsence);
              },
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

// Expected once, as each call subscribes and starts everything anew.
void AppDelegate::launch() {
    presenter_.show(services_.status);
    // Becomes null when this object is destroyed, so a callback that a service still holds then
    // does nothing.
    const QPointer<AppDelegate> self(this);
    services_.notifier.onAvailability([self](bool shown, std::size_t dropped) {
        if (self) {
            self->announcer_.availability(shown, dropped);
            self->presenter_.draw();
        }
    });
    // Clicks are listened for only when the application is identified. The announcer is given the
    // same flag, so both go by one answer.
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
    // Set before the pairing starts, so that an activate() made from within the calls below goes
    // straight to pairing_ instead of being stored after the stored values were taken.
    launched_ = true;
    mutes_.start();
    presenter_.tellUnreadSettings();
    // The exchange empties both members, so a start offered early is used once. With none offered,
    // the pairing gets no hub and an empty token.
    pairing_.launch(std::exchange(offeredHub_, std::nullopt),
                    std::exchange(offeredToken_, std::string()));
    updates_.start();
}

void AppDelegate::activate(const std::optional<std::string>& hub,
                           const std::string& activationToken) {
    // Only the newest early start is kept: a call with a hub followed by one without leaves
    // offeredHub_ empty.
    if (!launched_) {
        offeredHub_ = hub;
        offeredToken_ = activationToken;
        return;
    }
    pairing_.activate(hub, activationToken);
}

// The hubs follow first because mutes_ works on the same hubs_ and is then reloaded against the
// new list. Drawing comes last, so that it shows both.
void AppDelegate::settingsChanged() {
    hubs_.followSettings();
    mutes_.reload();
    presenter_.draw();
}

// --- the watch ---------------------------------------------------------------------

void AppDelegate::read() {
    hubs_.read();
}

// --- notifications -----------------------------------------------------------------

void AppDelegate::notify(WatchedHub& from, const ChangeList& found, bool afterAbsence) {
    announcer_.notify(announcer_.from(from), found, afterAbsence);
}

void AppDelegate::notificationClicked(const std::map<std::string, std::string>& payload,
                                      const std::string& action,
                                      const std::string& activationToken) {
    presenter_.clicked(NotificationTarget::of(payload), action, activationToken);
}

void AppDelegate::quit() {
    for (const auto& hub : hubs_.all()) {
        hub->recent().flush(); // what the menu showed last is kept, whatever ends the process next
    }
    // Asks the event loop to exit and returns, so code after a call to quit() still runs.
    QCoreApplication::quit();
}

} // namespace morrowlamp
