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
              return watched != nullptr ? std::optional(nameOf(*watched)) : std::nullopt;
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
                                            }) {
    for (auto& address : PairedHubs(settings_).addresses()) {
        hubs_.push_back(watched(std::move(address)));
    }
    if (hubs_.empty()) {
        hubs_.push_back(watched(std::nullopt));
    }
}

std::unique_ptr<WatchedHub> AppDelegate::watched(std::optional<std::string> hub) {
    return std::make_unique<WatchedHub>(WatchedHub::Needs{
        .settings = services_.settings,
        .keychain = services_.keychain,
        .pins = services_.pins,
        .timers = services_.timers,
        .background = services_.background,
        .clock = services_.clock,
        .transport = services_.transport,
        .text = text_,
        .hub = std::move(hub),
        .changed = [this](WatchedHub& from, const ChangeList& found,
                          bool afterAbsence) { notify(from, found, afterAbsence); },
        .folded = [this](WatchedHub& from,
                         std::size_t changes) { announcer_.folded(fromOf(from), changes); },
        .redraw = [this] { draw(); },
    });
}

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
            for (const auto& hub : self->hubs_) {
                hub->checkNow(true); // what it missed asleep, in one summary from two on
            }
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
            for (const auto& hub : self->hubs_) {
                hub->loadToken(false);
            }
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
        // Each reads and starts waiting once its token is there. Only the first may
        // prompt to unlock: one prompt unlocks the keyring for all, and the others read
        // once the keyring says it changed.
        bool mayPrompt = true;
        for (const auto& hub : hubs_) {
            const std::string address = hub->pairing().hub().value_or(std::string());
            hub->loadToken(std::exchange(mayPrompt, false), [self, address](Keychain::Found said) {
                if (self) {
                    self->firstAnswer(address, said);
                }
            });
        }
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
    return static_cast<std::size_t>(std::count_if(hubs_.begin(), hubs_.end(), [](const auto& hub) {
        return hub->pairing().hub().has_value();
    }));
}

