/*
 * These tests drive HubClient over the real QtTransport against a hub run as a separate process,
 * so that TLS, timeouts, redirects and pooled connections are the real ones. A call starts in the
 * client, passes through the shared transport, and its callback comes back on the event loop that
 * await() turns. Hub commands make the hub misbehave on request, and a relay placed between the
 * two breaks the path itself. A test normally pairs first, since the token from pairing is what
 * later reads carry. Request counts kept by the hubs then show what was really sent, which the
 * client's own result cannot.
 */
#include "core/hub/certificate_pin.h"
#include "core/hub/hub_client.h"
#include "platform/qt_transport.h"
#include "tests/support/devhub_process.h"
#include "tests/support/relay.h"
#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {
namespace {

using testing::DevhubProcess;

// Runs the event loop until a call's callback has given its result.
template <class T, class Start> T await(Start start, int seconds = 60) {
    // Empty means no answer yet. The callback may run inside start() itself, before the loop is
    // running, and a quit() then has no effect; the check after start() keeps exec() from waiting
    // for an answer that has already come.
    std::optional<T> result;
    QEventLoop loop;
    start([&](T value) {
        result.emplace(std::move(value));
        loop.quit();
    });
    if (!result) {
        // The loop is the timer's context object, so a timer left over after an early answer dies
        // with the loop. An answer and the time limit both end exec() the same way, and only the
        // optional tells them apart.
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!result) {
        // T has no value that could stand for "no answer", so running out of time is an exception,
        // which fails the calling test on the spot.
        throw std::runtime_error("no answer in time");
    }
    return std::move(*result);
}

// Member order matters: the hub must be up before the transport can be built from its authority,
// and on the way out the transport goes before the hub it talks to.
class QtTransportTest : public ::testing::Test {
protected:
    // Pairs with a client that has no token, then returns a second client carrying the token it
    // was given. Both use the fixture's transport, so later requests share its connections. It
    // spends the hub's current code: a test that pairs twice needs another one.
    HubClient paired() {
        const HubClient pairing(hub.base(), std::nullopt, transport);
        auto answer = await<HubClient::Result<HubClient::Paired>>(
            [&](auto done) { pairing.pair(hub.code(), "Morrowlamp · test", done); });
        if (!answer) {
            throw std::runtime_error("pairing failed");
        }
        return HubClient(hub.base(), answer->token, transport);
    }

    static HubError hubError(const HubClient::Failure& failure) {
        // A Failure can also hold a DecodeError. std::get then throws, so a test that expected the
        // hub's refusal or a network failure fails instead of comparing the wrong thing.
        return std::get<HubError>(failure);
    }

    DevhubProcess hub;
    std::shared_ptr<QtTransport> transport = std::make_shared<QtTransport>(hub.authority());
};

TEST_F(QtTransportTest, PairsAndReadsTheFleet) {
    const HubClient client = paired();
    const auto fleet =
        await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("pl", done); });
    ASSERT_TRUE(fleet);
    EXPECT_EQ(fleet->hub.name, "devhub");
    EXPECT_FALSE(fleet->agents.empty());
}

TEST_F(QtTransportTest, AUsedOrWrongCodeIsRefusedWithTheHubsReason) {
    // Read before pairing, so that the second attempt sends the very code that paired() has used
    // up.
    const std::string code = hub.code();
    paired();
    const HubClient pairing(hub.base(), std::nullopt, transport);
    const auto again = await<HubClient::Result<HubClient::Paired>>(
        [&](auto done) { pairing.pair(code, "x", done); });
    ASSERT_FALSE(again);
    EXPECT_EQ(
        hubError(again.error()),
        HubError::refused(403, "This code is wrong or has expired. Ask the hub for a new one."));
}

