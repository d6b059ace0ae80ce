#include "logic/app_delegate.h"

#include "core/updates/updates.h"
#include "logic/announcements.h"
#include "logic/logging.h"
#include "logic/pairing.h"
#include "logic/pairing_call.h"
#include "logic/setting_keys.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace morrowlamp {

namespace {

std::string countTitle(const Fleet& fleet) {
    const auto n = fleet.lines().size();
    if (n == 0) {
        return {};
    }
    // Appended rather than `" " + std::to_string(n)`: GCC 12 at -O3 takes the inlined
    // insert of that operator for an overlapping copy and warns (-Wrestrict), falsely.
    std::string title(1, ' ');
    title += std::to_string(n);
    return title;
}

Pupil pupilOf(Health health) {
    switch (health) {
    case Health::ok:
        return Pupil::green;
    case Health::unknown:
        return Pupil::grey;
    case Health::warn:
        return Pupil::yellow;
    case Health::bad:
    case Health::down:
        return Pupil::red;
    }
    return Pupil::grey;
}

} // namespace

AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      text_(L10n::init(std::nullopt, services_.preferredLanguages)), settings_(services_.settings),
      hub_(WatchedHub::Needs{
          .settings = services_.settings,
          .keychain = services_.keychain,
          .pins = services_.pins,
          .timers = services_.timers,
          .background = services_.background,
          .clock = services_.clock,
          .transport = services_.transport,
          .text = text_,
          .changed = [this](const std::vector<Change>& found) { notify(found); },
          .redraw = [this] { draw(); },
      }),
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
      }) {}

