// The presenter without the application: each hub's section as the views read it, each
// command of the menu sent to its owner, and where a notification's click leads.
#include "logic/paired_hubs.h"
#include "logic/setting_keys.h"
#include "logic/status_presenter.h"
#include "tests/logic/hub_needs.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

const std::string home = "https://home.lan:8490";
const std::string work = "https://work.lan:8490";

// Two hubs, paired and with their tokens, before the parts are made.
struct TwoPaired : FakeRig {
    TwoPaired() {
        for (const auto& hub : {home, work}) {
            PairedHubs(settings).add(hub);
            keychain.tokens[hub] = "tok";
        }
    }
};

class StatusPresenterTest : public ::testing::Test, protected TwoPaired {
protected:
    StatusPresenterTest() {
        hubs.loadTokens({});
        presenter.show(status);
    }

    const NotificationKind& kind(std::string_view key) const {
        for (const auto& one : NotificationKind::all()) {
            if (one.settingKey == key) {
                return one;
            }
        }
        throw std::out_of_range(std::string(key));
    }

    const AppServices services = FakeRig::services();
    const L10n text = L10n::init("en", {});
    Hubs hubs{hubNeeds(*this, text, std::nullopt, [this] { presenter.draw(); })};
    NotifyChoices choices{settings};
    MuteKeeper mutes{muteNeeds(*this, text, hubs, [this] { presenter.draw(); })};
    Announcer announcer{announcerNeeds(*this, text, mutes, choices, hubs)};
    UpdateChecker updates{UpdateChecker::Needs{
        .transport = transport,
        .site = services.site,
        .version = services.version,
        .clock = clock,
        .timers = timers,
        .dialogs = dialogs,
        .browsers = browsers,
        .text = text,
        .post = [](const Notification&) {},
    }};
    std::vector<std::string> pairingsOpened;
    int quits = 0;
    StatusPresenter presenter{StatusPresenter::Needs{
        .services = services,
        .text = text,
        .hubs = hubs,
        .mutes = mutes,
        .announcer = announcer,
        .choices = choices,
        .updates = updates,
        .showPair = [] {},
        .openPairing = [this](const std::string& hub,
                              const std::string&) { pairingsOpened.push_back(hub); },
        .quit = [this] { ++quits; },
    }};
};

// Each hub's section carries what is its own: its mutes, its choices and its hold, the
// second hub's apart from the first's.
TEST_F(StatusPresenterTest, EachCommandReachesItsOwnerAndShowsInThatHubsSection) {
    presenter.setNotify(work, "notify.down", false);
    presenter.setHold(work, 5min);
    presenter.mute(work, "db1", MuteFor::oneHour);
    presenter.chooseBrowser("firefox.desktop");

    const auto sections = presenter.state().hubs;
    ASSERT_EQ(sections.size(), 2U);
    EXPECT_EQ(sections[0].hub, home);
    EXPECT_TRUE(sections[0].choices.wants(kind("notify.down")));
    EXPECT_EQ(sections[0].choices.hold, 0s);
    EXPECT_TRUE(sections[0].muted.empty());
    EXPECT_EQ(sections[1].hub, work);
    EXPECT_FALSE(sections[1].choices.wants(kind("notify.down")));
    EXPECT_TRUE(sections[1].choices.wants(kind("notify.bad")));
    EXPECT_EQ(sections[1].choices.hold, 5min);
    ASSERT_EQ(sections[1].muted.size(), 1U);
    EXPECT_EQ(sections[1].muted[0].server, "db1");
    EXPECT_TRUE(sections[1].muted[0].until.has_value());
    // What the owners keep, as a later start reads it.
    EXPECT_EQ(NotifyChoices(settings).hold(work), 5min);
    EXPECT_EQ(settings.string(SettingKeys::browser), "firefox.desktop");
    presenter.openServer(work, "db1");
    ASSERT_EQ(browsers.opened.size(), 1U);
    EXPECT_EQ(browsers.opened[0].first, work + "/agents/db1/");
    EXPECT_EQ(browsers.opened[0].second, "firefox.desktop");
    presenter.chooseBrowser(std::nullopt);
    EXPECT_FALSE(settings.string(SettingKeys::browser));
}

// Forgetting a hub takes what was its own with it; a forget the settings cannot keep
// takes nothing, and beeps.
TEST_F(StatusPresenterTest, ForgettingAHubTakesItsMutesRecentChangesAndChoices) {
    presenter.mute(work, "db1", MuteFor::untilFine);
    presenter.mute(home, "web1", MuteFor::untilFine);
    presenter.setHold(work, 1min);
    hubs.at(work)->recent().add({{clock.now(), work, "db1", "db1 does not answer"}});
    hubs.at(home)->recent().add({{clock.now(), home, "web1", "web1 does not answer"}});

    settings.failWrites = true;
    presenter.forget(work);
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_EQ(hubs.pairedCount(), 2U);
    EXPECT_TRUE(mutes.muted(work, "db1"));

    settings.failWrites = false;
    presenter.forget(work);
    EXPECT_EQ(hubs.addresses(), std::vector<std::string>{home});
    EXPECT_FALSE(mutes.muted(work, "db1"));
    EXPECT_TRUE(mutes.muted(home, "web1"));
    const auto shown = presenter.state().recent;
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].hub, home);
    timers.advance(RecentChanges::saveDelay);
    ASSERT_EQ(settings.strings(SettingKeys::recent).value_or(std::vector<std::string>{}).size(), 4U)
        << "one change, of four fields, is left in the file";
    EXPECT_EQ(NotifyChoices(settings).hold(work), 0s);
    EXPECT_EQ(presenter.sections().size(), 1U);
}

// A click goes where its target says: the mute button mutes, a refusal opens the pairing
// for its hub, trouble opens the window, a server its page on its own hub.
TEST_F(StatusPresenterTest, AClickLeadsWhereItsTargetSays) {
    NotificationTarget server{work, "db1"};
    presenter.clicked(server, std::string(MuteKeeper::muteAction), "t1");
    EXPECT_TRUE(mutes.muted(work, "db1"));
    EXPECT_TRUE(browsers.opened.empty());

    presenter.clicked(server, "default", "t2");
    ASSERT_EQ(browsers.opened.size(), 1U);
    EXPECT_EQ(browsers.opened[0].first, work + "/agents/db1/");
    EXPECT_EQ(browsers.tokens[0], "t2");

    NotificationTarget refused{home, std::nullopt};
    refused.pairing = true;
    presenter.clicked(refused, "default", "t3");
    EXPECT_EQ(pairingsOpened, std::vector<std::string>{home});

    NotificationTarget trouble{home, std::nullopt};
    trouble.window = true;
    presenter.clicked(trouble, "default", "t4");
    EXPECT_EQ(status.presented, std::vector<std::string>{"t4"});

    presenter.clicked(NotificationTarget{home, std::nullopt}, "default", "t5");
    ASSERT_EQ(browsers.opened.size(), 2U);
    EXPECT_EQ(browsers.opened[1].first, home);
    EXPECT_EQ(quits, 0);
}

} // namespace
} // namespace morrowlamp
