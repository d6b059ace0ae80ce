#include "logic/app_delegate.h"

#include "core/model/unicode_text.h"
#include "core/updates/updates.h"
#include "logic/announcements.h"
#include "logic/hub_names.h"
#include "logic/logging.h"
#include "logic/notification_target.h"
#include "logic/paired_hubs.h"
#include "logic/pairing.h"
#include "logic/pairing_call.h"
#include "logic/setting_keys.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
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
          .nameOf = [this](const std::string& hub) -> std::optional<std::string> {
              const auto* watched = hubAt(hub);
              return watched != nullptr ? std::optional(hubs_.nameOf(*watched)) : std::nullopt;
          },
          .fleetOf = [this](const std::string& hub) -> const Fleet* {
              const auto* watched = hubAt(hub);
              return watched != nullptr ? watched->watch().fleet().get() : nullptr;
          },
          .several = [this] { return pairedCount() > 1; },
          .post = [this](const Notification& notification) { post(notification); },
          .redraw = [this] { draw(); },
      }),
      recent_(settings_, services_.timers), announcer_(Announcer::Needs{
                                                .settings = settings_,
                                                .notifier = services_.notifier,
                                                .identified = services_.applicationIdentified,
                                                .clock = services_.clock,
                                                .text = text_,
                                                .recent = recent_,
                                                .mutes = mutes_,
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
          .folded = [this](WatchedHub& from,
                           std::size_t changes) { announcer_.folded(fromOf(from), changes); },
          .redraw = [this] { draw(); },
      }) {}