void AppDelegate::launch() {
    status_ = &services_.status;
    const QPointer<AppDelegate> self(this);
    status_->setMenuSource([self] { return self ? self->menu() : std::vector<MenuEntry>{}; });
    draw();
    if (services_.applicationIdentified) {
        services_.notifier.onClick(
            [self](const std::map<std::string, std::string>& payload, const std::string& token) {
                if (self) {
                    self->notificationClicked(payload, token);
                }
            });
    }
    services_.wake.onWake([self] {
        if (self) {
            self->read();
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
    services_.keychain.onChange([self] {
        if (self) {
            self->hub_.loadToken(false);
        }
    });
    launched_ = true;
    tellUnreadSettings();
    if (!storedHub()) {
        hub_.pairing().noHub();
        if (offeredHub_) {
            takeOffer(*std::exchange(offeredHub_, std::nullopt));
        }
        showPair();
        hub_.loadToken(false); // how the keyring stands, for the pairing to come
    } else {
        // Reads and starts waiting once the token is there.
        hub_.loadToken(true, [self](Keychain::Found said) {
            if (self) {
                self->firstAnswer(said);
            }
        });
    }
    updates_.start();
}

void AppDelegate::activate(const std::optional<std::string>& hub) {
    if (!launched_) {
        offeredHub_ = hub;
        return;
    }
    if (hub) {
        takeOffer(*hub);
    }
    if (!paired()) {
        showPair();
    }
}

void AppDelegate::takeOffer(const std::string& hub) {
    if (!paired()) {
        hub_.pairing().offer(hub); // stored once a pairing with it succeeds
        return;
    }
    if (const auto stored = storedHub(); stored != hub) {
        // For whoever started the program from a terminal; the pairing stays.
        qCWarning(appLog,
                  "already paired with %s; \"Pair with another hub…\" in the menu pairs with %s",
                  stored.value_or("").c_str(), hub.c_str());
    }
}

std::optional<std::string> AppDelegate::storedHub() const {
    return hub_.pairing().hub();
}

std::optional<HubClient> AppDelegate::client() const {
    return hub_.client();
}

bool AppDelegate::paired() const {
    return hub_.isPaired();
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

void AppDelegate::firstAnswer(Keychain::Found said) {
    if (offeredHub_) {
        takeOffer(*std::exchange(offeredHub_, std::nullopt));
    }
    if (said == Keychain::Found::none) {
        showPair();
    }
}

std::optional<KeyringTrouble> AppDelegate::keyringTrouble() const {
    return hub_.pairing().keyringTrouble();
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

// --- the watch ---------------------------------------------------------------------

void AppDelegate::checkNow() {
    askUnlock();
    read();
}

// --- notifications -----------------------------------------------------------------

bool AppDelegate::wants(const NotificationKind& kind) const {
    return settings_.boolean(kind.settingKey).value_or(kind.byDefault);
}

void AppDelegate::toggleNotify(const std::string& key, bool checked) {
    settings_.setBoolean(key, !checked);
}

void AppDelegate::post(const Notification& notification) {
    // Nothing goes to the notification service under a name it cannot place.
    if (services_.applicationIdentified) {
        services_.notifier.post(notification);
    }
}

void AppDelegate::notify(const std::vector<Change>& found) {
    const auto hub = storedHub();
    for (auto& notification : announcements(
             found, [this](const NotificationKind& kind) { return wants(kind); }, text_)) {
        // A click opens the page on the hub the change came from, whatever is paired then.
        if (hub) {
            notification.payload["hub"] = *hub;
        }
        post(notification);
    }
}

void AppDelegate::notificationClicked(const std::map<std::string, std::string>& payload,
                                      const std::string& activationToken) {
    const auto update = payload.find("update");
    if (update != payload.end() && update->second == "true") {
        if (const auto& latest = updates_.update()) {
            services_.browsers.open(latest->url, std::nullopt, activationToken);
        }
        return;
    }
    const auto value = [&payload](const char* key) {
        const auto found = payload.find(key);
        return found == payload.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    if (const auto page = pageOf(value("server"), value("hub"))) {
        open(*page, activationToken);
    }
}

// --- icon and menu -----------------------------------------------------------------

IconLook AppDelegate::look(bool paired, bool needsPair, const std::optional<std::string>& trouble,
                           const Fleet* fleet) {
    if (!paired || needsPair || (trouble && fleet == nullptr)) {
        return {Pupil::grey, " ?"};
    }
    if (trouble) {
        return {Pupil::grey, countTitle(*fleet)};
    }
    return {pupilOf(fleet->health()), countTitle(*fleet)};
}

void AppDelegate::draw() {
    if (status_ == nullptr) {
        return;
    }
    const bool isPaired = paired();
    if (isPaired && !needsPair() && !trouble() && !fleet()) {
        // Paired, the first read still under way: the icon stays as it is, unless the
        // store keeps the token from the program, which the menu then explains.
        if (keyringTrouble()) {
            status_->show({Pupil::grey, " ?"});
        }
        return;
    }
    status_->show(look(isPaired, needsPair(), trouble(), fleet().get()));
}

std::vector<MenuEntry> AppDelegate::menu() {
    MenuState state;
    state.paired = paired();
    state.hub = storedHub().value_or(std::string());
    state.keyring = keyringTrouble();
    if (const auto unread = settings_.unread();
        unread && unread->kind == SettingsStore::Unread::Kind::unreadable) {
        state.settingsUnreadable = unread->path;
    }
    state.fleet = fleet();
    state.trouble = trouble();
    state.update = update();
    if (lastRead() && services_.formatTime) {
        state.lastRead = services_.formatTime(*lastRead());
    }
    if (state.paired) {
        state.browser = settings_.string(SettingKeys::browser);
        state.browsers = services_.browsers.list();
        state.notifying = [this](const NotificationKind& kind) { return wants(kind); };
    }
    state.openAtLogin = services_.loginItem.enabled();
    const QPointer<AppDelegate> self(this);
    return statusMenu(state, text_, [self]() -> MenuCommands* { return self.data(); });
}

void AppDelegate::openServer(const std::string& server) {
    askUnlock();
    if (const auto page = pageOf(server)) {
        open(*page);
    }
}

void AppDelegate::openHub() {
    askUnlock();
    if (const auto hub = storedHub()) {
        open(*hub);
    }
}

void AppDelegate::forget() {
    hub_.forget();
    draw();
}

void AppDelegate::about() {
    const std::string site = Updates::Site::fromBuild().host;
    services_.dialogs.about({version(), t("Your servers, at a glance on the panel."), site,
                             "https://" + site + "/", t("Legal:"), t("Terms of use and licence"),
                             text_.termsURL()});
}

void AppDelegate::toggleLogin() {
    auto& item = services_.loginItem;
    const bool worked = item.enabled() ? item.disable() : item.enable();
    if (!worked) {
        services_.dialogs.beep();
    }
}

// --- pages and browsers ------------------------------------------------------------

void AppDelegate::open(const std::string& url, const std::string& activationToken) {
    services_.browsers.open(url, settings_.string(SettingKeys::browser), activationToken);
}

void AppDelegate::chooseBrowser(const std::optional<std::string>& id) {
    if (id) {
        settings_.setString(SettingKeys::browser, *id);
    } else {
        settings_.remove(SettingKeys::browser);
    }
}

// --- pairing -----------------------------------------------------------------------

void AppDelegate::showPair() {
    const QPointer<AppDelegate> self(this);
    const std::string hub =
        hub_.pairing().offered() ? *hub_.pairing().offered() : storedHub().value_or(std::string());
    auto trusted = hub_.pairing().pin();
    if (trusted && trusted->hub != hub) {
        trusted.reset();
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
    services_.dialogs.pair({hub, std::move(call)});
}

void AppDelegate::keepPairing(const std::string& base, const HubClient::Paired& answer,
                              const std::string& trustedCertificate, PairRequest::Stored stored) {
    const QPointer<AppDelegate> self(this);
    hub_.keep(base, answer.token, trustedCertificate,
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
          t("Paired with {hub} as {user}.", {{"hub", answer.hub}, {"user", answer.user}}),
          false,
          {{"hub", base}}});
    if (stored) {
        stored(std::nullopt);
    }
}

void AppDelegate::quit() {
    QCoreApplication::quit();
}

} // namespace morrowlamp
