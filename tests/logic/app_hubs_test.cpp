// Several hubs at once: each read, waited on, notified and forgotten on its own, all in
// one eye and one menu.
#include "tests/logic/app_fixture.h"
#include "tests/logic/menu_rows.h"
#include "tests/support/first_hub.h"

#include <cctype>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;

const std::string home = "https://home.lan";
// The one address here with a port. Where a hub is named by its host the port is dropped, so this
// one shows as work.example.
const std::string work = "https://work.example:8490";
const std::string lab = "https://lab.lan";

Fleet named(const std::string& name, std::vector<Fleet::Draft::Agent> agents) {
    // The name has to go into the draft, since Fleet::build consumes it and gives the finished
    // fleet.
    auto made = draft(std::move(agents));
    made.hub.name = name;
    return Fleet::build(std::move(made));
}

// A token of each hub's own, in the alphabet tokens keep to.
std::string tokenOf(const std::string& hub) {
    std::string out = "tok-";
    for (const char c : hub) {
        out += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '.';
    }
    return out;
}

class HubsTest : public AppTest {
protected:
    // Launches with `hubs` paired, each token in the keyring, and answers each first read.
    void watchingAll(const std::vector<std::string>& hubs) {
        settings.values[std::string(SettingKeys::hub)] = hubs.front();
        settings.values[std::string(SettingKeys::hubs)] = hubs;
        for (const auto& hub : hubs) {
            keychain.tokens[hub] = tokenOf(hub);
        }
        launched();
        for (const auto& hub : hubs) {
            const auto name = hub == home ? "home" : hub == work ? "work" : "lab";
            EXPECT_TRUE(transport->answer(
                hub + fleetPath, fleetAnswer(named(name, {reachable("web1"), reachable("db1")}))));
            // The long poll's first answer: the generation a change moves.
            EXPECT_TRUE(transport->answer(hub + waitPath, generation(1)));
        }
    }

    WatchedHub& at(const std::string& hub) {
        auto* found = app->hubAt(hub);
        EXPECT_NE(found, nullptr) << hub;
        return *found;
    }

    // The first entry titled so, in the menu or a submenu's entries.
    static const MenuEntry* entry(const std::vector<MenuEntry>& menu, const std::string& title) {
        // The pointer returned points into the vector passed in. Keep the menu in a variable for
        // as long as the entry is used; with a temporary menu, use or copy the entry within the
        // same statement.
        const auto found = std::find_if(menu.begin(), menu.end(),
                                        [&](const MenuEntry& e) { return e.title == title; });
        return found == menu.end() ? nullptr : &*found;
    }
};

TEST_F(HubsTest, EachHubIsReadAndWaitedOnWithItsOwnToken) {
    watchingAll({home, work, lab});
    ASSERT_EQ(app->hubs().size(), 3U);
    for (const auto& hub : {home, work, lab}) {
        SCOPED_TRACE(hub);
        const auto wait = transport->find(hub + waitPath);
        ASSERT_TRUE(wait);
        EXPECT_NE(std::find(wait->request.headers.begin(), wait->request.headers.end(),
                            std::pair<std::string, std::string>{"Authorization",
                                                                "Bearer " + tokenOf(hub)}),
                  wait->request.headers.end());
        EXPECT_TRUE(at(hub).watch().fleet());
    }
    // Only the first look-up may prompt: one prompt unlocks the keyring for all.
    EXPECT_EQ(keychain.lookups, (std::vector<bool>{true, false, false}));
}

