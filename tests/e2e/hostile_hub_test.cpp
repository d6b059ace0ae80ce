// Broken and hostile hubs, end to end: whatever the hub sends, the application keeps
// running and responsive, says the trouble the way it always does, keeps its last
// good snapshot and its pairing, and recovers by itself when the hub behaves again.
#include "core/model/fleet_writer.h"
#include "logic/app_delegate.h"
#include "tests/support/first_hub.h"
#include "tests/support/live_rig.h"
#include "tests/support/wait_for.h"
#include "ui/pair_dialog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::waitFor;
using testing::watchOf;

// The longest stretch the event loop went without running a 20 ms timer: what a
// user would feel as a frozen panel item.
class Heartbeat {
public:
    Heartbeat() {
        since_.start();
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, since_.restart()); });
        // Finer than any decoding it is held against: a tick of its own length
        // must not pass for the loop standing still.
        timer_.start(4);
    }
    qint64 longest() const { return std::max(longest_, since_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

const std::string noAnswer = "The hub does not answer";

struct Hostile {
    const char* name;
    std::vector<std::string> commands;
    std::string trouble;
    bool refused = false;
};

void PrintTo(const Hostile& hostile, std::ostream* out) {
    *out << hostile.name;
}

std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

class HostileHubs : public ::testing::Test, protected testing::LiveRig {
protected:
    void pairThroughTheWindow() {
        app = std::make_unique<AppDelegate>(services());
        ASSERT_TRUE(LiveRig::pairThroughTheWindow(*app));
    }

    std::unique_ptr<AppDelegate> app;
};

class HostileHub : public HostileHubs, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileHub, SurvivesAndRecovers) {
    const Hostile& hostile = GetParam();
    pairThroughTheWindow();
    const auto good = watchOf(*app).fleet();
    const auto token = keychain.load(hub.base());
    ASSERT_TRUE(token);

    for (const auto& command : hostile.commands) {
        hub.control(command);
    }
    Heartbeat heartbeat;
    app->read();
    ASSERT_TRUE(waitFor([&] { return watchOf(*app).trouble().has_value(); }, 60000));
    EXPECT_EQ(watchOf(*app).trouble(),
              hostile.refused ? "The hub refused the app: pair it again" : noAnswer);
    EXPECT_EQ(watchOf(*app).needsPair(), hostile.refused);
    EXPECT_EQ(watchOf(*app).fleet(), good); // the last good snapshot, untouched
    EXPECT_EQ(settings.string("hub"), hub.base());
    EXPECT_EQ(keychain.load(hub.base()), token);
    EXPECT_LT(heartbeat.longest(), 1000);

    // The 30-second read, or the user's "Check now", finds the hub well again.
    hub.control("normal");
    app->read();
    ASSERT_TRUE(waitFor([&] { return !watchOf(*app).trouble(); }, 30000));
    EXPECT_FALSE(watchOf(*app).needsPair());
    EXPECT_NE(watchOf(*app).fleet(), good);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileHub,
    ::testing::Values(
        Hostile{"DripsOneByteASecond", {"fleet-mode drip"}, noAnswer},
        Hostile{"Sends200MB", {"fleet-bytes 200000000"}, noAnswer},
        Hostile{
            "SendsInvalidUTF8", {"fleet-status 200 {\"hub\":{\"name\":\"\xff\xfe\"}}"}, noAnswer},
        Hostile{"NestsTenThousandLevels", {"fleet-status 200 " + nested(10000)}, noAnswer},
        Hostile{"RedirectsToHTTP", {"fleet-mode redirect-http"}, noAnswer},
        Hostile{"RedirectsInALoop", {"fleet-mode redirect-loop"}, noAnswer},
        Hostile{"RefusesWithAnHTMLPage",
                {"fleet-status 401 <!doctype html><html><body><h1>Sign in</h1></body></html>"},
                "",
                true},
        Hostile{"ClosesTheConnectionMidAnswer", {"fleet-mode cut"}, noAnswer},
        // The whole snapshot, valid, but 1,000 bytes short of the length announced.
        Hostile{"EndsShortOfTheLengthItAnnounced", {"fleet-mode short"}, noAnswer},
        // One header field that never ends, on every call: cut off at its bound.
        Hostile{"SendsAHeaderWithoutEnd", {"endless-headers"}, noAnswer}),
    [](const ::testing::TestParamInfo<Hostile>& param) { return std::string(param.param.name); });

// A pairing answered with a token that no request could carry as it is: the window
// says so, and nothing is kept: no token in the keyring, no hub in the settings, no read.
class HostileToken : public HostileHubs, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostileToken, IsRefusedAtPairingAndNothingIsKept) {
    hub.control(std::string("token-mode ") + GetParam());
    app = std::make_unique<AppDelegate>(services());
    app->launch();
    PairDialog* window = typeAndPair(hub.base(), hub.code());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitFor(
        [&] {
            return window->errorLine()->text() ==
                   "The hub answered with a token that cannot be used.";
        },
        15000))
        << window->errorLine()->text().toStdString();
    EXPECT_FALSE(keychain.load(hub.base()));
    EXPECT_TRUE(settings.strings(SettingKeys::hubs).value_or(std::vector<std::string>{}).empty());
    EXPECT_EQ(watchOf(*app).fleet(), nullptr);
    // The hub, mended, pairs with the next code in the same window.
    hub.control("normal");
    ASSERT_NE(typeAndPair(hub.base(), hub.code()), nullptr);
    EXPECT_TRUE(waitFor([&] { return watchOf(*app).fleet() != nullptr; }, 15000));
    EXPECT_TRUE(keychain.load(hub.base()));
}