void AppDelegate::launch() {
    status_ = &services_.status;
    const QPointer<AppDelegate> self(this);
    status_->setMenuSource([self] { return self ? self->menu() : std::vector<MenuEntry>{}; });
    draw();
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
            self->networkBack();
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
    tellUnreadSettings();
    const std::string token = std::exchange(offeredToken_, std::string());
    if (!storedHub()) {
        first().pairing().noHub();
        if (auto offered = std::exchange(offeredHub_, std::nullopt)) {
            takeOffer(*offered, token);
        }
        showPair(token);
        first().loadToken(false); // how the keyring stands, for the pairing to come
    } else {
        const auto offered = std::exchange(offeredHub_, std::nullopt);
        if (offered && !hubAt(*offered)) {
            openPairing(*offered, token);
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
    if (hub) {
        takeOffer(*hub, activationToken);
    }
    if (!paired() && pairedCount() == 0) {
        showPair(activationToken);
    }
}

void AppDelegate::takeOffer(const std::string& hub, const std::string& activationToken) {
    if (pairedCount() == 0) {
        first().pairing().offer(hub); // stored once a pairing with it succeeds
        return;
    }
    if (const auto* known = hubAt(hub); known && known->isPaired()) {
        return; // watched already
    }
    openPairing(hub, activationToken);
}

std::string AppDelegate::tokenFor(const std::string& given) const {
    if (!given.empty() || status_ == nullptr) {
        return given;
    }
    return status_->takeActivationToken();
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

std::optional<std::string> AppDelegate::pageOf(const std::optional<std::string>& server,
                                               const std::optional<std::string>& hub) const {
    const auto base = hub ? hub : storedHub();
    if (!base) {
        return std::nullopt;
    }
    return HubClient(*base, std::nullopt, services_.transport).page(server);
}

// --- the token ---------------------------------------------------------------------

void AppDelegate::firstAnswer(const std::string& hub, Keychain::Found said) {
    if (said == Keychain::Found::none) {
        openPairing(hub);
    }
}

std::optional<KeyringTrouble> AppDelegate::keyringTrouble() const {
    return first().pairing().keyringTrouble();
}

void AppDelegate::tellUnreadSettings() {
    const auto unread = settings_.unread();
    if (!unread) {
        return;
    }
    std::string said;
    if (unread->kind == SettingsStore::Unread::Kind::setAside) {
        said = storedHub() ? t("Your settings could not be read and were set aside as {path}. "
                               "The hub's address was kept.",
                               {{"path", unread->path}})
                           : t("Your settings could not be read and were set aside as {path}.",
                               {{"path", unread->path}});
    } else {
        said = t("The settings in {path} cannot be read: nothing is saved until they can",
                 {{"path", unread->path}});
    }
    // Once, where the user looks: a notification, and standard error for a terminal.
    qCWarning(appLog, "%s", said.c_str());
    post({"Morrowlamp", said, false, {}});
}

void AppDelegate::settingsChanged() {
    for (const auto& gone : hubs_.followSettings()) {
        recent_.removeHub(gone);
    }
    mutes_.reload();
    draw();
}

// --- the watch ---------------------------------------------------------------------

void AppDelegate::read() {
    hubs_.read();
}

void AppDelegate::startWaiting() {
    hubs_.startWaiting();
}

void AppDelegate::networkBack() {
    hubs_.networkBack();
}

void AppDelegate::checkNow() {
    hubs_.unlock();
    hubs_.checkNow();
}

void AppDelegate::checkHub(const std::string& hub) {
    hubs_.askUnlock(hub);
    if (auto* watched = hubAt(hub)) {
        watched->checkNow();
    }
}

void AppDelegate::unlock() {
    hubs_.unlock();
}

// --- notifications -----------------------------------------------------------------

bool AppDelegate::wants(const NotificationKind& kind) const {
    return announcer_.wants(kind);
}

void AppDelegate::toggleNotify(const std::string& key, bool checked) {
    announcer_.setWanted(key, !checked);
}

void AppDelegate::post(const Notification& notification) {
    announcer_.post(notification);
}

Announcer::From AppDelegate::fromOf(WatchedHub& hub) const {
    return {hub.pairing().hub(),
            pairedCount() > 1 ? std::optional(hubs_.nameOf(hub)) : std::nullopt, hub.budget(),
            hub.watch().fleet().get()};
}

void AppDelegate::notify(WatchedHub& from, const ChangeList& found, bool afterAbsence) {
    announcer_.notify(fromOf(from), found, afterAbsence);
}

void AppDelegate::notificationClicked(const std::map<std::string, std::string>& payload,
                                      const std::string& action,
                                      const std::string& activationToken) {
    const auto target = NotificationTarget::of(payload);
    if (action == MuteKeeper::muteAction) {
        if (target.hub && target.server) {
            mute(*target.hub, *target.server, MuteFor::oneHour);
        }
        return;
    }
    if (target.update) {
        if (const auto& latest = updates_.update()) {
            services_.browsers.open(latest->url, std::nullopt, activationToken);
        }
        return;
    }
    if (const auto page = pageOf(target.server, target.hub)) {
        open(*page, activationToken);
    }
}

// --- muting ------------------------------------------------------------------------

void AppDelegate::mute(const std::string& hub, const std::string& server, MuteFor choice) {
    mutes_.mute(hub, server, choice);
}

void AppDelegate::unmute(const std::string& hub, const std::string& server) {
    mutes_.unmute(hub, server);
}

// --- icon and menu -----------------------------------------------------------------

void AppDelegate::draw() {
    if (status_ == nullptr) {
        return;
    }
    if (const auto look = eyeLook(sections(), text_)) {
        status_->show(*look);
    }
}

std::vector<HubSection> AppDelegate::sections() const {
    std::vector<HubSection> out;
    const auto shown = hubs_.names(); // once for all, not once per hub
    for (const auto& hub : hubs_.all()) {
        const auto& watch = hub->watch();
        HubSection section;
        section.hub = hub->pairing().hub().value_or(std::string());
        section.name = shown[out.size()];
        section.paired = hub->isPaired();
        section.needsPair = watch.needsPair();
        section.keyring = hub->pairing().keyringTrouble();
        section.fleet = watch.fleet();
        section.trouble = watch.trouble();
        if (const auto read = watch.lastRead(); read && services_.formatTime) {
            section.lastRead = services_.formatTime(*read);
        }
        for (const auto& mute : mutes_.list().of(section.hub)) {
            section.muted.push_back(
                {mute.server, mute.until && services_.formatMinute
                                  ? std::optional(services_.formatMinute(*mute.until))
                                  : std::nullopt});
        }
        out.push_back(std::move(section));
    }
    return out;
}

std::vector<MenuEntry> AppDelegate::menu() {
    MenuState state;
    state.hubs = sections();
    if (const auto unread = settings_.unread();
        unread && unread->kind == SettingsStore::Unread::Kind::unreadable) {
        state.settingsUnreadable = unread->path;
    }
    state.saveTrouble = settings_.saveTrouble();
    state.loginUnsaved = loginUnsaved_;
    state.update = update();
    if (paired() || pairedCount() > 1) {
        state.browser = settings_.string(SettingKeys::browser);
        state.browsers = services_.browsers.list();
        state.notifying = [this](const NotificationKind& kind) { return wants(kind); };
        const bool several = pairedCount() > 1;
        std::map<std::string, std::string> shown; // each hub's name, by address
        if (several) {
            const auto all = hubs_.names();
            for (std::size_t i = 0; i < hubs_.all().size(); ++i) {
                shown.emplace(hubs_.all()[i]->pairing().hub().value_or(std::string()), all[i]);
            }
        }
        for (const auto& change : recent_.all()) {
            std::string title =
                services_.formatMinute ? services_.formatMinute(change.when) : std::string();
            title += " · ";
            if (several) {
                const auto name = shown.find(change.hub);
                title += name != shown.end() ? name->second : change.hub;
                title += " · ";
            }
            title += change.title;
            state.recent.push_back({std::move(title), change.hub, change.server});
        }
    }
    state.openAtLogin = services_.loginItem.enabled();
    if (const auto now = services_.clock.now();
        MuteList::morningIsToday(now) && services_.formatMinute) {
        if (const auto end = MuteList::endOf(MuteFor::tomorrowMorning, now)) {
            state.morningToday = services_.formatMinute(*end);
        }
    }
    const QPointer<AppDelegate> self(this);
    return statusMenu(state, text_, [self]() -> MenuCommands* { return self.data(); });
}

void AppDelegate::openServer(const std::string& hub, const std::string& server) {
    hubs_.askUnlock(hub);
    if (const auto page = pageOf(server, hub)) {
        open(*page);
    }
}

void AppDelegate::openHub(const std::string& hub) {
    hubs_.askUnlock(hub);
    if (hubAt(hub)) {
        open(hub);
    }
}

void AppDelegate::forget(const std::string& hub) {
    switch (hubs_.forget(hub)) {
    case Hubs::Forgot::none:
        return;
    case Hubs::Forgot::unsaved:
        // Nothing went: the menu says the settings could not be saved.
        services_.dialogs.beep();
        break;
    case Hubs::Forgot::gone:
        mutes_.forgetHub(hub);
        recent_.removeHub(hub);
        break;
    }
    draw();
}

void AppDelegate::about() {
    const std::string site = Updates::Site::fromBuild().host;
    services_.dialogs.about({version(), t("Your servers, at a glance on the panel."), site,
                             "https://" + site + "/", t("Legal:"), t("Terms of use and licence"),
                             text_.termsURL(), tokenFor({})});
}

void AppDelegate::toggleLogin() {
    auto& item = services_.loginItem;
    const bool worked = item.enabled() ? item.disable() : item.enable();
    // Said in the menu until a change lands; the check mark shows what the entry is.
    loginUnsaved_ = !worked;
    if (!worked) {
        services_.dialogs.beep();
    }
    draw();
}

// --- pages and browsers ------------------------------------------------------------

void AppDelegate::open(const std::string& url, const std::string& activationToken) {
    services_.browsers.open(url, settings_.string(SettingKeys::browser), tokenFor(activationToken));
}

void AppDelegate::chooseBrowser(const std::optional<std::string>& id) {
    if (id) {
        settings_.setString(SettingKeys::browser, *id);
    } else {
        settings_.remove(SettingKeys::browser);
    }
}

// --- pairing -----------------------------------------------------------------------

void AppDelegate::showPair(const std::string& activationToken) {
    // The address offered, else that of a hub to pair again (refused, or its token
    // gone); else none: the window pairs a further hub.
    if (const auto& offered = first().pairing().offered(); offered && pairedCount() == 0) {
        openPairing(*offered, activationToken);
        return;
    }
    for (const auto& hub : hubs_.all()) {
        const auto& address = hub->pairing().hub();
        if (address && (hub->watch().needsPair() || !hub->isPaired())) {
            openPairing(*address, activationToken);
            return;
        }
    }
    openPairing({}, activationToken);
}

void AppDelegate::openPairing(const std::string& address, const std::string& activationToken) {
    const QPointer<AppDelegate> self(this);
    // Pairing a paired hub again trusts what was trusted for it.
    std::vector<CertificatePin> trusted;
    for (const auto& hub : hubs_.all()) {
        if (const auto& pin = hub->pairing().pin()) {
            trusted.push_back(*pin);
        }
    }
    PairingCall call(text_, services_.transport,
                     "Morrowlamp · " + (services_.computerName.empty() ? std::string("Linux")
                                                                       : services_.computerName),
                     std::move(trusted),
                     [self](const std::string& base, const HubClient::Paired& answer,
                            const std::string& trustedCertificate,
                            const PairRequest::Stored& stored) {
                         if (self) {
                             self->keepPairing(base, answer, trustedCertificate, stored);
                         }
                     });
    services_.dialogs.pair({address, tokenFor(activationToken), std::move(call)});
}

void AppDelegate::keepPairing(const std::string& base, const HubClient::Paired& answer,
                              const std::string& trustedCertificate, PairRequest::Stored stored) {
    const QPointer<AppDelegate> self(this);
    hubs_.keep(base, answer.token, trustedCertificate,
               [self, base, answer,
                stored = std::move(stored)](const std::optional<Pairing::Unkept>& unkept) {
                   if (self) {
                       self->pairingKept(base, answer, unkept, stored);
                   }
               });
}

void AppDelegate::pairingKept(const std::string& base, const HubClient::Paired& answer,
                              const std::optional<Pairing::Unkept>& unkept,
                              const PairRequest::Stored& stored) {
    if (unkept) {
        // The hub has used its code up by now: the window asks for a new one.
        const std::string why =
            unkept->part == Pairing::Unkept::Part::token
                ? t("The hub accepted the code, but the keyring did not keep the token. Start "
                    "or unlock your keyring (GNOME Keyring, KeePassXC or KWallet), then pair "
                    "with a new code from the hub.")
                : t("The hub accepted the code, but {path} could not be written. Pair with a "
                    "new code from the hub once it can be.",
                    {{"path", unkept->where}});
        services_.dialogs.beep();
        if (stored) {
            stored(why);
        }
        return;
    }
    post({"Morrowlamp",
          // What the hub claims beside what the user typed: a hub cannot pass for another.
          t("Paired with {hub} at {address} as {user}.",
            {{"hub", UnicodeText::shown(answer.hub)},
             {"address", base},
             {"user", UnicodeText::shown(answer.user)}}),
          false, NotificationTarget{base, std::nullopt}.payload()});
    if (stored) {
        stored(std::nullopt);
    }
}

void AppDelegate::quit() {
    recent_.flush(); // what the menu showed last is kept, whatever ends the process next
    QCoreApplication::quit();
}

} // namespace morrowlamp