TEST_F(QtTransportTest, TheWaitReturnsWhenTheFleetChanges) {
    const HubClient client = paired();
    // A wait from 0 is answered without any change to the fleet and gives the current number,
    // which is where the real wait has to start from.
    const auto first =
        await<HubClient::Result<std::uint64_t>>([&](auto done) { client.fleetWait(0, done); });
    ASSERT_TRUE(first);
    QElapsedTimer clock;
    clock.start();
    const auto next = await<HubClient::Result<std::uint64_t>>([&](auto done) {
        client.fleetWait(*first, done);
        // The step comes 300 ms after the wait is sent, so the change happens while the wait is
        // open and not before it.
        QTimer::singleShot(300, [&] { hub.control("step"); });
    });
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, *first + 1);
    // await() alone would allow 60 seconds; the tighter bound fails a wait that is answered long
    // after the change.
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST_F(QtTransportTest, AWaitOpenWhileReadsComeAndGoStillGetsItsAnswer) {
    const HubClient client = paired();
    const auto first =
        await<HubClient::Result<std::uint64_t>>([&](auto done) { client.fleetWait(0, done); });
    ASSERT_TRUE(first);
    std::optional<HubClient::Result<std::uint64_t>> waited;
    // Not started through await(), which would block until the answer: this wait has to stay open
    // while the loop below runs other calls.
    const auto call = client.fleetWait(*first, [&](auto result) { waited.emplace(result); });

    // The transport's count is a running total, so the difference covers this loop alone. One
    // connection per read would make it 200; staying under 100 means more than two reads per
    // connection on average.
    const int before = transport->connectionsOpened();
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); }))
            << i;
    }
    // The reads took turns on kept connections, beside the one the wait holds (the
    // hub closes each after a few requests).
    EXPECT_LT(transport->connectionsOpened() - before, 100);
    // Nothing has changed yet, so a result here would mean that a read's answer or a closed
    // connection had ended the wait.
    EXPECT_FALSE(waited);

    hub.control("step");
    QElapsedTimer clock;
    clock.start();
    // The callback was registered long before, so there is no await() to turn the loop. Events are
    // processed in slices of at most 50 ms until it fires or 10 seconds pass.
    while (!waited && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Two layers to unwrap: the optional says that the callback ran, the Result inside it that the
    // call succeeded.
    ASSERT_TRUE(waited);
    ASSERT_TRUE(*waited);
    EXPECT_EQ(**waited, *first + 1);
}

// A program that ends with a call under way: the call ends as a failure, and its
// connection closes with the transport.
TEST_F(QtTransportTest, ACallUnderWayEndsWithTheTransportAndItsConnectionCloses) {
    // Only the token is kept. The client that paired is a temporary and gives up its share of the
    // transport here; otherwise the reset further down would not be the last one.
    const std::string token = *paired().token();
    testing::Relay relay(static_cast<quint16>(std::stoi(hub.port())));
    // An optional, so that the client and its share of the transport can be dropped in the middle
    // of the test.
    std::optional<HubClient> client(std::in_place, relay.base(), token, transport);
    const auto first =
        await<HubClient::Result<std::uint64_t>>([&](auto done) { client->fleetWait(0, done); });
    ASSERT_TRUE(first);
    std::optional<HubClient::Result<std::uint64_t>> waited;
    auto call = client->fleetWait(*first, [&](auto result) { waited.emplace(result); });
    // Makes sure a connection runs through the relay before the teardown, so that the zero at the
    // end stands for something that closed.
    ASSERT_TRUE(testing::waitFor([&] { return relay.open() >= 1; }));

    call.reset(); // the caller's hold is not what keeps it going
    client.reset();
    // This releases the fixture's share, after the client's. No event loop turns between here and
    // the next check, so the callback must have run by the time the transport is gone.
    transport.reset();
    ASSERT_TRUE(waited);
    EXPECT_FALSE(*waited);
    // The relay learns of the closing only through events, hence the wait here where the check on
    // the callback had none.
    EXPECT_TRUE(testing::waitFor([&] { return relay.open() == 0; }));
}

TEST_F(QtTransportTest, RevokedTokensAndChosenStatusesArriveAsHubErrors) {
    const HubClient client = paired();
    // The command's number becomes the status and the rest its text, and both must arrive
    // unchanged in the HubError.
    hub.control("wait-status 404 no such call");
    const auto missing =
        await<HubClient::Result<std::uint64_t>>([&](auto done) { client.fleetWait(0, done); });
    ASSERT_FALSE(missing);
    EXPECT_EQ(hubError(missing.error()), HubError::refused(404, "no such call"));

    hub.control("revoke");
    // The client still holds its token, which the hub no longer takes. That arrives as
    // unauthorized, a different error from the refused one above.
    const auto refused =
        await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(hubError(refused.error()),
              HubError::unauthorized("This app is not paired with the hub."));
}