TEST_F(HubsTest, AChangeIsNotifiedUnderItsHubsNameAndOpensOnIt) {
    watchingAll({home, work});
    // Generation 2 after 1 tells that the fleet changed but not how. The delegate then reads the
    // fleet, and the notification comes from comparing that read with the one before.
    ASSERT_TRUE(transport->answer(work + waitPath, generation(2)));
    timers.advance(1s); // the reads' spacing
    ASSERT_TRUE(transport->answer(work + fleetPath,
                                  fleetAnswer(named("work", {reachable("web1"), down("db1")}))));
    // web1 is the same in both reads, so db1 going down is the one change to post.
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "work · db1 does not answer");
    EXPECT_EQ(notifier.posted[0].payload.at("hub"), work);
    // A click on the notification itself comes as the action "default". The payload carries the
    // hub, which is how the page opens on work although home is the first hub.
    notifier.clicked(notifier.posted[0].payload, "default", "");
    ASSERT_EQ(browsers.opened.size(), 1U);
    EXPECT_EQ(browsers.opened[0].first, work + "/agents/db1/");

    // A hub whose snapshot gives no name goes by its host.
    ASSERT_TRUE(transport->answer(home + waitPath, generation(2)));
    timers.advance(1s);
    ASSERT_TRUE(transport->answer(home + fleetPath,
                                  fleetAnswer(named("", {down("web1"), reachable("db1")}))));
    ASSERT_EQ(notifier.posted.size(), 2U);
    EXPECT_EQ(notifier.posted[1].title, "home.lan · web1 does not answer");
}

// Each hub has its own "Notify me of", starting from the choices of before: a kind off
// for one still notifies for the other, and each keeps its choice across a restart.
TEST_F(HubsTest, EachHubNotifiesWhatItsOwnChoicesWantAcrossARestart) {
    settings.values["notify.warn"] = false; // chosen before a second hub was paired
    watchingAll({home, work});
    const auto choices = [&](const std::string& heading) {
        const auto menu = status.menu();
        const auto* section = entry(menu, heading);
        EXPECT_NE(section, nullptr) << heading;
        const auto* notify = section ? entry(section->submenu, "Notify me of") : nullptr;
        return notify ? rows(notify->submenu) : std::vector<std::string>{};
    };
    const std::vector<std::string> before{"Servers that stop answering [x]", "New bad problems [x]",
                                          "New warnings [ ]", "Resolved problems [x]",
                                          "What the hub did on its own [x]"};
    EXPECT_EQ(choices("home · all in order"), before);
    EXPECT_EQ(choices("work · all in order"), before);
    {
        const auto menu = status.menu();
        entry(entry(entry(menu, "home · all in order")->submenu, "Notify me of")->submenu,
              "Servers that stop answering")
            ->action();
    }
    auto homeNow = before;
    homeNow[0] = "Servers that stop answering [ ]";
    EXPECT_EQ(choices("home · all in order"), homeNow);
    EXPECT_EQ(choices("work · all in order"), before);
    // Where a one-hub version reads them: the first hub's choices.
    EXPECT_EQ(settings.boolean("notify.down"), false);

    const auto dropBoth = [&](std::uint64_t gen) {
        for (const auto& hub : {home, work}) {
            ASSERT_TRUE(transport->answer(hub + waitPath, generation(gen)));
            timers.advance(1s);
            ASSERT_TRUE(transport->answer(hub + fleetPath,
                                          fleetAnswer(named(hub == home ? "home" : "work",
                                                            {reachable("web1"), down("db1")}))));
        }
    };
    dropBoth(2);
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "work · db1 does not answer");

    app.reset();
    transport->calls.clear(); // the first run's requests went with it
    watchingAll({home, work});
    EXPECT_EQ(choices("home · all in order"), homeNow);
    EXPECT_EQ(choices("work · all in order"), before);
    dropBoth(2);
    ASSERT_EQ(notifier.posted.size(), 2U);
    EXPECT_EQ(notifier.posted[1].title, "work · db1 does not answer");
}

