// One hub's pairing and watch together: what the keyring says starts and stops the
// watch, and a pairing kept or forgotten starts it afresh.
#include "core/model/fleet_writer.h"
#include "logic/setting_keys.h"
#include "logic/watched_hub.h"
#include "tests/logic/hub_needs.h"
#include "tests/support/fakes.h"
#include "tests/support/fleet_builder.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;
using Found = Keychain::Found;

const std::string box = "https://box.lan:8490";
const std::string fleetPath = "/api/v1/fleet?";
const std::string waitPath = "/api/v1/fleet/wait";

class WatchedHubTest : public ::testing::Test, protected FakeRig {
protected:
    WatchedHubTest() {
        settings.values[std::string(SettingKeys::hub)] = box;
        keychain.tokens[box] = "tok";
    }

    // Reads the first snapshot through the token the keyring gives.
    void watching() {
        hub.loadToken(false);
        ASSERT_TRUE(transport->answer(
            fleetPath, TransportResponse{200, FleetWriter::toJson(fleet({reachable("web1")}))}));
        ASSERT_TRUE(hub.watch().fleet());
    }

    const L10n text = L10n::init("en", {});
    std::vector<std::string> heard; // what was heard, in order
    WatchedHub hub{hubNeeds(
        *this, text, box, [this] { heard.emplace_back("redraw"); },
        [this](WatchedHub&, const ChangeList&, bool) { heard.emplace_back("changed"); })};
};

TEST_F(WatchedHubTest, TheKeyringsAnswersStartAndStopTheWatch) {
    const struct {
        const char* name;
        std::optional<Found> unusable; // else the keyring answers from what it holds
        bool holdsToken;
        std::size_t reads, waits; // sent by the answer
        bool waiting;             // a long poll under way after it
    } cases[] = {
        {"a new token: read and wait", std::nullopt, true, 1, 1, true},
        {"the same token again: nothing new", std::nullopt, true, 0, 0, true},
        {"locked: the token in use stays", Found::locked, true, 0, 0, true},
        {"no keyring: the token in use stays", Found::unavailable, true, 0, 0, true},
        {"no token: the long poll stops", std::nullopt, false, 0, 0, false},
        {"a token again: read and wait", std::nullopt, true, 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keychain.unusable = c.unusable;
        if (c.holdsToken) {
            keychain.tokens[box] = "tok";
        } else {
            keychain.tokens.clear();
        }
        const auto reads = transport->count(fleetPath);
        const auto waits = transport->count(waitPath);
        heard.clear();
        std::optional<Found> answered;
        hub.loadToken(false, [&](Found said) {
            answered = said;
            heard.emplace_back("answered");
        });
        ASSERT_TRUE(answered);
        EXPECT_EQ(transport->count(fleetPath) - reads, c.reads);
        EXPECT_EQ(transport->count(waitPath) - waits, c.waits);
        ASSERT_TRUE(hub.watch().waiter() || !c.waiting);
        EXPECT_EQ(hub.watch().waiter() && hub.watch().waiter()->state() != LongPoll::State::ended,
                  c.waiting);
        EXPECT_EQ(heard.back(), "redraw"); // after the answer was heard
        EXPECT_NE(std::find(heard.begin(), heard.end(), "answered"), heard.end());
        transport->answer(fleetPath, TransportFailure{"timed out"});
    }
}

TEST_F(WatchedHubTest, AskingToUnlockTakesKeyringTrouble) {
    hub.askUnlock(); // nothing in the way: nothing asked
    EXPECT_TRUE(keychain.lookups.empty());
    keychain.unusable = Found::locked;
    hub.loadToken(false);
    hub.askUnlock();
    EXPECT_EQ(keychain.lookups, (std::vector<bool>{false, true}));
}

TEST_F(WatchedHubTest, APairingKeptStartsTheWatchAfreshAndOneNotKeptLeavesIt) {
    watching();
    hub.mutes().add("db1", std::nullopt);
    MuteList(settings, "https://other.lan").add("mail", std::nullopt);
    keychain.failSaves = true;
    std::optional<std::optional<Pairing::Unkept>> kept;
    hub.keep("https://other.lan", "t2", "", [&](const auto& unkept) { kept = unkept; });
    ASSERT_TRUE(kept && *kept);
    EXPECT_TRUE(hub.watch().fleet()); // the pairing in use, and what it read, stay
    EXPECT_FALSE(transport->find("https://other.lan"));
    EXPECT_TRUE(hub.mutes().muted("db1"));

    keychain.failSaves = false;
    kept.reset();
    hub.keep("https://other.lan", "t2", "", [&](const auto& unkept) {
        kept = unkept;
        // By the time the application hears, the new hub is being read and waited on.
        EXPECT_TRUE(transport->find("https://other.lan/api/v1/fleet?"));
        EXPECT_TRUE(transport->find("https://other.lan/api/v1/fleet/wait"));
    });
    ASSERT_TRUE(kept);
    EXPECT_FALSE(*kept);
    EXPECT_FALSE(hub.watch().fleet()); // the other hub's snapshot is not this one's
    EXPECT_EQ(hub.client()->base(), "https://other.lan");
    // Nor its mutes: the address's own are.
    EXPECT_FALSE(hub.mutes().muted("db1"));
    EXPECT_TRUE(hub.mutes().muted("mail"));
}

TEST_F(WatchedHubTest, ForgettingEndsThePairingAndTheWatch) {
    watching();
    const auto loop = hub.watch().waiter();
    ASSERT_TRUE(loop);
    hub.mutes().add("db1", std::nullopt);
    hub.forget();
    EXPECT_TRUE(hub.mutes().all().empty());
    EXPECT_FALSE(settings.strings(SettingKeys::mutes));
    EXPECT_FALSE(hub.isPaired());
    EXPECT_FALSE(hub.client());
    EXPECT_FALSE(hub.watch().fleet());
    EXPECT_EQ(loop->state(), LongPoll::State::ended);
    EXPECT_TRUE(keychain.tokens.empty());
}

} // namespace
} // namespace morrowlamp
