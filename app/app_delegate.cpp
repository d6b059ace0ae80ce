/*
 * Keeps a tray icon, its menu and its notifications in step with a paired hub. A timer, a wake-up,
 * the returning network, the wait loop and the user all end up in read(), which fetches and
 * decodes the fleet; readFinished() compares it with the last one, notifies and redraws. Nothing
 * is fetched until both an address from the settings and a token from the key store are present.
 * Pairing and forgetting replace that state together and raise a counter, so that late answers are
 * dropped. launch() has to run first, since drawing does nothing before it.
 */
#include "app/app_delegate.h"

#include "core/hub/uri_reference.h"
#include "core/model/change_detection.h"
#include "core/updates/updates.h"
#include "platform/setting_keys.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <utility>

namespace morrowlamp {

namespace {

// With 15 problems the menu lists 12 and adds one entry for the other 3.
constexpr std::size_t shownLines = 12;
// About 10,000 servers: decoded in a few milliseconds.
constexpr std::size_t inlineDecodeLimit = std::size_t{1} << 20;

// The text beside the icon: a space and the number of problems, so 3 gives " 3". A fleet without
// problems gives no text at all rather than a zero.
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
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new Health is not handled.
    return Pupil::grey;
}

// The title (a key of the text table) and whether it sounds, by kind and state.
std::pair<const char*, bool> announcement(const Change& change) {
    switch (change.kind) {
    case Change::Kind::down:
        return {"{server} does not answer", true};
    case Change::Kind::back:
        return {"{server} answers again", false};
    case Change::Kind::bad:
        return {"{server}: bad", true};
    case Change::Kind::warn:
        return {"{server}: warning", false};
    case Change::Kind::resolved:
        return {"{server}: resolved", false};
    // The one kind that leaves this switch: what a change made by the hub itself is called depends
    // on how the action ended, which the second switch decides.
    case Change::Kind::automatic:
        break;
    }
    switch (change.state.kind()) {
    case ActionState::done:
        return {"{server}: fixed on its own", false};
    case ActionState::failed:
        return {"{server}: a fix on its own failed", true};
    case ActionState::off:
        return {"{server}: autonomy turned itself off", true};
    case ActionState::running:
    case ActionState::other:
        break;
    }
    // An automatic change that is still running or in some other state asks for the user, with
    // sound.
    return {"{server}: needs you", true};
}

// A line that only shows text. menu() also uses it as the parent of a submenu and then has to set
// enabled itself.
MenuEntry info(std::string title) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.enabled = false;
    return entry;
}

MenuEntry command(std::string title, std::function<void()> action, std::string shortcut = {}) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.action = std::move(action);
    entry.enabled = true;
    entry.shortcut = std::move(shortcut);
    return entry;
}

} // namespace

// Members are initialised in the order of their declaration, with services_ first. The others must
// read from services_, because the parameter has been moved from by then, and defaults_ stays a
// reference into it.
AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      text_(L10n::init(std::nullopt, services_.preferredLanguages)), defaults_(services_.settings),
      pin_(services_.pins.load()) {}

void AppDelegate::launch() {
    status_ = &services_.status;
    const QPointer<AppDelegate> self(this);
    // The menu is built anew whenever the view asks for it, so a change of state needs no call to
    // refresh it.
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
            self->storeChanged();
        }
    });
    // Set before the offer is looked at: from here on activate() acts at once instead of putting
    // an address aside.
    launched_ = true;
    if (!storedHub()) {
        // Without a stored address there is no token to look up. This has to be said before
        // takeOffer() writes an address to the settings, because paired() would otherwise take
        // that address alone for a pairing.
        storeSaid_ = Keychain::Found::none;
        if (offeredHub_) {
            takeOffer(*std::exchange(offeredHub_, std::nullopt));
        }
        showPair();
    } else {
        loadToken(true, true); // reads and starts waiting once the token is there
    }
    checkUpdates(true);
    updateTimer_ = services_.timers.repeat(updateInterval, [self] {
        if (self) {
            self->updateTick();
        }
    });
}

