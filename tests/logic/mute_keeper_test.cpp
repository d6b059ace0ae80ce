// The muted servers as the keeper holds them, without the application: muted, ended on
// time or by a read, forgotten with their hub, and said once when one ends while its
// server still needs attention.
#include "core/model/fleet_writer.h"
#include "logic/hub_section.h"
#include "logic/hubs.h"
#include "logic/mute_keeper.h"
#include "logic/paired_hubs.h"
#include "logic/setting_keys.h"
#include "tests/logic/hub_needs.h"
#include "tests/support/fakes.h"
#include "tests/support/fleet_builder.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using namespace std::chrono_literals;

const std::string box = "https://box.lan:8490";

class MuteKeeperTest : public ::testing::Test, protected FakeRig {
protected:
    MuteKeeperTest() {
        timers.follow(clock);
        PairedHubs(settings).add(box);
        keychain.tokens[box] = "tok";
        hubs = std::make_unique<Hubs>(hubNeeds(
            *this, text, std::nullopt, [] {}, [](WatchedHub&, const ChangeList&, bool) {}));
        hubs->loadTokens({});
        // Its first read: db1 does not answer.
        EXPECT_TRUE(transport->answer(
            box + "/api/v1/fleet?",
            TransportResponse{200, FleetWriter::toJson(fleet({reachable("web1"), down("db1")}))}));
        keeper = std::make_unique<MuteKeeper>(MuteKeeper::Needs{
            .timers = timers,
            .clock = clock,
            .text = text,
            .hubs = *hubs,
            .tell = [this](WatchedHub&, Notification notice) { told.push_back(notice); },
            .redraw = [this] { ++redraws; },
        });
        keeper->start();
    }

    const L10n text = L10n::init("en", {});
    std::unique_ptr<Hubs> hubs;
    std::unique_ptr<MuteKeeper> keeper;
    std::vector<Notification> told;
    int redraws = 0;
};

TEST_F(MuteKeeperTest, AMuteThatRunsOutWhileItsServerStillNeedsAttentionIsToldOnce) {
    keeper->mute(box, "db1", MuteFor::oneHour);
    EXPECT_TRUE(keeper->muted(box, "db1"));
    EXPECT_EQ(settings.strings(SettingKeys::mutes).value_or(std::vector<std::string>{}).size(), 1U);
    timers.advance(59min);
    EXPECT_TRUE(told.empty());
    timers.advance(1min);
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].title, "db1 is no longer muted");
    EXPECT_EQ(told[0].body, "does not answer");
    EXPECT_FALSE(keeper->muted(box, "db1"));
    EXPECT_GE(redraws, 1);
    timers.advance(5h);
    EXPECT_EQ(told.size(), 1U);
}

// A read ends the mutes of servers fine again (those muted until then) and of servers
// gone for a while (not those that only vanished from one read), and says nothing of
// them.
TEST_F(MuteKeeperTest, AReadEndsTheMutesOfServersFineAgainOrGone) {
    keeper->mute(box, "db1", MuteFor::untilFine);
    keeper->mute(box, "old", MuteFor::fourHours);
    keeper->mute(box, "web1", MuteFor::fourHours);
    keeper->read(box, fleet({reachable("web1"), down("db1")}));
    EXPECT_TRUE(keeper->muted(box, "db1")); // still down
    EXPECT_TRUE(keeper->muted(box, "old")); // gone from one read
    timers.advance(MuteList::goneFor);
    keeper->read(box, fleet({reachable("web1"), down("db1")}));
    EXPECT_FALSE(keeper->muted(box, "old"));
    EXPECT_TRUE(keeper->muted(box, "web1")); // fine, but muted for a while
    keeper->read(box, fleet({reachable("web1"), reachable("db1")}));
    EXPECT_FALSE(keeper->muted(box, "db1"));
    EXPECT_TRUE(keeper->muted(box, "web1"));
    EXPECT_TRUE(told.empty());
}

TEST_F(MuteKeeperTest, UnmutedOrForgottenWithItsHubAMuteIsGoneForGood) {
    keeper->mute(box, "db1", MuteFor::oneHour);
    keeper->mute(box, "web1", MuteFor::oneHour);
    keeper->unmute(box, "db1");
    EXPECT_FALSE(keeper->muted(box, "db1"));

    // What another copy saved is taken over when the keeper hears of it.
    MuteList(settings, box).add("mail", std::nullopt);
    keeper->reload();
    EXPECT_TRUE(keeper->muted(box, "mail"));
    EXPECT_TRUE(keeper->muted(box, "web1"));

    ASSERT_EQ(hubs->forget(box), Hubs::Forgot::gone);
    keeper->reload();
    EXPECT_FALSE(keeper->muted(box, "web1"));
    EXPECT_FALSE(settings.strings(SettingKeys::mutes).has_value() &&
                 !settings.strings(SettingKeys::mutes)->empty());
    timers.advance(2h);
    EXPECT_TRUE(told.empty());
}

// A mute that ran out before its hub was read waits for that read: only then is it
// known whether its server still needs attention.
TEST_F(MuteKeeperTest, AMuteOfAHubNotReadYetWaitsForItsRead) {
    const std::string lab = "https://lab.lan:8490";
    PairedHubs(settings).add(lab);
    keychain.tokens[lab] = "tok";
    hubs->followSettings();
    ASSERT_NE(hubs->at(lab), nullptr);
    MuteList(settings, lab).add("db1", clock.now() + 1min);
    keeper->reload();
    timers.advance(2min);
    EXPECT_TRUE(keeper->muted(lab, "db1"));
    EXPECT_TRUE(told.empty());

    ASSERT_TRUE(transport->answer(
        lab + "/api/v1/fleet?", TransportResponse{200, FleetWriter::toJson(fleet({down("db1")}))}));
    ASSERT_NE(hubs->at(lab)->watch().fleet(), nullptr);
    keeper->read(lab, *hubs->at(lab)->watch().fleet());
    EXPECT_FALSE(keeper->muted(lab, "db1"));
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].title, "db1 is no longer muted");
}

// A hub may spell a name in either Unicode form from one read to the next; the snapshot
// takes both for one server, and so does its mute.
TEST_F(MuteKeeperTest, AMuteHoldsWhateverFormOfItsNameTheHubSends) {
    const std::string composed = "caf\u00E9";
    const std::string decomposed = "cafe\u0301";
    keeper->mute(box, composed, MuteFor::untilFine);
    EXPECT_TRUE(keeper->muted(box, decomposed));
    for (int read = 0; read < 2; ++read) {
        keeper->read(box, fleet({reachable("web1"), down(decomposed)}));
        timers.advance(MuteList::goneFor);
    }
    EXPECT_TRUE(keeper->muted(box, composed)) << "taken for a server gone";
    HubSection shown;
    shown.fleet = std::make_shared<const Fleet>(fleet({down(decomposed)}));
    shown.muted = {{composed, std::nullopt}};
    EXPECT_TRUE(shown.lines().empty());
    EXPECT_EQ(shown.health(), Health::ok);
    keeper->unmute(box, decomposed);
    EXPECT_FALSE(keeper->muted(box, composed));
}

} // namespace
} // namespace morrowlamp