// Both hubs have a db1: a mute is of one hub's server, the menu names it by its hub, the
// recent changes by theirs, and forgetting a hub takes its mutes and changes with it.
TEST_F(HubsTest, AMuteBelongsToOneHubsServer) {
    watchingAll({home, work});
    for (const auto& [hub, name] : {std::pair{home, "home"}, std::pair{work, "work"}}) {
        ASSERT_TRUE(transport->answer(hub + waitPath, generation(2)));
        timers.advance(1s);
        ASSERT_TRUE(transport->answer(
            hub + fleetPath,
            fleetAnswer(named(name, {reachable("web1"), down("db1", "refused")}))));
    }
    EXPECT_EQ(status.shown.back().title, " 2");
    const auto menu = status.menu();
    const auto* offered = entry(menu, "Mute a server");
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(rows(offered->submenu), (std::vector<std::string>{"home · db1 >", "work · db1 >"}));
    offered->submenu[1].submenu[0].action(); // work · db1, for an hour
    EXPECT_TRUE(app->mutes().muted(work, "db1"));
    EXPECT_FALSE(app->mutes().muted(home, "db1"));
    EXPECT_EQ(status.shown.back(),
              (IconLook{Pupil::red, " 1", "home · 1 problem\nwork · all in order"}));
    const auto after = rows(status.menu());
    const auto workHeading = std::find(after.begin(), after.end(), "work · all in order >");
    ASSERT_NE(workHeading, after.end());
    EXPECT_NE(std::find(workHeading, after.end(), "db1: muted until 01:00"), after.end())
        << ::testing::PrintToString(after);

    const auto recent = entry(status.menu(), "Recent changes")->submenu;
    EXPECT_EQ(rows(recent), (std::vector<std::string>{"00:00 · work · db1 does not answer",
                                                      "00:00 · home · db1 does not answer"}));
    app->status().forget(work);
    EXPECT_FALSE(app->mutes().muted(work, "db1"));
    EXPECT_EQ(rows(entry(status.menu(), "Recent changes")->submenu),
              (std::vector<std::string>{"00:00 · db1 does not answer"}));
}

// A hub that cannot be read changes nothing for the others, and always shows.
TEST_F(HubsTest, OneHubDownDoesNotHoldTheOthersAndShowsInTheEye) {
    watchingAll({home, work});
    ASSERT_TRUE(transport->answer(home + waitPath, TransportFailure{"Connection refused"}));
    app->status().checkHub(home);
    ASSERT_TRUE(transport->answer(home + fleetPath, TransportFailure{"Connection refused"}));
    ASSERT_TRUE(at(home).watch().trouble());
    EXPECT_EQ(status.shown.back().pupil, Pupil::grey);
    EXPECT_EQ(status.shown.back().title, " ?");

    ASSERT_TRUE(transport->answer(work + waitPath, generation(2)));
    timers.advance(1s); // the reads' spacing
    ASSERT_TRUE(transport->answer(
        work + fleetPath,
        fleetAnswer(named("work", {reachable("db1", {problem("bad", "disk")}, "bad")}))));
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "work · db1: bad");
    EXPECT_EQ(status.shown.back(),
              (IconLook{Pupil::grey, " 1 ?", "home · does not answer\nwork · 1 problem"}));
    const auto menu = status.menu();
    EXPECT_TRUE(hasEntry(menu, "home · does not answer"));
    EXPECT_TRUE(hasEntry(menu, *at(home).watch().trouble()));

    // Back: the eye shows the worst of both.
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(
        home + fleetPath, fleetAnswer(named("home", {reachable("web1"), reachable("db1")}))));
    EXPECT_EQ(status.shown.back(),
              (IconLook{Pupil::red, " 1", "home · all in order\nwork · 1 problem"}));
}