// Before launch() the address is only kept, as neither the settings nor the key store has been
// consulted yet. Afterwards it is taken at once, and the pairing window opens unless a pairing
// stands.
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

// An offered address never replaces a standing pairing. Without one it is written to the settings,
// where showPair() finds it and fills it in; it does not count as paired until the key store holds
// a token.
void AppDelegate::takeOffer(const std::string& hub) {
    if (!paired()) {
        defaults_.setString(SettingKeys::hub, hub);
        return;
    }
    if (const auto stored = storedHub(); stored != hub) {
        // For whoever started the program from a terminal; the pairing stays.
        std::fprintf(stderr,
                     "morrowlamp: already paired with %s; \"Pair with another hub…\" in the "
                     "menu pairs with %s\n",
                     stored.value_or("").c_str(), hub.c_str());
    }
}

// The timer ticks every 6 hours and the gate is 23 hours, so after a successful check the ticks at
// 6, 12 and 18 hours return here and the one at 24 checks. A failed check leaves lastUpdateCheck_
// alone, so the next tick tries again.
void AppDelegate::updateTick() {
    if (lastUpdateCheck_ && services_.clock.now() - *lastUpdateCheck_ < updateGate) {
        return;
    }
    checkUpdates(true);
}

// An address in the settings that does not parse counts as none, so callers may build a HubClient
// from the result without checking it again.
std::optional<std::string> AppDelegate::storedHub() const {
    auto hub = defaults_.string(SettingKeys::hub);
    if (!hub || !UriReference::parse(*hub)) {
        return std::nullopt;
    }
    return hub;
}

// Needs the address and the token. While the key store is locked there may be an address without a
// token, and then read() only draws and startWaiting() starts nothing.
std::optional<HubClient> AppDelegate::client() const {
    const auto hub = storedHub();
    if (!hub || !token_) {
        return std::nullopt;
    }
    return HubClient(*hub, token_, services_.transport, trustedFor(*hub));
}

// The pinned certificate belongs to one address. If the settings name another hub, for example
// after an offer was taken, the pin is not handed to that hub's client.
std::string AppDelegate::trustedFor(const std::string& hub) const {
    return pin_ && pin_->hub == hub ? pin_->der : std::string();
}

// Only a clear "none" from the key store undoes a pairing. Locked or unavailable still counts as
// paired, so the icon and menu do not ask for a new pairing just because the token cannot be read
// now.
bool AppDelegate::paired() const {
    return storedHub() && storeSaid_ != Keychain::Found::none;
}

// Built without a token, since only the address is needed; pages can therefore be opened while the
// key store is locked.
std::optional<std::string> AppDelegate::pageOf(const std::optional<std::string>& server) const {
    const auto hub = storedHub();
    if (!hub) {
        return std::nullopt;
    }
    return HubClient(*hub, std::nullopt, services_.transport).page(server);
}

// --- the token ---------------------------------------------------------------------

void AppDelegate::loadToken(bool unlock, bool atLaunch) {
    const auto hub = storedHub();
    // A look-up that may unlock goes ahead even when another is under way, because the quiet one
    // might come back with nothing but "locked".
    if (!hub || (tokenLoading_ && !unlock)) {
        return; // a quiet look-up is under way already
    }
    tokenLoading_ = true;
    const QPointer<AppDelegate> self(this);
    // The address travels with the look-up, so that tokenLoaded() can tell whether the answer
    // still concerns the stored hub.
    services_.keychain.lookup(*hub, unlock, [self, hub = *hub, atLaunch](Keychain::Lookup found) {
        if (self) {
            self->tokenLoaded(hub, std::move(found), atLaunch);
        }
    });
}