TEST_F(QtTransportTest, ATimeoutIsReportedAsOneAndACancellationAsOne) {
    const HubClient client = paired();
    // The hub answers after 3000 ms, well past the request's limit of 1 second, so the transport
    // has to give up first. The delay stays in force for the cancelled request below.
    hub.control("delay 3000");
    auto request = client.fleetRequest("en");
    request->timeoutSeconds = 1;
    // send() hands back the body undecoded, so its error is a HubError directly and needs no
    // hubError().
    const auto late =
        await<Expected<std::string, HubError>>([&](auto done) { client.send(*request, done); });
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), HubError::unreachable("No answer within 1 second."));

    QElapsedTimer clock;
    clock.start();
    const auto cancelled = await<Expected<std::string, HubError>>([&](auto done) {
        auto call = client.send(client.fleetRequest("en"), done);
        // The timer's lambda holds a copy of the call, which keeps the handle usable until it
        // fires.
        QTimer::singleShot(100, [call] { call->cancel(); });
    });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), HubError::unreachable("The request was cancelled."));
    // With the hub still delaying by 3000 ms, an end before 2000 ms can only come from the
    // cancellation, not from an answer.
    EXPECT_LT(clock.elapsed(), 2000);
}

// A path that dies under the pool (a tunnel, a proxy): connections accepted and never
// answered. A read fails once its connection stands still, and the next request goes
// over new connections, never behind the dead ones, which stay open.
TEST_F(QtTransportTest, AConnectionThatStandsStillHoldsNoLaterRequest) {
    // Pairing goes straight to the hub; only the token is used over the relay.
    const HubClient direct = paired();
    testing::Relay relay(static_cast<quint16>(std::stoi(hub.port())));
    const HubClient client(relay.base(), direct.token(), transport);
    // Leaves a working connection through the relay in the pool, so that the path dies under a
    // connection already in use.
    ASSERT_TRUE(await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); }));

    relay.set(testing::Relay::Mode::dead);
    auto request = client.fleetRequest("en");
    // Only the stall limit is shortened; the request's overall timeout stays as fleetRequest() set
    // it.
    request->stallSeconds = 1;
    QElapsedTimer clock;
    clock.start();
    // Each read waits for the one before to fail. If failed reads kept their places, the seventh
    // would queue behind six dead connections and never be sent.
    for (int i = 0; i < 8; ++i) { // more than Qt's six connections to a host
        const auto stuck =
            await<Expected<std::string, HubError>>([&](auto done) { client.send(*request, done); });
        ASSERT_FALSE(stuck);
        EXPECT_EQ(stuck.error(), HubError::unreachable("No answer within 1 second."));
    }
    // Eight stalls of 1 second take about 8 seconds; the bound of 20 seconds leaves room for a
    // slow machine.
    EXPECT_LT(clock.elapsed(), 8 * 2500);
    const int frozen = relay.open();
    // The first read can take the connection opened earlier, but the other seven each need a new
    // one, which makes at least eight.
    EXPECT_GE(frozen, 8); // every dead connection still open

    relay.set(testing::Relay::Mode::pass);
    clock.restart();
    const auto back = await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); });
    EXPECT_TRUE(back);
    EXPECT_LT(clock.elapsed(), 3000);
    // The old connections are still there, so the read got through beside them and not because
    // their closing had made room.
    EXPECT_GE(relay.open(), frozen);
}

// Refused, then reset: each a failure at once, and the next request, the path back,
// gets its answer.
TEST_F(QtTransportTest, ARefusedOrResetPathFailsAtOnceAndTheNextRequestGetsThrough) {
    const HubClient direct = paired();
    testing::Relay relay(static_cast<quint16>(std::stoi(hub.port())));
    const HubClient client(relay.base(), direct.token(), transport);
    // A kept connection exists before the path breaks, so both kinds of failure meet a pool that
    // was working.
    ASSERT_TRUE(await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); }));
    // Each round ends with the path open and a successful read, so the second mode starts from the
    // same state as the first.
    for (const auto mode : {testing::Relay::Mode::refuse, testing::Relay::Mode::reset}) {
        relay.set(mode);
        QElapsedTimer clock;
        clock.start();
        const auto failed =
            await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); });
        ASSERT_FALSE(failed);
        // Only the kind is compared, since a refusal and a reset may be worded differently.
        EXPECT_EQ(hubError(failed.error()).kind(), HubError::Kind::unreachable);
        EXPECT_LT(clock.elapsed(), 2000);
        relay.set(testing::Relay::Mode::pass);
        EXPECT_TRUE(await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); }));
    }
}