TEST_F(HubsTest, TheMenuHasASectionForEachHubAndTheCommonCommandsOnce) {
    watchingAll({home, work});
    std::vector<Fleet::Draft::Agent> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(down("h" + std::to_string(i)));
    }
    timers.advance(30s);
    ASSERT_TRUE(transport->answer(home + fleetPath, fleetAnswer(named("home", many))));
    ASSERT_TRUE(transport->answer(work + fleetPath,
                                  fleetAnswer(named("work", {reachable("web1"), down("db1")}))));
    const auto menu = status.menu();
    const auto shown = rows(menu);
    std::vector<std::string> expected{"Morrowlamp (off)", "-", "home · 40 problems >"};
    for (int i = 0; i < 11; ++i) {
        expected.push_back("h" + std::to_string(i) + ": does not answer");
    }
    expected.insert(expected.end(),
                    {"and 29 more…", "-", "work · 1 problem >", "db1: does not answer", "-",
                     "Check now ^r", "Mute a server >", "Open pages in >", "Recent changes >",
                     "Open at login [ ]", "-", "Pair with another hub…", "-", "About Morrowlamp",
                     "Check for updates…", "Quit Morrowlamp ^q"});
    // "Last read" lines stand under each heading when the time is shown.
    std::vector<std::string> withoutTimes;
    std::copy_if(shown.begin(), shown.end(), std::back_inserter(withoutTimes),
                 [](const std::string& row) { return row.rfind("Last read", 0) != 0; });
    EXPECT_EQ(withoutTimes, expected);

    // Each hub's own commands act on it alone.
    const auto* heading = entry(menu, "work · 1 problem");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(rows(heading->submenu),
              (std::vector<std::string>{"Open the hub", "Check now", "Notify me of >",
                                        "Notify when a change lasts >", "Forget this hub"}));
    heading->submenu[0].action();
    ASSERT_EQ(browsers.opened.size(), 1U);
    EXPECT_EQ(browsers.opened[0].first, work);
    entry(menu, "db1: does not answer")->action();
    EXPECT_EQ(browsers.opened.back().first, work + "/agents/db1/");
    entry(menu, "and 29 more…")->action();
    EXPECT_EQ(browsers.opened.back().first, home);
    const auto reads = transport->count(work + fleetPath);
    heading->submenu[1].action();
    EXPECT_EQ(transport->count(work + fleetPath), reads + 1);
    EXPECT_EQ(transport->count(home + fleetPath), 2U);
}

TEST_F(HubsTest, ForgettingOneHubLeavesTheOthersWhole) {
    pins.trust({home, "HOME"});
    pins.trust({work, "WORK"});
    watchingAll({home, work, lab});
    const auto menu = status.menu();
    const auto* heading = entry(menu, "home · all in order");
    ASSERT_NE(heading, nullptr);
    entry(heading->submenu, "Forget this hub")->action();
    EXPECT_EQ(keychain.tokens,
              (std::map<std::string, std::string>{{work, tokenOf(work)}, {lab, tokenOf(lab)}}));
    EXPECT_EQ(pins.held, (std::map<std::string, CertificatePin>{{work, {work, "WORK"}}}));
    EXPECT_EQ(pins.first, work); // where the one-hub version looks
    EXPECT_EQ(settings.strings(SettingKeys::hubs), (std::vector<std::string>{work, lab}));
    EXPECT_EQ(settings.string(SettingKeys::hub), work); // the first, for the one-hub version
    ASSERT_EQ(app->hubs().size(), 2U);
    EXPECT_FALSE(transport->find(home + waitPath)); // its long poll ended
    EXPECT_TRUE(transport->find(work + waitPath));
    EXPECT_TRUE(transport->find(lab + waitPath));

    // Down to one: the menu is the one-hub menu again.
    app->status().forget(lab);
    const auto one = rows(status.menu());
    EXPECT_TRUE(hasEntry(status.menu(), "Forget this hub"));
    EXPECT_EQ(one[0], "Morrowlamp · work (off)");
}

TEST_F(HubsTest, AFurtherPairingThatCannotBeKeptLeavesNothingBehind) {
    watchingAll({home});
    keychain.failSaves = true;
    std::optional<std::string> said;
    app->pairing().keep(work, {"t", "u", "work"}, "DER",
                        [&](const std::optional<std::string>& failure) { said = failure; });
    ASSERT_TRUE(said);
    EXPECT_EQ(app->hubs().size(), 1U);
    EXPECT_FALSE(keychain.tokens.contains(work));
    EXPECT_TRUE(pins.held.empty());
    EXPECT_EQ(settings.strings(SettingKeys::hubs), std::vector<std::string>{home});

    keychain.failSaves = false;
    settings.failWrites = true;
    app->pairing().keep(work, {"t", "u", "work"}, "DER",
                        [&](const std::optional<std::string>& failure) { said = failure; });
    EXPECT_EQ(app->hubs().size(), 1U);
    EXPECT_FALSE(keychain.tokens.contains(work));
    EXPECT_TRUE(pins.held.empty());
    EXPECT_FALSE(transport->find(work));
}