void AppDelegate::tokenLoaded(const std::string& hub, Keychain::Lookup found, bool atLaunch) {
    // Cleared before the address is compared: an answer that is dropped below would otherwise
    // block every later quiet look-up.
    tokenLoading_ = false;
    if (storedHub() != hub) {
        return; // forgotten, or paired with another hub, while the store answered
    }
    storeSaid_ = found.found;
    if (found.found == Keychain::Found::none) {
        token_.reset();
    }
    // An offer made before launch waits until here because takeOffer() asks paired(), which needs
    // storeSaid_. If the store has no token, the offer replaces the stored address and the pairing
    // window below shows it; otherwise the pairing stays. The exchange empties offeredHub_, so it
    // is used once.
    if (atLaunch && offeredHub_) {
        takeOffer(*std::exchange(offeredHub_, std::nullopt));
    }
    switch (found.found) {
    case Keychain::Found::token:
        // The store may report a change that leaves this token as it was, such as the entry
        // written by a new pairing. The running wait is then left alone instead of being cancelled
        // and sent again.
        if (token_ != found.token) {
            token_ = std::move(found.token);
            read();
            startWaiting();
        }
        break;
    case Keychain::Found::none:
        // Without a token the loop has to stop, since it holds its own client with the old one.
        if (waiter_) {
            waiter_->cancel();
            waiter_.reset();
        }
        if (atLaunch) {
            showPair();
        }
        break;
    case Keychain::Found::locked:
    case Keychain::Found::unavailable:
        // Not "not paired": the pairing stands, and a token already read stays in use.
        // The watch starts when the store says it changed.
        break;
    }
    draw();
}

// Looks quietly, without unlocking: the change came from the store and not from something the user
// did here.
void AppDelegate::storeChanged() {
    loadToken(false);
}

// Called from what the user does in the menu: checking now, opening a server, opening the hub. A
// token already in memory makes it do nothing.
void AppDelegate::askUnlock() {
    if (storeUnusable() && !token_) {
        loadToken(true);
    }
}

// --- the watch ---------------------------------------------------------------------

void AppDelegate::checkNow() {
    askUnlock();
    // If the token has not arrived yet, this only draws; tokenLoaded() starts the real read when
    // it does.
    read();
}

// One read at a time: reading_ is set here and cleared in readFinished() or by newPairing(). The
// answer passes through decoding to readFinished() together with the number of the pairing it was
// asked for.
void AppDelegate::read() {
    const auto hub = client();
    if (!hub) {
        draw();
        return;
    }
    if (reading_) {
        return; // dropped, not queued
    }
    reading_ = true;
    const QPointer<AppDelegate> self(this);
    // Copied now, because pairing_ may have moved on by the time the answer arrives.
    const auto pairing = pairing_;
    hub->send(hub->fleetRequest(text_.lang()), [self,
                                                pairing](Expected<std::string, HubError> body) {
        if (!self) {
            return;
        }
        if (!body) {
            self->readFinished(pairing, failure(HubClient::Failure(body.error())));
            return;
        }
        // A large fleet takes a while to decode: not on this thread. A small one
        // decodes here at once, and keeps its memory in this thread's arena rather
        // than spreading it over the pool's.
        InlineBackground here;
        // The limit is 1,048,576 bytes: a body of exactly that size is still decoded here, one
        // byte more goes to the background.
        Background& where = body->size() > inlineDecodeLimit ? self->services_.background : here;
        where.run([self, pairing, bytes = std::move(body).value()] {
            auto decoded = Fleet::decode(bytes);
            return [self, pairing, decoded = std::move(decoded)]() mutable {
                if (!self) {
                    return;
                }
                if (decoded) {
                    self->readFinished(pairing, std::move(decoded).value());
                } else {
                    self->readFinished(pairing, failure(HubClient::Failure(decoded.error())));
                }
            };
        });
    });
}