// A busy hub's 503 comes with how long it asked to be left alone.
TEST_F(QtTransportTest, ABusyHubsRetryAfterArrivesWithItsRefusal) {
    const HubClient client = paired();
    hub.control("busy 120");
    const auto busy =
        await<HubClient::Result<std::uint64_t>>([&](auto done) { client.fleetWait(0, done); });
    ASSERT_FALSE(busy);
    const auto error = hubError(busy.error());
    EXPECT_TRUE(error.busy());
    EXPECT_EQ(error.retryAfter(), 120);
    // The same refusal must reach a plain read with its 120 intact, not just the wait.
    const auto read = await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); });
    ASSERT_FALSE(read);
    EXPECT_EQ(hubError(read.error()).retryAfter(), 120);
}

// The network's failures reach a Polish or Italian user in their own language, not in
// Qt's English.
TEST(QtTransportLanguages, FailuresAreWordedInTheUsersLanguage) {
    QTcpServer closed; // a port of our own that then takes nothing
    // The system picks a free port. Once the listener is closed nothing accepts there, so
    // connecting is refused at once.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const std::vector<std::pair<const char*, std::string>> cases{
        {"pl", "Połączenie zostało odrzucone."},
        {"it", "La connessione è stata rifiutata."},
        {"en", "The connection was refused."},
    };
    for (const auto& [lang, said] : cases) {
        // The language belongs to the transport, so each case builds its own. The request is made
        // by hand and given to perform(), which shows the transport's own wording with no client
        // in between.
        QtTransport transport(QString(), L10n::init(lang, {}));
        HubRequest request;
        request.url = "https://127.0.0.1:" + std::to_string(port) + "/";
        request.method = "GET";
        request.timeoutSeconds = 10;
        const auto result = await<TransportResult>(
            [&](auto done) { transport.perform(request, [done](TransportResult r) { done(r); }); });
        ASSERT_TRUE(std::holds_alternative<TransportFailure>(result)) << lang;
        EXPECT_EQ(std::get<TransportFailure>(result).description, said);
    }
}

TEST_F(QtTransportTest, AnAnswerTooLargeToHoldIsCutOff) {
    const HubClient client = paired();
    // One byte over the limit is cut off, while exactly maxBody passes in the second half: the
    // limit is the largest size still accepted.
    hub.control("fleet-bytes " + std::to_string(QtTransport::maxBody + 1));
    const auto result =
        await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); });
    ASSERT_FALSE(result);
    EXPECT_EQ(hubError(result.error()), HubError::unreachable("The answer is larger than 64 MiB."));

    hub.control("fleet-bytes " + std::to_string(QtTransport::maxBody));
    const auto largest =
        await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); });
    ASSERT_FALSE(largest); // it arrives whole, and is then not a fleet
    // A DecodeError comes from reading the body, so the transport did deliver it; a cut-off would
    // have been a HubError, as above.
    EXPECT_TRUE(std::holds_alternative<DecodeError>(largest.error()));
}

TEST_F(QtTransportTest, AnAnswerCutShortOfItsLengthIsAFailureWhateverItsStatus) {
    const HubClient client = paired();
    // The whole snapshot (valid JSON), then the connection closes 1,000 bytes short of
    // the length the hub announced.
    hub.control("fleet-mode short");
    // What arrives is valid JSON and would decode as a fleet, so only the missing bytes can give
    // the fault away.
    const auto result =
        await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); });
    ASSERT_FALSE(result);
    EXPECT_EQ(hubError(result.error()).kind(), HubError::Kind::unreachable);
    // Statuses the hub chose still arrive as statuses, with their bodies.
    hub.control("normal");
    // With the short mode switched off, an error status with a complete body must come through as
    // the hub's refusal, text included.
    hub.control("fleet-status 503 resting");
    const auto refused =
        await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(hubError(refused.error()), HubError::refused(503, "resting"));
}

// Both hubs' authorities in one file, so that the other hub's certificate would not be
// what stops a leak.
class TwoHubs : public QtTransportTest {
protected:
    // The base fixture has already built a transport for the first hub alone; it is replaced here
    // before any client has used it.
    TwoHubs() {
        QFile both(folder.path() + "/both.pem");
        QFile first(hub.authority());
        QFile second(other.authority());
        if (!both.open(QIODevice::WriteOnly) || !first.open(QIODevice::ReadOnly) ||
            !second.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot join the authorities");
        }
        // The line break keeps the end marker of the first certificate and the begin marker of the
        // second on separate lines, which PEM needs.
        both.write(first.readAll() + "\n" + second.readAll());
        // Closing flushes the file, so the transport made next finds both authorities in it.
        both.close();
        transport = std::make_shared<QtTransport>(both.fileName());
    }

