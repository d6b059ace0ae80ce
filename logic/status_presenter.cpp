/*
 * Stands between the application's services and its view: it gathers the hubs, settings and
 * services into sections and a menu state, draws the eye from the sections, hands out the menu on
 * request, and carries out what menu entries and clicked notifications ask for. show() has to
 * supply the view first; until then draw() and present() do nothing. The view's callbacks and the
 * menu's actions hold a QPointer, so they fall silent once the presenter is destroyed. What the
 * view reports of the panel is kept in unseen_, which decides whether a hub's trouble is also told
 * by a notification.
 */
#include "logic/status_presenter.h"

#include "core/updates/updates.h"
#include "logic/eye_look.h"
#include "logic/logging.h"
#include "logic/mute_list.h"
#include "logic/notification_target.h"
#include "logic/setting_keys.h"

#include <QPointer>
#include <algorithm>
#include <map>
#include <utility>

namespace morrowlamp {

StatusPresenter::StatusPresenter(Needs needs, QObject* parent)
    : QObject(parent), needs_(std::move(needs)) {}

void StatusPresenter::show(StatusView& view) {
    // A plain pointer, not owned: the view has to stay alive for as long as it is used here.
    view_ = &view;
    const QPointer<StatusPresenter> self(this);
    view.setMenuSource([self] { return self ? self->menu() : std::vector<MenuEntry>{}; });
    view.onPanel([self](bool shown) {
        if (self) {
            shown ? self->seen() : self->unseen();
        }
    });
    // Comes last, so that the view has its menu source and its panel callback before its first
    // look.
    draw();
}

void StatusPresenter::present(const std::string& activationToken) {
    if (view_ != nullptr) {
        view_->present(activationToken);
    }
}

void StatusPresenter::unseen() {
    unseen_ = true;
    auto& settings = needs_.services.settings;
    // The flag is in the settings, so the notice is not repeated at the next start. It is set
    // after the post, and seen() takes it away.
    if (!settings.boolean(SettingKeys::noPanelTold).value_or(false)) {
        const auto& text = needs_.text;
        needs_.announcer.post(
            {text.t("Morrowlamp keeps watching without a panel icon"),
             text.t("No panel on this desktop shows its eye. Open Morrowlamp "
                    "from your applications to see the fleet; on GNOME, the "
                    "AppIndicator extension puts the eye on the top bar."),
             false, NotificationTarget{std::nullopt, std::nullopt, false, true}.payload()});
        settings.setBoolean(SettingKeys::noPanelTold, true);
    }
    // With no eye to look at, the view itself is brought up, but not before a hub is paired.
    if (needs_.hubs.pairedCount() > 0) {
        present({});
    }
}

void StatusPresenter::seen() {
    unseen_ = false;
    auto& settings = needs_.services.settings;
    // Tests whether the key is there, not what it holds, so a stored false is removed as well.
    if (settings.boolean(SettingKeys::noPanelTold)) {
        settings.remove(SettingKeys::noPanelTold); // told again, should the panel go
    }
}

// Catches up on what unseen() skipped if the panel was already missing before the first pairing.
void StatusPresenter::paired() {
    if (unseen_) {
        present({});
    }
}

void StatusPresenter::draw() {
    if (view_ == nullptr) {
        return;
    }
    const auto shown = sections();
    // Runs even when there is no new look to show, since it also keeps the record of troubles up
    // to date.
    tellTrouble(shown);
    if (const auto look = eyeLook(shown, needs_.text)) {
        view_->show(*look);
    }
}

// Compares each hub's trouble with the one recorded at the last draw. The record is kept while the
// eye is visible too, so a trouble that began then is not told when the panel goes, but a changed
// text is.
void StatusPresenter::tellTrouble(const std::vector<HubSection>& sections) {
    const auto& text = needs_.text;
    std::map<std::string, std::string> now;
    for (const auto& section : sections) {
        if (section.hub.empty()) {
            continue; // nothing paired yet: the pairing window says all
        }
        std::string trouble;
        if (section.trouble) {
            // The watch's own trouble goes before the keyring's, so a hub has at most one text to
            // tell.
            trouble = *section.trouble;
        } else if (section.keyring) {
            trouble = keyringTroubleText(*section.keyring, section.name, text);
        }
        if (trouble.empty()) {
            continue;
        }
        const auto before = troubles_.find(section.hub);
        // Told as it starts, and only where no eye can show it.
        if (unseen_ && (before == troubles_.end() || before->second != trouble)) {
            NotificationTarget target;
            target.hub = section.hub;
            // Decides where a click leads: to the pairing of this hub if it needs one, otherwise
            // to the window.
            target.pairing = section.needsPair;
            target.window = !section.needsPair;
            needs_.announcer.post({section.name, trouble, true, target.payload()});
        }
        // Moved from last, as the comparison and the post above still read the text.
        now.emplace(section.hub, std::move(trouble));
    }
    // Replaces the whole record, so a hub whose trouble has ended drops out and is told again if
    // the same trouble returns.
    troubles_ = std::move(now);
}

std::vector<HubSection> StatusPresenter::sections() const {
    const auto& services = needs_.services;
    std::vector<HubSection> out;
    const auto shown = needs_.hubs.names(); // once for all, not once per hub
    for (const auto& hub : needs_.hubs.all()) {
        const auto& watch = hub->watch();
        HubSection section;
        section.hub = hub->pairing().hub().value_or(std::string());
        // The names run in the order of the hubs, and each turn adds one section, so the number
        // added so far is this hub's index.
        section.name = shown[out.size()];
        section.paired = hub->isPaired();
        section.needsPair = watch.needsPair();
        section.keyring = hub->pairing().keyringTrouble();
        section.fleet = watch.fleet();
        section.trouble = watch.trouble();
        section.flapping = hub->flapping().flapping(services.clock.now());
        if (const auto read = watch.lastRead(); read && services.formatTime) {
            section.lastRead = services.formatTime(*read);
        }
        for (const auto& mute : hub->mutes().all()) {
            // A mute without an end carries no time, which the menu words as muted until the
            // server is fine again.
            section.muted.push_back(
                {mute.server, mute.until && services.formatMinute
                                  ? std::optional(services.formatMinute(*mute.until))
                                  : std::nullopt});
        }
        out.push_back(std::move(section));
    }
    return out;
}

MenuState StatusPresenter::state() const {
    const auto& services = needs_.services;
    const auto& hubs = needs_.hubs;
    MenuState state;
    state.hubs = sections();
    // What each hub's user chose, for the menu alone: the eye does not need it.
    for (std::size_t i = 0; i < state.hubs.size(); ++i) {
        // The first hub is marked as such because its choices are kept under the kinds' own keys.
        state.hubs[i].choices = needs_.choices.of(state.hubs[i].hub, i == 0);
    }
    // Settings that were set aside do not show in the menu; tellUnreadSettings() reports those.
    if (const auto unread = services.settings.unread();
        unread && unread->kind == SettingsStore::Unread::Kind::unreadable) {
        state.settingsUnreadable = unread->path;
    }
    state.saveTrouble = services.settings.saveTrouble();
    state.loginUnsaved = loginUnsaved_;
    state.notificationsUnshown = !needs_.announcer.shows();
    state.update = needs_.updates.update();
    const bool several = hubs.pairedCount() > 1;
    // With nothing paired these lists stay empty, and the menu leaves out the entries that would
    // use them.
    if (hubs.first().isPaired() || several) {
        state.browser = services.settings.string(SettingKeys::browser);
        state.browsers = services.browsers.list();
        std::map<std::string, std::string> shown; // each hub's name, by address
        if (several) {
            const auto all = hubs.names();
            for (std::size_t i = 0; i < hubs.all().size(); ++i) {
                shown.emplace(hubs.all()[i]->pairing().hub().value_or(std::string()), all[i]);
            }
        }
        // Borrowed from the hubs, and used no longer than the loop below.
        std::vector<const RecentChanges*> each;
        for (const auto& hub : hubs.all()) {
            each.push_back(&hub->recent());
        }
        for (const auto& change : RecentChanges::merged(each)) {
            // Put together from the front: the time, then the hub's name if there are several,
            // then the change's title. A hub missing from the names goes by its address.
            std::string title =
                services.formatMinute ? services.formatMinute(change.when) : std::string();
            if (several) {
                const auto name = shown.find(change.hub);
                title =
                    followedBy(std::move(title), name != shown.end() ? name->second : change.hub);
            }
            title = followedBy(std::move(title), change.title);
            state.recent.push_back({std::move(title), change.hub, change.server});
        }
    }
    state.openAtLogin = services.loginItem.enabled();
    if (const auto now = services.clock.now();
        MuteList::morningIsToday(now) && services.formatMinute) {
        // Left unset if no end can be worked out, and the menu then says "until tomorrow morning".
        if (const auto end = MuteList::endOf(MuteFor::tomorrowMorning, now)) {
            state.morningToday = services.formatMinute(*end);
        }
    }
    return state;
}

// The state is gathered at each request. The presenter is itself the target of the commands,
// reached through the QPointer, which gives null after its end.
std::vector<MenuEntry> StatusPresenter::menu() {
    const QPointer<StatusPresenter> self(this);
    return statusMenu(state(), needs_.text, [self]() -> MenuCommands* { return self.data(); });
}

// A token that came with the click goes first. The view is asked when there is none, and an empty
// one is returned if there is no view either.
std::string StatusPresenter::tokenFor(const std::string& given) const {
    if (!given.empty() || view_ == nullptr) {
        return given;
    }
    return view_->takeActivationToken();
}

std::optional<std::string> StatusPresenter::pageOf(const std::optional<std::string>& server,
                                                   const std::optional<std::string>& hub) const {
    // Without a hub given, the first one stands in; if that has no address, there is no page.
    const auto base = hub ? hub : needs_.hubs.first().pairing().hub();
    if (!base) {
        return std::nullopt;
    }
    return HubClient(*base, std::nullopt, needs_.services.transport).page(server);
}

void StatusPresenter::open(const std::string& url, const std::string& activationToken) {
    needs_.services.browsers.open(url, needs_.services.settings.string(SettingKeys::browser),
                                  tokenFor(activationToken));
}

// The unlocking is asked for before the page is opened, and the page does not wait for its
// outcome.
void StatusPresenter::openServer(const std::string& hub, const std::string& server) {
    needs_.hubs.askUnlock(hub);
    if (const auto page = pageOf(server, hub)) {
        open(*page);
    }
}

void StatusPresenter::openHub(const std::string& hub) {
    needs_.hubs.askUnlock(hub);
    // The menu may be older than the list of hubs, so an address no longer in it opens nothing.
    if (needs_.hubs.at(hub) != nullptr) {
        open(hub);
    }
}

void StatusPresenter::checkNow() {
    needs_.hubs.unlock();
    needs_.hubs.checkNow();
}

void StatusPresenter::checkHub(const std::string& hub) {
    needs_.hubs.askUnlock(hub);
    if (auto* watched = needs_.hubs.at(hub)) {
        watched->checkNow();
    }
}

void StatusPresenter::chooseBrowser(const std::optional<std::string>& id) {
    auto& settings = needs_.services.settings;
    if (id) {
        settings.setString(SettingKeys::browser, *id);
    } else {
        // Removing the key is what brings back the system's browser, as state() then reads no id.
        settings.remove(SettingKeys::browser);
    }
}

void StatusPresenter::setHold(const std::string& hub, std::chrono::seconds hold) {
    needs_.choices.setHold(hub, hold);
}

void StatusPresenter::setNotify(const std::string& hub, const std::string& key, bool wanted) {
    const auto kinds = NotificationKind::all();
    const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                   [&key](const auto& one) { return one.settingKey == key; });
    // A key that belongs to no kind is ignored, so nothing is stored under it.
    if (kind == kinds.end()) {
        return;
    }
    needs_.choices.choose(hub, *kind, wanted, needs_.hubs.addresses());
}