WatchedHub* AppDelegate::hubAt(const std::string& address) const {
    for (const auto& hub : hubs_) {
        if (hub->pairing().hub() == address) {
            return hub.get();
        }
    }
    return nullptr;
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

std::vector<std::string> AppDelegate::names() const {
    std::vector<std::pair<std::string, std::string>> all;
    all.reserve(hubs_.size());
    for (const auto& held : hubs_) {
        all.emplace_back(held->pairing().hub().value_or(std::string()), held->name());
    }
    return HubNames::distinct(all);
}

std::string AppDelegate::nameOf(const WatchedHub& hub) const {
    const auto held = std::find_if(hubs_.begin(), hubs_.end(),
                                   [&hub](const auto& one) { return one.get() == &hub; });
    if (held == hubs_.end()) {
        return hub.name(); // a pairing not kept yet
    }
    return names()[static_cast<std::size_t>(held - hubs_.begin())];
}

void AppDelegate::settingsChanged() {
    const auto addresses = PairedHubs(settings_).addresses();
    const auto listed = [&addresses](const std::string& address) {
        return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
    };
    // Forgotten there: its token, pin and address went with that copy's forget.
    std::vector<std::string> gone;
    for (const auto& hub : hubs_) {
        if (const auto& address = hub->pairing().hub(); address && !listed(*address)) {
            gone.push_back(*address);
        }
    }
    for (const auto& address : gone) {
        std::erase_if(hubs_,
                      [&address](const auto& hub) { return hub->pairing().hub() == address; });
        recent_.removeHub(address);
    }
    // Paired there: watched here too, with the token that copy stored.
    for (const auto& address : addresses) {
        const bool pending = std::any_of(joining_.begin(), joining_.end(), [&](const auto& hub) {
            return hub->pairing().hub() == address;
        });
        if (hubAt(address) != nullptr || pending) {
            continue;
        }
        if (pairedCount() == 0) {
            hubs_.clear(); // the hub not paired yet: this one takes its place
        }
        hubs_.push_back(watched(address));
        lookAgain(address, 0);
    }
    if (hubs_.empty()) {
        hubs_.push_back(watched(std::nullopt));
        first().pairing().noHub();
    }
    mutes_.reload();
    draw();
}

void AppDelegate::lookAgain(const std::string& hub, int tries) {
    auto* watched = hubAt(hub);
    if (watched == nullptr) {
        return;
    }
    const QPointer<AppDelegate> self(this);
    watched->loadToken(false, [self, hub, tries](Keychain::Found said) {
        // The other session's keyring may take a moment to show what its copy stored.
        if (self && said == Keychain::Found::none && tries < 3) {
            // The handle holds the timer: kept until it runs, or this goes.
            self->lookingAgain_[hub] =
                self->services_.timers.once(std::chrono::seconds(1 << tries), [self, hub, tries] {
                    if (self) {
                        self->lookAgain(hub, tries + 1);
                    }
                });
        }
    });
}

// --- the watch ---------------------------------------------------------------------

void AppDelegate::read() {
    for (const auto& hub : hubs_) {
        hub->read();
    }
}

void AppDelegate::startWaiting() {
    for (const auto& hub : hubs_) {
        hub->startWaiting();
    }
}

void AppDelegate::networkBack() {
    for (const auto& hub : hubs_) {
        hub->networkBack();
    }
}

void AppDelegate::checkNow() {
    unlock();
    for (const auto& hub : hubs_) {
        hub->checkNow();
    }
}

void AppDelegate::checkHub(const std::string& hub) {
    askUnlock(hub);
    if (auto* watched = hubAt(hub)) {
        watched->checkNow();
    }
}

void AppDelegate::unlock() {
    // One prompt unlocks the keyring for every hub: the others read once it says so.
    for (const auto& hub : hubs_) {
        if (hub->pairing().keyringTrouble()) {
            hub->askUnlock();
            return;
        }
    }
}

void AppDelegate::askUnlock(const std::string& hub) {
    if (auto* watched = hubAt(hub)) {
        watched->askUnlock();
    }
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
    return {hub.pairing().hub(), pairedCount() > 1 ? std::optional(nameOf(hub)) : std::nullopt,
            hub.budget(), hub.watch().fleet().get()};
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
    const auto shown = names(); // once for all, not once per hub
    for (const auto& hub : hubs_) {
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
            const auto all = names();
            for (std::size_t i = 0; i < hubs_.size(); ++i) {
                shown.emplace(hubs_[i]->pairing().hub().value_or(std::string()), all[i]);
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
    askUnlock(hub);
    if (const auto page = pageOf(server, hub)) {
        open(*page);
    }
}

void AppDelegate::openHub(const std::string& hub) {
    askUnlock(hub);
    if (hubAt(hub)) {
        open(hub);
    }
}

void AppDelegate::forget(const std::string& hub) {
    auto* watched = hubAt(hub);
    if (watched == nullptr) {
        return;
    }
    const bool wasFirst = watched == &first();
    if (!watched->forget()) {
        // Nothing went: the menu says the settings could not be saved.
        services_.dialogs.beep();
        draw();
        return;
    }
    mutes_.forgetHub(hub);
    recent_.removeHub(hub);
    if (hubs_.size() > 1) {
        // The others stay as they are; the last one forgotten stays as the hub to pair.
        std::erase_if(hubs_, [watched](const auto& held) { return held.get() == watched; });
        if (wasFirst) {
            first().pairing().becameFirst();
        }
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
    for (const auto& hub : hubs_) {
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
    for (const auto& hub : hubs_) {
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
    // The same hub again keeps its place; the first pairing takes the hub not paired
    // yet; any other is a further hub, watched once its pairing holds.
    WatchedHub* target = hubAt(base);
    WatchedHub* joining = nullptr;
    if (target == nullptr && pairedCount() == 0) {
        target = &first();
    }
    if (target == nullptr) {
        joining_.push_back(watched(std::nullopt));
        target = joining = joining_.back().get();
    }
    const QPointer<AppDelegate> self(this);
    target->keep(base, answer.token, trustedCertificate,
                 [self, joining, base, answer,
                  stored = std::move(stored)](const std::optional<Pairing::Unkept>& unkept) {
                     if (self) {
                         self->pairingKept(joining, base, answer, unkept, stored);
                     }
                 });
}

void AppDelegate::pairingKept(WatchedHub* joining, const std::string& base,
                              const HubClient::Paired& answer,
                              const std::optional<Pairing::Unkept>& unkept,
                              const PairRequest::Stored& stored) {
    if (joining != nullptr) {
        // Keeping is the last the pairing does: it may go from here.
        const auto held = std::find_if(joining_.begin(), joining_.end(),
                                       [joining](const auto& hub) { return hub.get() == joining; });
        if (held != joining_.end()) {
            auto hub = std::move(*held);
            joining_.erase(held);
            if (auto* known = hubAt(base); !unkept && known != nullptr) {
                // Paired meanwhile through another window: that one stays, with the
                // token stored last.
                known->loadToken(false);
            } else if (!unkept) {
                hubs_.push_back(std::move(hub));
            }
        }
        draw();
    }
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