    QTemporaryDir folder;
    DevhubProcess other;
};

TEST_F(TwoHubs, CredentialsNeverFollowARedirectToAnotherOrigin) {
    const HubClient client = paired();
    // The hub now answers with a 307, which tells a client to repeat the same method and body at
    // the new address: followed, it would hand over the token or the pairing code.
    hub.control("redirect-to " + other.base());
    const auto fleet =
        await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); });
    ASSERT_FALSE(fleet);
    EXPECT_EQ(hubError(fleet.error()).kind(), HubError::Kind::unreachable);
    // The message has to name where the hub pointed.
    EXPECT_NE(hubError(fleet.error()).message().find(other.base()), std::string::npos)
        << hubError(fleet.error()).message();
    const auto wait =
        await<HubClient::Result<std::uint64_t>>([&](auto done) { client.fleetWait(0, done); });
    ASSERT_FALSE(wait);
    // The pairing code is a credential as well.
    hub.control("code");
    // The first code went on paired(), so this attempt uses the one the hub was just told to make.
    const HubClient pairing(hub.base(), std::nullopt, transport);
    const auto paired = await<HubClient::Result<HubClient::Paired>>(
        [&](auto done) { pairing.pair(hub.code(), "x", done); });
    ASSERT_FALSE(paired);

    // Zero requests on every path: the other hub was not even asked. Its certificate would have
    // been accepted, so only the refusal to follow explains that.
    EXPECT_EQ(other.requests("/api/v1/fleet"), (std::pair{0, 0}));
    EXPECT_EQ(other.requests("/api/v1/fleet/wait"), (std::pair{0, 0}));
    EXPECT_EQ(other.requests("/api/v1/apps/pair"), (std::pair{0, 0}));
    EXPECT_EQ(hub.requests("/api/v1/fleet"), (std::pair{1, 1})); // asked, and answered 307
}

TEST_F(QtTransportTest, ARefusedPortIsUnreachable) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const auto port = probe.serverPort();
    probe.close();
    // The token is a placeholder, as no hub is there to check it.
    const HubClient client("https://127.0.0.1:" + std::to_string(port), "t", transport);
    const auto result =
        await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); });
    ASSERT_FALSE(result);
    EXPECT_EQ(hubError(result.error()).kind(), HubError::Kind::unreachable);
    EXPECT_NE(hubError(result.error()).message().find("refused"), std::string::npos)
        << hubError(result.error()).message();
}

TEST_F(QtTransportTest, ANameThatDoesNotResolveIsUnreachable) {
    // The top-level domain .invalid is reserved and never resolves, so the lookup fails on any
    // properly set up network.
    const HubClient client("https://no-such-hub.invalid", "t", transport);
    const auto result =
        await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); });
    ASSERT_FALSE(result);
    EXPECT_EQ(hubError(result.error()).kind(), HubError::Kind::unreachable);
    // The wording is left open; there only has to be something to show the user.
    EXPECT_FALSE(hubError(result.error()).message().empty());
}

// A certificate nothing here vouches for: nothing is sent, and the failure carries the
// certificate for the user to judge.
TEST_F(QtTransportTest, AnUntrustedCertificateIsDescribedAndNothingIsSent) {
    // Uses a transport of its own, because the fixture's is built with the hub's authority and
    // would accept the certificate.
    const HubClient client(hub.base(), std::nullopt, std::make_shared<QtTransport>(QString()));
    const auto result = await<HubClient::Result<HubClient::Paired>>(
        [&](auto done) { client.pair(hub.code(), "x", done); });
    ASSERT_FALSE(result);
    const HubError error = hubError(result.error());
    EXPECT_EQ(error.kind(), HubError::Kind::untrusted);
    EXPECT_FALSE(error.message().empty());
    ASSERT_TRUE(error.certificate());
    const PeerCertificate& seen = *error.certificate();
    // The description must match what the hub says of itself; a user compares these two texts
    // before trusting it.
    EXPECT_EQ(CertificatePin::fingerprintText(seen.sha256), hub.fingerprint());
    EXPECT_EQ(seen.issuedTo, "localhost");
    const auto now = std::chrono::system_clock::now();
    EXPECT_LT(seen.validFrom, now);
    // The certificate must be valid now and for more than 8,760 hours, that is 365 days, from now.
    EXPECT_GT(seen.validUntil, now + std::chrono::hours(24 * 365));
    // This client was given no pin, so there is nothing the certificate could be replacing.
    EXPECT_FALSE(seen.replacesPinned);
    // The pairing code travels in this request, so a count of zero shows that it stayed here.
    EXPECT_EQ(hub.requests("/api/v1/apps/pair").first, 0);
}