void StatusPresenter::toggleLogin() {
    auto& item = needs_.services.loginItem;
    // Goes by the entry as it is now, not by the check mark in a menu that may be out of date.
    const bool worked = item.enabled() ? item.disable() : item.enable();
    // Said in the menu until a change lands; the check mark shows what the entry is.
    loginUnsaved_ = !worked;
    if (!worked) {
        needs_.services.dialogs.beep();
    }
    draw();
}

void StatusPresenter::forget(const std::string& hub) {
    switch (needs_.hubs.forget(hub)) {
    case Hubs::Forgot::none:
        // No such hub, so nothing changed and there is nothing to redraw.
        return;
    case Hubs::Forgot::unsaved:
        // Nothing went: the menu says the settings could not be saved.
        needs_.services.dialogs.beep();
        break;
    case Hubs::Forgot::gone: {
        needs_.mutes.reload(); // the hub's mutes went with it: the next end may be later
        // The hub first now takes its choices to where a one-hub version reads them.
        needs_.choices.forget(hub, needs_.hubs.addresses());
        break;
    }
    }
    draw();
}

// Does nothing if the settings were read. Otherwise it tells the two cases apart: a file set
// aside, where a hub address still known is mentioned as kept, and a file that cannot be read, for
// which nothing is saved meanwhile.
void StatusPresenter::tellUnreadSettings() {
    const auto unread = needs_.services.settings.unread();
    if (!unread) {
        return;
    }
    const auto& text = needs_.text;
    std::string said;
    if (unread->kind == SettingsStore::Unread::Kind::setAside) {
        said = needs_.hubs.first().pairing().hub()
                   ? text.t("Your settings could not be read and were set aside as {path}. "
                            "The hub's address was kept.",
                            {{"path", unread->path}})
                   : text.t("Your settings could not be read and were set aside as {path}.",
                            {{"path", unread->path}});
    } else {
        said = text.t("The settings in {path} cannot be read: nothing is saved until they can",
                      {{"path", unread->path}});
    }
    // Once, where the user looks: a notification, and standard error for a terminal.
    qCWarning(appLog, "%s", said.c_str());
    needs_.announcer.post({"Morrowlamp", said, false, {}});
}