// --hub, at start or from a second start: a hub not paired yet gets the pairing
// window with its address; a paired one nothing new.
TEST_F(HubsTest, AnOfferedHubOpensThePairingWindowOnlyWhenItIsNotPaired) {
    watchingAll({home, work});
    app->activate(work);
    EXPECT_TRUE(dialogs.pairs.empty());
    // A second start without --hub offers no address, so there is nothing to pair.
    app->activate(std::nullopt);
    EXPECT_TRUE(dialogs.pairs.empty());
    app->activate(lab);
    ASSERT_EQ(dialogs.pairs.size(), 1U);
    EXPECT_EQ(dialogs.pairs[0].address, lab);
    // Completing the call by hand plays the hub accepting the code. The answer gives the token,
    // and lab is then added at the end of the list, so home stays the first.
    tryPairing(dialogs.pairs[0], lab)
        ->complete(TransportResponse{200, R"({"token":"t","user":"u","hub":"lab"})"});
    EXPECT_EQ(settings.strings(SettingKeys::hubs), (std::vector<std::string>{home, work, lab}));
    ASSERT_EQ(app->hubs().size(), 3U);
    // The new hub is read and waited on at once, with no relaunch; the wait does not hold back
    // until the first read is answered.
    EXPECT_TRUE(transport->find(lab + fleetPath));
    EXPECT_TRUE(transport->find(lab + waitPath));

    // At start, before the keyring answered.
    app = std::make_unique<AppDelegate>(services());
    // The address comes before launch() here, so the delegate has to hold on to it and open the
    // window once it is launched. The count of 2 includes lab's window from above.
    app->activate("https://fourth.lan");
    app->launch();
    ASSERT_EQ(dialogs.pairs.size(), 2U);
    EXPECT_EQ(dialogs.pairs[1].address, "https://fourth.lan");
}

// A keyring that keeps the tokens is named once, for every hub it keeps, and one
// prompt serves all.
TEST_F(HubsTest, ALockedKeyringIsNamedOnceForEveryHub) {
    settings.values[std::string(SettingKeys::hub)] = home;
    settings.values[std::string(SettingKeys::hubs)] = std::vector<std::string>{home, work};
    keychain.tokens[home] = "a";
    keychain.tokens[work] = "b";
    // The tokens are there but cannot be had. That must not be taken for hubs that are not paired.
    keychain.unusable = Keychain::Found::locked;
    launched();
    const auto menu = status.menu();
    EXPECT_TRUE(hasEntry(menu, "The keyring is locked: unlock it to watch home.lan, work.example"));
    EXPECT_EQ(std::count_if(menu.begin(), menu.end(),
                            [](const MenuEntry& e) { return e.title == "Unlock the keyring…"; }),
              1);
    // Nothing was read, so no snapshot gives a name and both hubs go by their hosts. There is no
    // count either, just the question mark.
    EXPECT_EQ(status.shown.back(), (IconLook{Pupil::grey, " ?",
                                             "home.lan · cannot be read\nwork.example · cannot "
                                             "be read"}));
    // Cleared so that the look-ups made at launch are not counted with the one the menu entry
    // makes.
    keychain.lookups.clear();
    entry(menu, "Unlock the keyring…")->action();
    EXPECT_EQ(keychain.lookups, std::vector<bool>{true}); // one prompt
    // The fake stayed locked through the prompt. Its changed() call is what tells the delegate to
    // look again, and both hubs are then read without a second click.
    keychain.unusable.reset();
    keychain.changed();
    EXPECT_TRUE(transport->find(home + fleetPath));
    EXPECT_TRUE(transport->find(work + fleetPath));
}