// A hub with a self-signed certificate, and another port serving the very same one.
class PinnedHubs : public ::testing::Test {
protected:
    // The certificate the hub presents, as the transport describes it.
    std::string presented(const DevhubProcess& at) {
        // With neither token nor pin the call is bound to fail, and the certificate is taken from
        // that failure. Any other outcome throws, since the tests would have nothing to pin.
        const HubClient client(at.base(), std::nullopt, transport);
        const auto result =
            await<HubClient::Result<std::uint64_t>>([&](auto done) { client.fleetWait(0, done); });
        if (result || !hubError(result.error()).certificate()) {
            throw std::runtime_error("the certificate was not refused");
        }
        return hubError(result.error()).certificate()->der;
    }

    static HubError hubError(const HubClient::Failure& failure) {
        return std::get<HubError>(failure);
    }

    DevhubProcess hub{{"--self-signed"}};
    // Declared after the first hub because it starts from that hub's state, which is how it comes
    // to serve the same certificate.
    DevhubProcess samePair{{"--self-signed", "--state", hub.state()}};
    std::shared_ptr<QtTransport> transport = std::make_shared<QtTransport>(QString());
};

TEST_F(PinnedHubs, ThePinnedCertificateIsAcceptedAtItsOriginAndNowhereElse) {
    const std::string der = presented(hub);
    // Checked first, because the redirect at the end proves nothing if the certificates differ: it
    // would then fail for that reason alone.
    ASSERT_EQ(presented(samePair), der);

    // The pin is given to the client and not to the transport, so one transport serves pinned and
    // unpinned clients side by side.
    const HubClient pairing(hub.base(), std::nullopt, transport, der);
    const auto paired = await<HubClient::Result<HubClient::Paired>>(
        [&](auto done) { pairing.pair(hub.code(), "x", done); });
    ASSERT_TRUE(paired);
    const HubClient client(hub.base(), paired->token, transport, der);
    EXPECT_TRUE(await<HubClient::Result<Fleet>>([&](auto done) { client.fleet("en", done); }));

    // Another certificate in the pin's place: refused, and said to be a change.
    const HubClient wrong(hub.base(), paired->token, transport, der + "x");
    // One added byte is enough to make a pin that matches no certificate the hub can show.
    const auto refused =
        await<HubClient::Result<Fleet>>([&](auto done) { wrong.fleet("en", done); });
    ASSERT_FALSE(refused);
    ASSERT_TRUE(hubError(refused.error()).certificate());
    EXPECT_TRUE(hubError(refused.error()).certificate()->replacesPinned);
    // The refused read is missing from the count: the connection was given up before the request
    // was sent.
    EXPECT_EQ(hub.requests("/api/v1/fleet"), (std::pair{1, 1})); // the good read alone

    // The same certificate on another port is another origin: a redirect there is not
    // followed, even without credentials, since the trust would go with it.
    const HubClient elsewhere(samePair.base(), std::nullopt, transport, der);
    hub.control("redirect-to " + samePair.base());
    const auto redirected = await<TransportResult>([&](auto done) {
        // The client for the second port only serves to build a request without a token; its
        // address and pin are then set for the first hub.
        HubRequest request = *elsewhere.request("/api/v1/fleet", {}, "GET");
        request.url = hub.base() + "/api/v1/fleet"; // no credentials: redirects are followed
        request.pinnedCertificate = der;
        transport->perform(request, done);
    });
    // perform() returns the transport's raw result, which has not yet been turned into a HubError.
    const auto* failed = std::get_if<TransportFailure>(&redirected);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->untrusted); // nothing to offer trusting: not the hub asked
    EXPECT_NE(failed->description.find(samePair.base()), std::string::npos) << failed->description;
    // The second port was not asked at all, although its certificate equals the pin: a pin holds
    // for one origin, port included.
    EXPECT_EQ(samePair.requests("/api/v1/fleet").first, 0);
}

} // namespace
} // namespace morrowlamp
