#include "logic/app_delegate.h"
#include "tests/support/first_hub.h"
#include "tests/support/live_rig.h"
#include "tests/support/wait_for.h"
#include "ui/pair_dialog.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::waitFor;
using testing::watchOf;

const std::string changed = "The hub's certificate has changed: pair again to trust the new one";

// A hub with a certificate of its own, no authority behind it, and nothing in the
// environment that would vouch for it.
class SelfSignedHub : public ::testing::Test, protected testing::LiveRig {
protected:
    SelfSignedHub() : LiveRig({"--self-signed"}) { ::unsetenv("SSL_CERT_FILE"); }

    // Opens the pairing window and sends the printed code for `base`; gives the window.
    PairDialog* startPairing(const std::string& base, const std::string& code) {
        app.pairing().show();
        return typeAndPair(base, code);
    }

    static std::string fingerprintShown(const PairDialog& window) {
        return window.fingerprintLine()->toPlainText().toStdString();
    }

    QString pinPath() const { return folder.path() + "/hub-certificate.pem"; }

    AppDelegate app{services()};
};

// The user sees the fingerprint the hub printed before anything is sent, trusts it, and
// the program pairs, reads and waits with no authority and no environment variable.
// Restarted with a new certificate, the hub is sent nothing: the token stays home.
TEST_F(SelfSignedHub, PairsOnceTrustedAndRefusesAnotherCertificateLater) {
    ASSERT_TRUE(hub.authority().isEmpty());
    app.launch();
    PairDialog* window = startPairing(hub.base(), hub.code());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return window->trustStep()->isVisible(); }, 15000));
    EXPECT_EQ(fingerprintShown(*window), hub.fingerprint());
    EXPECT_EQ(hub.requests("/api/v1/apps/pair").first, 0); // nothing went out
    EXPECT_FALSE(QFile::exists(pinPath()));

    window->trustButton()->click();
    ASSERT_TRUE(waitFor([&] { return watchOf(app).fleet() != nullptr; }, 15000));
    EXPECT_FALSE(watchOf(app).trouble());
    const auto pin = pins.load(hub.base());
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->hub, hub.base());
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(pinPath().toStdString()).permissions(),
              perms::owner_read | perms::owner_write);

    // The long poll brings the next snapshot in.
    const auto first = watchOf(app).fleet();
    ASSERT_TRUE(hub.loopHolds());
    hub.control("step");
    ASSERT_TRUE(waitFor([&] { return watchOf(app).fleet() != first; }, 15000));
    EXPECT_FALSE(watchOf(app).trouble());

    const std::string port = hub.port();
    hub.stop();
    testing::DevhubProcess again({"--self-signed", "--port", QString::fromStdString(port)});
    ASSERT_EQ(again.base(), hub.base());
    ASSERT_NE(again.fingerprint(), hub.fingerprint());
    // A read on a connection kept from the old hub can fail first as no answer; the
    // user's next "Check now" meets the new certificate.
    ASSERT_TRUE(waitFor(
        [&] {
            if (!watchOf(app).reading() && watchOf(app).trouble() != changed) {
                app.read();
            }
            return watchOf(app).trouble() == changed;
        },
        30000));
    EXPECT_EQ(watchOf(app).trouble(), changed);
    testing::settle(2000); // the long poll tries again meanwhile
    EXPECT_EQ(again.requests("/api/v1/fleet"), std::make_pair(0, 0));
    EXPECT_EQ(again.requests("/api/v1/fleet/wait"), std::make_pair(0, 0));
    EXPECT_TRUE(keychain.load(hub.base())); // the pairing stands, to be renewed

    // Pairing again trusts the new certificate, shown as a change.
    window = startPairing(again.base(), again.code());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return window->trustStep()->isVisible(); }, 15000));
    EXPECT_EQ(fingerprintShown(*window), again.fingerprint());
    window->trustButton()->click();
    ASSERT_TRUE(
        waitFor([&] { return !watchOf(app).trouble() && watchOf(app).fleet() != nullptr; }, 15000));
    EXPECT_EQ(pins.load(again.base())->hub, again.base());

    app.status().forget(again.base());
    EXPECT_FALSE(QFile::exists(pinPath()));
}