// Read once, then down after a restart: each hub keeps the name its last snapshot gave,
// so that two hubs on one host do not read alike.
TEST_F(HubsTest, AHubKeepsItsNameAcrossARestartWhileItCannotBeRead) {
    const std::string homeToo = "https://home.lan:8491";
    settings.values[std::string(SettingKeys::hub)] = home;
    settings.values[std::string(SettingKeys::hubs)] = std::vector<std::string>{home, homeToo};
    keychain.tokens[home] = "tok-1";
    keychain.tokens[homeToo] = "tok-2";
    launched();
    ASSERT_TRUE(transport->answer(home + fleetPath, fleetAnswer(named("home", {reachable("a")}))));
    ASSERT_TRUE(
        transport->answer(homeToo + fleetPath, fleetAnswer(named("lab", {reachable("b")}))));
    app.reset();

    launched();
    for (int attempt = 0; attempt < 2; ++attempt) { // the second failure in a row shows
        ASSERT_TRUE(transport->answer(home + fleetPath, TransportFailure{"Connection refused"}));
        ASSERT_TRUE(transport->answer(homeToo + fleetPath, TransportFailure{"Connection refused"}));
        timers.advance(1s);
    }
    const auto menu = app->status().menu();
    EXPECT_TRUE(entry(menu, "home · does not answer")) << rows(menu).front();
    EXPECT_TRUE(entry(menu, "lab · does not answer"));
}

// Two hubs that call themselves the same: every place that names a hub tells them apart.
TEST_F(HubsTest, TwoHubsOfOneNameAreToldApartEverywhere) {
    watchingAll({home, work});
    ASSERT_TRUE(transport->answer(work + waitPath, generation(2)));
    timers.advance(1s);
    ASSERT_TRUE(transport->answer(work + fleetPath,
                                  fleetAnswer(named("home", {reachable("web1"), down("db1")}))));
    ASSERT_EQ(notifier.posted.size(), 1U);
    EXPECT_EQ(notifier.posted[0].title, "home (work.example) · db1 does not answer");
    const auto menu = app->status().menu();
    EXPECT_TRUE(entry(menu, "home (home.lan) · all in order"));
    EXPECT_TRUE(entry(menu, "home (work.example) · 1 problem"));
    EXPECT_EQ(status.shown.back().tip,
              "home (home.lan) · all in order\nhome (work.example) · 1 problem");
    const auto* recent = entry(menu, "Recent changes");
    ASSERT_TRUE(recent);
    ASSERT_FALSE(recent->submenu.empty());
    EXPECT_NE(recent->submenu[0].title.find("home (work.example) · db1 does not answer"),
              std::string::npos)
        << recent->submenu[0].title;
}

// Another copy of the program (another session of the user, on the same settings)
// pairs a hub, mutes a server and forgets a hub: this one takes each over and shows it.
TEST_F(HubsTest, WhatAnotherCopySavedIsTakenOver) {
    watchingAll({home, work});
    ASSERT_TRUE(settings.changed);
    settings.values[std::string(SettingKeys::hubs)] = std::vector<std::string>{home, work, lab};
    settings.values[std::string(SettingKeys::mutes)] =
        std::vector<std::string>{"fine " + home + " web1"};
    keychain.tokens[lab] = "tok-lab";
    settings.changed();
    ASSERT_EQ(app->hubs().size(), 3U);
    ASSERT_TRUE(transport->answer(lab + fleetPath, fleetAnswer(named("lab", {reachable("x")}))));
    EXPECT_TRUE(app->mutes().muted(home, "web1"));
    EXPECT_TRUE(entry(app->status().menu(), "lab · all in order"));

    settings.values[std::string(SettingKeys::hubs)] = std::vector<std::string>{home, lab};
    settings.changed();
    EXPECT_FALSE(app->hubAt(work));
    EXPECT_EQ(app->hubs().size(), 2U);
    EXPECT_EQ(keychain.tokens.count(work), 1U); // that copy's to remove, not this one's

    // Every hub forgotten there: this one waits for a pairing.
    settings.values[std::string(SettingKeys::hubs)] = std::vector<std::string>{};
    settings.values.erase(std::string(SettingKeys::hub));
    settings.changed();
    ASSERT_EQ(app->hubs().size(), 1U);
    EXPECT_FALSE(firstHub(*app).isPaired());
}