INSTANTIATE_TEST_SUITE_P(Hubs, HostileToken,
                         ::testing::Values("crlf", "nul", "empty", "huge", "spaces"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param);
                         });

// A wait answer whose generation does not fit 64 bits: the long poll pauses and asks
// again, the application keeps what it has, and the next change still arrives.
TEST_F(HostileHubs, AGenerationAboveTwoToTheSixtyFour) {
    pairThroughTheWindow();
    hub.control("wait-status 200 {\"gen\":18446744073709551616}");
    hub.control("step"); // ends the wait already open, which still answers well
    testing::settle(1000);
    const auto before = watchOf(*app).fleet();

    hub.control("step");
    Heartbeat heartbeat;
    testing::settle(3000);
    EXPECT_EQ(watchOf(*app).fleet(), before); // the answer is refused, and nothing is read for it
    EXPECT_FALSE(watchOf(*app).trouble());
    EXPECT_TRUE(keychain.load(hub.base()));
    EXPECT_LT(heartbeat.longest(), 1000);

    // After its pause the loop asks again, and finds the change it missed.
    hub.control("normal");
    ASSERT_TRUE(waitFor([&] { return watchOf(*app).fleet() != before; }, 15000));
    EXPECT_FALSE(watchOf(*app).trouble());
}

// A hub that answers every wait at once with the same generation is asked about once
// a second, not thousands of times.
TEST_F(HostileHubs, AHubAnsweringEveryWaitAtOnceIsAskedAboutOnceASecond) {
    pairThroughTheWindow();
    hub.control("wait-status 200 {\"gen\":5}");
    hub.control("step"); // ends the wait already open
    testing::settle(1500);
    const int before = hub.requests("/api/v1/fleet/wait").first;
    testing::settle(5000);
    const int during = hub.requests("/api/v1/fleet/wait").first - before;
    EXPECT_GE(during, 3);
    EXPECT_LE(during, 7);
    EXPECT_FALSE(watchOf(*app).trouble());
}