// The order of the tests decides when a target fits more than one: the mute button first, then an
// update, a pairing, the window, and last a page.
void StatusPresenter::clicked(const NotificationTarget& target, const std::string& action,
                              const std::string& activationToken) {
    if (action == MuteKeeper::muteAction) {
        // A mute needs both the hub and the server. Without them the click still ends here and
        // opens nothing.
        if (target.hub && target.server) {
            needs_.mutes.mute(*target.hub, *target.server, MuteFor::oneHour);
        }
        return;
    }
    if (target.update) {
        needs_.updates.openUpdate(activationToken);
        return;
    }
    // A pairing without a hub goes on to the tests below.
    if (target.pairing && target.hub) {
        needs_.openPairing(*target.hub, activationToken);
        return;
    }
    if (target.window) {
        present(activationToken);
        return;
    }
    // With neither a server nor a hub named, this asks for the first hub's page.
    if (const auto page = pageOf(target.server, target.hub)) {
        open(*page, activationToken);
    }
}

void StatusPresenter::about() {
    const auto& text = needs_.text;
    const std::string site = Updates::Site::fromBuild().host;
    // No token came with this command, so the view is asked for one.
    needs_.services.dialogs.about(
        {needs_.services.version, text.t("Your servers, at a glance on the panel."), site,
         "https://" + site + "/", text.t("Legal:"), text.t("Terms of use and licence"),
         text.termsURL(), tokenFor({})});
}

} // namespace morrowlamp