void AppDelegate::readFinished(std::uint64_t pairing, HubClient::Result<Fleet> result) {
    // Returns without clearing reading_, which by now may belong to a read of the new pairing.
    if (pairing != pairing_) {
        // The answer of a pairing that is gone (forgotten, or replaced by another hub's):
        // comparing it with the new hub's fleet would notify changes that never happened.
        return;
    }
    if (result) {
        auto next = std::make_shared<const Fleet>(std::move(result).value());
        // Must come before fleet_ is replaced, as both fleets are needed. The old one is null on
        // the first read after a start or a pairing.
        const auto found = changes(fleet_.get(), *next);
        fleet_ = std::move(next);
        lastRead_ = services_.clock.now();
        trouble_.reset();
        needsPair_ = false;
        notify(found);
    } else {
        // The error is one of several types, and the pointer is null for those that did not come
        // as a HubError; they end in the last branch. A failure leaves fleet_ as it was, so the
        // menu still lists the last known problems under the trouble line.
        const auto* error = std::get_if<HubError>(&result.error());
        if (error != nullptr && error->kind() == HubError::Kind::unauthorized) {
            // Stays set through later failures of other kinds; only a successful read, a new
            // pairing or forgetting the hub clears it.
            needsPair_ = true;
            trouble_ = t("The hub refused the app: pair it again");
        } else if (error != nullptr && error->kind() == HubError::Kind::untrusted) {
            // Nothing went out: the certificate was refused before any request.
            trouble_ = t("The hub's certificate has changed: pair again to trust the new one");
        } else {
            trouble_ = t("The hub does not answer");
        }
    }
    reading_ = false;
    draw();
}

void AppDelegate::networkBack() {
    read();
    // A wait sent over the network that went may never be answered: a new one goes out
    // now. A loop the hub itself ended stays ended.
    if (waiter_ && waiter_->state() != WaitLoop::State::ended) {
        startWaiting();
    }
}

// Replaces the loop rather than keeping two, which would each trigger reads. The loop owns the
// client it was given, so a new token or hub takes effect only through a new loop.
void AppDelegate::startWaiting() {
    if (waiter_) {
        waiter_->cancel();
    }
    auto hub = client();
    if (!hub) {
        return;
    }
    const QPointer<AppDelegate> self(this);
    waiter_ = std::make_shared<WaitLoop>(std::move(*hub), services_.timers, [self] {
        if (self) {
            self->read();
        }
    });
    waiter_->start();
}

// --- notifications -----------------------------------------------------------------

Wanted AppDelegate::wanted() const {
    const auto flag = [this](std::string_view key) {
        // A switch the user never touched counts as on.
        return defaults_.boolean(key).value_or(true);
    };
    return Wanted{flag(SettingKeys::notifyDown), flag(SettingKeys::notifyBad),
                  flag(SettingKeys::notifyWarn), flag(SettingKeys::notifyResolved),
                  flag(SettingKeys::notifyAuto)};
}

// Takes the state the menu showed and stores its opposite: an entry shown as checked stores false.
void AppDelegate::toggleNotify(const std::string& key, bool checked) {
    defaults_.setBoolean(key, !checked);
}

// Filters by the user's switches first and counts afterwards, so kinds that are switched off do
// not push the number towards the summary.
void AppDelegate::notify(const std::vector<Change>& found) {
    std::vector<const Change*> kept;
    for (const auto& change : found) {
        if (wanted().wants(change.kind)) {
            kept.push_back(&change);
        }
    }
    if (kept.empty()) {
        return;
    }
    // Four changes give four notifications, five give one silent summary. The summary carries no
    // server, so a click on it asks for the hub's page without one.
    if (kept.size() >= 5) {
        if (services_.applicationIdentified) {
            services_.notifier.post(
                {t("{n} changes on the fleet", {{"n", std::to_string(kept.size())}}),
                 t("Open the menu bar icon to see them."),
                 false,
                 {}});
        }
        return;
    }
    for (const Change* change : kept) {
        const auto [title, sound] = announcement(*change);
        std::string body = change->text;
        if (change->kind == Change::Kind::automatic && !change->action.empty()) {
            body = change->action + "\n" + change->text;
        }
        if (!services_.applicationIdentified) {
            continue;
        }
        services_.notifier.post(
            {t(title, {{"server", change->server}}), body, sound, {{"server", change->server}}});
    }
}