// The certificate is trusted for the hub's origin alone: the same certificate on
// another port of the same host is shown to the user again, not taken on trust.
TEST_F(SelfSignedHub, ATrustedCertificateIsTrustedForItsOwnPortAlone) {
    app.launch();
    PairDialog* window = startPairing(hub.base(), hub.code());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return window->trustStep()->isVisible(); }, 15000));
    window->trustButton()->click();
    ASSERT_TRUE(waitFor([&] { return watchOf(app).fleet() != nullptr; }, 15000));

    testing::DevhubProcess samePair({"--self-signed", "--state", hub.state()});
    ASSERT_EQ(samePair.fingerprint(), hub.fingerprint());
    ASSERT_NE(samePair.base(), hub.base());
    window = startPairing(samePair.base(), samePair.code());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return window->trustStep()->isVisible(); }, 15000));
    EXPECT_EQ(samePair.requests("/api/v1/apps/pair").first, 0);
    EXPECT_EQ(pins.load(hub.base())->hub, hub.base()); // the pairing in place keeps its own
    EXPECT_FALSE(pins.load(samePair.base()));
}

// Two hubs, each with a certificate of its own: each is trusted for its own address, and
// one whose certificate changes is refused while the other goes on.
TEST_F(SelfSignedHub, EachHubKeepsItsOwnCertificate) {
    app.launch();
    PairDialog* window = startPairing(hub.base(), hub.code());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return window->trustStep()->isVisible(); }, 15000));
    window->trustButton()->click();
    ASSERT_TRUE(waitFor([&] { return watchOf(app).fleet() != nullptr; }, 15000));

    auto work =
        std::make_unique<testing::DevhubProcess>(QStringList{"--self-signed", "--name", "work"});
    ASSERT_NE(work->fingerprint(), hub.fingerprint());
    window = startPairing(work->base(), work->code());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return window->trustStep()->isVisible(); }, 15000));
    EXPECT_EQ(fingerprintShown(*window), work->fingerprint());
    window->trustButton()->click();
    const std::string workBase = work->base();
    ASSERT_TRUE(waitFor(
        [&] {
            const auto* paired = app.hubAt(workBase);
            return paired != nullptr && paired->watch().fleet() != nullptr;
        },
        15000));
    EXPECT_EQ(pins.load(hub.base())->hub, hub.base());
    EXPECT_EQ(pins.load(workBase)->hub, workBase);
    EXPECT_NE(pins.load(workBase)->der, pins.load(hub.base())->der);

    // The work hub comes back with another certificate: refused, and the home hub
    // is read as before.
    const std::string port = work->port();
    work.reset();
    testing::DevhubProcess again(
        {"--self-signed", "--name", "work", "--port", QString::fromStdString(port)});
    ASSERT_EQ(again.base(), workBase);
    const auto* workHub = app.hubAt(workBase);
    ASSERT_TRUE(waitFor(
        [&] {
            if (!workHub->watch().reading() && workHub->watch().trouble() != changed) {
                app.status().checkHub(workBase);
            }
            return workHub->watch().trouble() == changed;
        },
        30000));
    EXPECT_EQ(again.requests("/api/v1/fleet"), std::make_pair(0, 0));
    const auto before = watchOf(app).fleet();
    hub.control("step");
    ASSERT_TRUE(waitFor([&] { return watchOf(app).fleet() != before; }, 15000));
    EXPECT_FALSE(watchOf(app).trouble());
}

// A hub the system's authorities vouch for (here through the authority handed to the
// transport) pairs at once: no trust step, nothing pinned.
TEST(AuthoritySignedHub, PairsWithoutTheTrustStep) {
    testing::LiveRig rig;
    ASSERT_FALSE(rig.hub.authority().isEmpty());
    AppDelegate app(rig.services());
    ASSERT_TRUE(rig.pairThroughTheWindow(app));
    EXPECT_FALSE(rig.dialogs.pairWindow() != nullptr &&
                 rig.dialogs.pairWindow()->trustStep()->isVisible());
    EXPECT_FALSE(rig.pins.load(rig.hub.base()));
    EXPECT_FALSE(QFile::exists(rig.folder.path() + "/hub-certificate.pem"));
}

} // namespace
} // namespace morrowlamp