// A snapshot of 100,000 servers is decoded off the event loop: the loop never stands
// still as long as decoding it takes on this machine, now, and the whole fleet arrives.
TEST_F(HostileHubs, ASnapshotOfAHundredThousandServers) {
    pairThroughTheWindow();
    Fleet::Draft big;
    big.hub = {"devhub", "1"};
    for (int i = 0; i < 100000; ++i) {
        Fleet::Draft::Agent agent;
        agent.name = "server" + std::to_string(i);
        agent.reachable = true;
        agent.worst = Verdict::ok;
        big.agents.push_back(std::move(agent));
    }
    // Each server also carries a member the program does not know, a list of numbers
    // that the decoder reads through one by one and nothing after it keeps: decoding
    // then costs well beyond what the event loop does with 100,000 servers anyway
    // (receiving them, their health, lines and changes), which the decoder alone has
    // come to undercut.
    std::string json = FleetWriter::toJson(big);
    const std::string known = R"("reachable":true)";
    std::string numbers = "0";
    for (int i = 1; i < 100; ++i) {
        numbers += ",0";
    }
    const std::string filler = R"("notes":[)" + numbers + "]," + known;
    for (auto at = json.find(known); at != std::string::npos;
         at = json.find(known, at + filler.size())) {
        json.replace(at, known.size(), filler);
    }
    ASSERT_LT(json.size(), std::size_t{60} << 20); // within what the transport takes
    const QString path = folder.path() + "/big.json";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(json));
    }
    // How long the event loop would stand still if it decoded the snapshot itself.
    QElapsedTimer decoding;
    decoding.start();
    ASSERT_TRUE(Fleet::decode(json));
    const qint64 decodingHere = decoding.elapsed();

    hub.control("set " + path.toStdString()); // holds this thread until the hub has it
    Heartbeat heartbeat;
    ASSERT_TRUE(waitFor([&] { return watchOf(*app).fleet()->agents.size() == 100000; }, 30000));
    EXPECT_FALSE(watchOf(*app).trouble());
    EXPECT_LT(heartbeat.longest(), decodingHere);
}

// A hub whose certificate is made out to another name is not the hub: nothing is
// read from it, the pairing stays, and the menu says pairing again would trust it.
TEST(HostileHubCertificate, ForAnotherNameIsRefused) {
    testing::LiveRig rig;
    testing::DevhubProcess other({"--certificate-name", "other.example"});
    rig.transport = std::make_shared<QtTransport>(other.authority());
    rig.settings.setString("hub", other.base());
    ASSERT_TRUE(rig.keychain.save(other.base(), "tok"));
    AppDelegate app(rig.services());
    app.launch();
    ASSERT_TRUE(waitFor([&] { return watchOf(app).trouble().has_value(); }, 30000));
    EXPECT_EQ(watchOf(app).trouble(),
              "The hub's certificate has changed: pair again to trust the new one");
    EXPECT_EQ(other.requests("/api/v1/fleet"), (std::pair{0, 0}));
    EXPECT_EQ(watchOf(app).fleet(), nullptr);
    EXPECT_FALSE(watchOf(app).needsPair());
    EXPECT_EQ(rig.keychain.load(other.base()), "tok");
    EXPECT_EQ(rig.settings.string("hub"), other.base());
}

// A hub whose fleet never rests, answering every wait at once with a new generation:
// counted at the hub, about one wait and one read a second, and the program stays
// responsive.
TEST_F(HostileHubs, AHubThatChangesOnEveryAnswerIsReadAboutOnceASecond) {
    pairThroughTheWindow();
    const auto before = [&](const std::string& path) { return hub.requests(path).first; };
    const int waits = before("/api/v1/fleet/wait");
    const int reads = before("/api/v1/fleet");
    Heartbeat heartbeat;
    hub.control("wait-mode churn");
    testing::settle(5000);
    hub.control("normal");
    const int waited = hub.requests("/api/v1/fleet/wait").first - waits;
    const int read = hub.requests("/api/v1/fleet").first - reads;
    std::printf("in 5 s against a churning hub: %d waits, %d reads\n", waited, read);
    EXPECT_GE(read, 3);
    EXPECT_LE(read, 7);
    EXPECT_LE(waited, 8);
    EXPECT_LT(heartbeat.longest(), 1000);
}

} // namespace
} // namespace morrowlamp