// The other copy's keyring may show the token it stored only a moment later: asked
// again a second, two and four seconds on, and read once it is there.
TEST_F(HubsTest, AHubPairedByAnotherCopyIsReadOnceTheKeyringHasItsToken) {
    watchingAll({home});
    settings.values[std::string(SettingKeys::hubs)] = std::vector<std::string>{home, lab};
    settings.changed();
    ASSERT_TRUE(app->hubAt(lab));
    EXPECT_FALSE(transport->find(lab + fleetPath));
    timers.advance(1s);
    keychain.tokens[lab] = "tok-lab";
    EXPECT_FALSE(transport->find(lab + fleetPath));
    timers.advance(2s);
    ASSERT_TRUE(transport->answer(lab + fleetPath, fleetAnswer(named("lab", {reachable("x")}))));
    EXPECT_TRUE(entry(app->status().menu(), "lab · all in order"));
}

// A hub with four new problems every second for three minutes, each on a server of its
// own (servers that flip back and forth are told of once, as flapping): it is told of
// about six times a minute, every change counted in a notification or a summary, while
// a quiet hub's change is notified at once and stays in the recent changes.
TEST_F(HubsTest, AChurningHubCannotBuryAQuietOne) {
    using namespace std::chrono_literals;
    watchingAll({home, work});
    notifier.posted.clear();
    std::size_t counted = 0; // changes the posts of home tell of
    std::size_t sent = 0;
    const auto tally = [&] {
        for (const auto& posted : notifier.posted) {
            if (posted.title.rfind("home · ", 0) != 0) {
                continue;
            }
            const auto summary = posted.title.find(" changes on the fleet");
            counted +=
                summary == std::string::npos ? 1 : std::stoul(posted.title.substr(7, summary - 7));
        }
    };
    std::vector<std::size_t> perMinute(3, 0);
    for (int second = 0; second < 180; ++second) {
        std::vector<Change> flips;
        for (int i = 0; i < 4; ++i) {
            flips.emplace_back(Change::Kind::bad,
                               "s" + std::to_string(second) + "-" + std::to_string(i), "x");
        }
        app->notify(at(home), flips);
        sent += flips.size();
        if (second == 90) {
            app->notify(at(work), {{Change::Kind::down, "db1", "refused"}});
            ASSERT_FALSE(notifier.posted.empty());
            EXPECT_EQ(notifier.posted.back().title, "work · db1 does not answer");
        }
        for (const auto& posted : notifier.posted) {
            perMinute[static_cast<std::size_t>(second / 60)] +=
                posted.title.rfind("home · ", 0) == 0 ? 1 : 0;
        }
        tally();
        notifier.posted.clear();
        timers.advance(1s);
    }
    for (const auto minute : perMinute) {
        EXPECT_LE(minute, NotificationBudget::perWindow);
        EXPECT_GE(minute, 2U);
    }
    timers.advance(NotificationBudget::window); // what was folded last is told of too
    tally();
    EXPECT_EQ(counted, sent);

    const auto recent = rows(entry(status.menu(), "Recent changes")->submenu);
    EXPECT_NE(std::find(recent.begin(), recent.end(), "00:01 · work · db1 does not answer"),
              recent.end())
        << ::testing::PrintToString(recent);
    EXPECT_EQ(recent.size(), RecentChanges::kept + 1); // all home could keep, and work's
}

} // namespace
} // namespace morrowlamp