void AppDelegate::notificationClicked(const std::map<std::string, std::string>& payload,
                                      const std::string& activationToken) {
    // Update notifications are told apart by their payload and handled first, since they lead to
    // the download and not to a page of the hub. If a later check found no update, update_ is
    // empty and the click opens nothing.
    const auto update = payload.find("update");
    if (update != payload.end() && update->second == "true") {
        if (update_) {
            services_.browsers.open(update_->url, std::nullopt, activationToken);
        }
        return;
    }
    const auto server = payload.find("server");
    if (const auto page = pageOf(
            server == payload.end() ? std::nullopt : std::optional<std::string>(server->second))) {
        open(*page, activationToken);
    }
}

// --- icon and menu -----------------------------------------------------------------

IconLook AppDelegate::look(bool paired, bool needsPair, const std::optional<std::string>& trouble,
                           const Fleet* fleet) {
    // The order decides. Unpaired or refused gives grey with a question mark even when an old
    // fleet is known; trouble gives the same only when there is no fleet to count.
    if (!paired || needsPair || (trouble && fleet == nullptr)) {
        return {Pupil::grey, " ?"};
    }
    // Grey because the state may be out of date, while the last known count stays: " 3" from the
    // last good read is still shown.
    if (trouble) {
        return {Pupil::grey, countTitle(*fleet)};
    }
    // Here fleet must not be null. draw() sees to that by returning early when paired, without
    // trouble and without a fleet; any other caller has to do the same.
    return {pupilOf(fleet->health()), countTitle(*fleet)};
}

void AppDelegate::draw() {
    if (status_ == nullptr) {
        return;
    }
    const bool isPaired = paired();
    if (isPaired && !needsPair_ && !trouble_ && !fleet_) {
        return; // paired, first read still under way: the icon stays as it is
    }
    status_->show(look(isPaired, needsPair_, trouble_, fleet_.get()));
}

std::vector<MenuEntry> AppDelegate::menu() {
    const QPointer<AppDelegate> self(this);
    // Wraps each action so that it does nothing once the application is gone, as the view may hold
    // entries for longer than that.
    const auto act = [self](auto work) {
        return [self, work] {
            if (self) {
                work(*self);
            }
        };
    };
    const bool hub = paired();
    std::vector<MenuEntry> out;

    if (fleet_) {
        out.push_back(info("Morrowlamp · " + fleet_->hub.name));
    } else {
        out.push_back(info(hub ? "Morrowlamp" : t("Not paired with a hub yet")));
    }
    if (update_) {
        auto entry =
            command(t("Morrowlamp {version} is available…", {{"version", update_->version}}),
                    act([](AppDelegate& app) { app.openUpdate(); }));
        entry.image = MenuEntry::Image::download;
        out.push_back(std::move(entry));
    }
    if (trouble_) {
        out.push_back(info(*trouble_));
    }
    if (fleet_) {
        const auto lines = fleet_->lines();
        // Two different counts: without problems it is the number of servers shown, otherwise the
        // number of problem lines.
        out.push_back(info(
            lines.empty()
                ? t("{n} servers, all in order", {{"n", std::to_string(fleet_->shown().size())}})
                : t("{n} problems", {{"n", std::to_string(lines.size())}})));
        if (lastRead_ && services_.formatTime) {
            out.push_back(
                info(t("Last read {time}", {{"time", services_.formatTime(*lastRead_)}})));
        }
        if (!lines.empty()) {
            out.push_back(MenuEntry::line());
        }
        for (std::size_t i = 0; i < std::min(lines.size(), shownLines); ++i) {
            const Line& line = lines[i];
            const std::string detail =
                line.verdict == Verdict::down ? t("does not answer") : line.text;
            // The name is copied into the action because lines ends with this function, while the
            // entry may be clicked much later.
            auto entry =
                command(line.server + ": " + detail,
                        act([server = line.server](AppDelegate& app) { app.openServer(server); }));
            entry.represented = line.server;
            entry.image = line.verdict == Verdict::warn ? MenuEntry::Image::yellowDot
                                                        : MenuEntry::Image::redDot;
            out.push_back(std::move(entry));
        }
        if (lines.size() > shownLines) {
            out.push_back(
                command(t("and {n} more…", {{"n", std::to_string(lines.size() - shownLines)}}),
                        act([](AppDelegate& app) { app.openHub(); })));
        }
    }
    out.push_back(MenuEntry::line());
    if (hub) {
        out.push_back(
            command(t("Open the hub"), act([](AppDelegate& app) { app.openHub(); }), "o"));
        out.push_back(command(t("Check now"), act([](AppDelegate& app) { app.checkNow(); }), "r"));

        auto browsersEntry = info(t("Open pages in"));
        // info() makes a disabled entry; a submenu has to be enabled to be opened.
        browsersEntry.enabled = true;
        const auto chosen = defaults_.string(SettingKeys::browser);
        auto system = command(t("The system's browser"),
                              act([](AppDelegate& app) { app.chooseBrowser(std::nullopt); }));
        system.checkable = true;
        // No stored choice means the system's browser, so exactly that case ticks this entry.
        system.checked = !chosen.has_value();
        browsersEntry.submenu.push_back(std::move(system));
        browsersEntry.submenu.push_back(MenuEntry::line());
        for (const auto& browser : services_.browsers.list()) {
            auto entry = command(
                browser.name, act([id = browser.id](AppDelegate& app) { app.chooseBrowser(id); }));
            entry.checkable = true;
            entry.checked = chosen == browser.id;
            entry.represented = browser.id;
            entry.image = MenuEntry::Image::application;
            entry.icon = browser.icon;
            browsersEntry.submenu.push_back(std::move(entry));
        }
        out.push_back(std::move(browsersEntry));

        auto notifyEntry = info(t("Notify me of"));
        notifyEntry.enabled = true;
        // The titles are keys of the text table and are translated in the loop below.
        const std::pair<std::string_view, const char*> rows[] = {
            {SettingKeys::notifyDown, "Servers that stop answering"},
            {SettingKeys::notifyBad, "New bad problems"},
            {SettingKeys::notifyWarn, "New warnings"},
            {SettingKeys::notifyResolved, "Resolved problems"},
            {SettingKeys::notifyAuto, "What the hub did on its own"}};
        for (const auto& [key, title] : rows) {
            // Read once and used for both the tick and the action, so a click always reverses what
            // the user saw. The default of on has to match wanted().
            const bool on = defaults_.boolean(key).value_or(true);
            auto entry = command(t(title), act([key = std::string(key), on](AppDelegate& app) {
                                     app.toggleNotify(key, on);
                                 }));
            entry.checkable = true;
            entry.checked = on;
            entry.represented = std::string(key);
            notifyEntry.submenu.push_back(std::move(entry));
        }
        out.push_back(std::move(notifyEntry));
    }
    // From here on the entries do not depend on a pairing, apart from the wording of the pairing
    // entry and the one that forgets the hub.
    auto login = command(t("Open at login"), act([](AppDelegate& app) { app.toggleLogin(); }));
    login.checkable = true;
    login.checked = services_.loginItem.enabled();
    out.push_back(std::move(login));
    out.push_back(MenuEntry::line());
    out.push_back(command(hub ? t("Pair with another hub…") : t("Pair with a hub…"),
                          act([](AppDelegate& app) { app.showPair(); })));
    if (hub) {
        out.push_back(command(t("Forget this hub"), act([](AppDelegate& app) { app.forget(); })));
    }
    out.push_back(MenuEntry::line());
    out.push_back(command(t("About Morrowlamp"), act([](AppDelegate& app) { app.about(); })));
    out.push_back(
        command(t("Check for updates…"), act([](AppDelegate& app) { app.checkUpdatesNow(); })));
    out.push_back(command(
        t("Quit Morrowlamp"), [] { QCoreApplication::quit(); }, "q"));
    return out;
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

void AppDelegate::newPairing() {
    // A read sent as pairing 4 comes back to find 5 and is dropped by readFinished(). Both lines
    // are needed: the number keeps the old answer out, the flag lets a new read start at once.
    ++pairing_;
    reading_ = false; // a read of the old pairing no longer holds the next one back
}

void AppDelegate::forget() {
    // The address is the key of the token in the store, so the token is erased before the address
    // leaves the settings.
    if (const auto hub = storedHub()) {
        services_.keychain.erase(*hub, {});
    }
    defaults_.remove(SettingKeys::hub);
    services_.pins.remove();
    pin_.reset();
    newPairing();
    token_.reset();
    // Together with the missing address this makes paired() false. A look-up still under way
    // cannot undo it, because tokenLoaded() compares its address with the stored one.
    storeSaid_ = Keychain::Found::none;
    fleet_.reset();
    trouble_.reset();
    lastRead_.reset();
    needsPair_ = false;
    if (waiter_) {
        waiter_->cancel();
        waiter_.reset();
    }
    draw();
}

void AppDelegate::about() {
    const std::string site = Updates::Site::fromBuild().host;
    services_.dialogs.about({version(), t("Your servers, at a glance in the menu bar."), site,
                             "https://" + site + "/", t("Legal:"), t("Terms of use and licence"),
                             text_.termsURL()});
}

void AppDelegate::toggleLogin() {
    auto& item = services_.loginItem;
    const bool worked = item.enabled() ? item.disable() : item.enable();
    // Only the sound tells of a failure here; the tick is right anyway, as menu() asks the login
    // item itself each time.
    if (!worked) {
        services_.dialogs.beep();
    }
}

// --- pages and browsers ------------------------------------------------------------

void AppDelegate::open(const std::string& url, const std::string& activationToken) {
    // Pages of the hub follow the user's choice of browser. Links to updates pass no browser and
    // so do not depend on it.
    services_.browsers.open(url, defaults_.string(SettingKeys::browser), activationToken);
}

void AppDelegate::chooseBrowser(const std::optional<std::string>& id) {
    if (id) {
        defaults_.setString(SettingKeys::browser, *id);
    } else {
        // Removed rather than set to some value, since a missing key is what stands for the
        // system's browser.
        defaults_.remove(SettingKeys::browser);
    }
}

// --- pairing -----------------------------------------------------------------------

void AppDelegate::showPair() {
    const QPointer<AppDelegate> self(this);
    const auto hub = storedHub();
    auto trusted = pin_;
    // The window gets the pinned certificate only when it belongs to the address it will show.
    if (trusted && trusted->hub != hub) {
        trusted.reset();
    }
    services_.dialogs.pair(
        {hub.value_or(std::string()),
         "Morrowlamp · " +
             (services_.computerName.empty() ? std::string("Linux") : services_.computerName),
         services_.transport, std::move(trusted),
         [self](const std::string& base, const HubClient::Paired& answer,
                const std::string& trustedCertificate) {
             if (self) {
                 self->paired(base, answer, trustedCertificate);
             }
         }});
}

void AppDelegate::paired(const std::string& base, const HubClient::Paired& answer,
                         const std::string& trustedCertificate) {
    // Pairing again with the same hub erases nothing, since the entry is the very one about to be
    // stored.
    if (const auto old = storedHub(); old && *old != base) {
        services_.keychain.erase(*old, {});
    }
    const QPointer<AppDelegate> self(this);
    // Nothing of the new pairing takes effect yet; pairingStored() goes on once the store has
    // answered.
    services_.keychain.store(answer.token, base,
                             [self, base, answer, trustedCertificate](bool stored) {
                                 if (self) {
                                     self->pairingStored(base, answer, trustedCertificate, stored);
                                 }
                             });
}

void AppDelegate::pairingStored(const std::string& base, const HubClient::Paired& answer,
                                const std::string& trustedCertificate, bool stored) {
    if (!stored) {
        services_.dialogs.beep();
        return;
    }
    // A pairing counts only when its token, its address and the certificate trusted
    // for it are all stored. A certificate trusted for an earlier pairing goes.
    bool pinned = true;
    if (trustedCertificate.empty()) {
        services_.pins.remove();
        pin_.reset();
    } else {
        pinned = services_.pins.save({base, trustedCertificate});
        if (pinned) {
            pin_ = CertificatePin{base, trustedCertificate};
        }
    }
    // The address is written last, and not at all when the certificate could not be saved, because
    // the address is what storedHub() and every client start from. On failure the token just
    // stored is taken out again.
    if (!pinned || !defaults_.setString(SettingKeys::hub, base)) {
        services_.keychain.erase(base, {});
        services_.dialogs.beep();
        return;
    }
    // Comes before read() below: a read of the old hub still under way would otherwise make that
    // one return at once, and its answer would be taken for the new hub's.
    newPairing();
    token_ = answer.token;
    storeSaid_ = Keychain::Found::token;
    // An empty fleet makes the first read of the new hub compare with nothing instead of with
    // another hub's servers.
    fleet_.reset();
    trouble_.reset();
    needsPair_ = false;
    const std::string message =
        t("Paired with {hub} as {user}.", {{"hub", answer.hub}, {"user", answer.user}});
    if (services_.applicationIdentified) {
        services_.notifier.post({"Morrowlamp", message, false, {}});
    }
    read();
    startWaiting();
}

// --- updates -----------------------------------------------------------------------

void AppDelegate::checkUpdates(bool quiet) {
    const std::string current = version();
    const QPointer<AppDelegate> self(this);
    Updates::check(
        current, *services_.transport,
        [self, quiet, current](Updates::Result result) {
            if (!self) {
                return;
            }
            AppDelegate& app = *self;
            if (!result) {
                if (quiet) {
                    return;
                }
                std::string why;
                if (const auto* hubError = std::get_if<HubError>(&result.error())) {
                    // The site's own name says nothing the title does not: its status does.
                    why = hubError->kind() == HubError::Kind::refused && hubError->status() > 0
                              ? std::string("HTTP ").append(std::to_string(hubError->status()))
                              : hubError->message();
                } else if (const auto* lost = std::get_if<TransportFailure>(&result.error())) {
                    why = lost->description;
                } else {
                    why = std::get<DecodeError>(result.error()).message();
                }
                app.services_.dialogs.alert(
                    app.t("Could not check for updates"),
                    app.t(app.services_.site.host + " did not answer: {why}", {{"why", why}}));
                return;
            }
            // Only an answered check counts, including one that found nothing newer.
            app.lastUpdateCheck_ = app.services_.clock.now();
            const std::optional<Latest>& found = *result;
            // Must be worked out before update_ is overwritten. A release found again by the next
            // check equals the stored one and is not notified a second time, while a different one
            // is.
            const bool fresh = found && (!app.update_ || !(*app.update_ == *found));
            // Also stores "none", which takes the update entry out of the menu.
            app.update_ = found;
            if (!quiet) {
                app.answerUpdate(found, current);
                return;
            }
            if (found && fresh && app.services_.applicationIdentified) {
                const auto notes = found->notesFor(app.text_.lang());
                app.services_.notifier.post(
                    {app.t("Morrowlamp {version} is available", {{"version", found->version}}),
                     notes ? *notes : app.t("You have {version}.", {{"version", current}}),
                     false,
                     {{"update", "true"}}});
            }
        },
        services_.site);
}

void AppDelegate::answerUpdate(const std::optional<Latest>& latest, const std::string& current) {
    if (!latest) {
        services_.dialogs.alert(
            t("Morrowlamp is up to date"),
            t("You have {version}, the newest version.", {{"version", current}}));
        return;
    }
    std::string informative = t("You have {version}.", {{"version", current}});
    // Notes that are missing in this language and notes that are empty are treated alike: the
    // version line stands alone.
    if (const auto notes = latest->notesFor(text_.lang()); notes && !notes->empty()) {
        informative += "\n\n" + *notes;
    }
    const int chosen = services_.dialogs.ask(
        t("Morrowlamp {version} is available", {{"version", latest->version}}), informative,
        {t("Download"), t("Later")});
    // 0 is the first button, Download; any other answer leaves the update in the menu for later.
    if (chosen == 0) {
        services_.browsers.open(latest->url, std::nullopt);
    }
}

void AppDelegate::openUpdate() {
    // A check may have emptied update_ between building the menu and the click.
    if (update_) {
        services_.browsers.open(update_->url, std::nullopt);
    }
}

} // namespace morrowlamp
