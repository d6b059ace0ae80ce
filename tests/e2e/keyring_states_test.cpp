// The secret store as real desktops have it: locked after an automatic login, started
// after the program, or not there at all. The built program neither crashes nor
// freezes, keeps its pairing, and reads with its token within seconds of the store
// becoming usable. Runs in a session whose bus starts nothing on demand
// (MORROWLAMP_SESSION_KEYRING=off), so that each test runs its own GNOME Keyring.
#include "tests/support/devhub_process.h"
#include "tests/support/panel_host.h"
#include "tests/support/started_program.h"
#include "tests/support/wait_for.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::waitFor;

const QByteArray password = "morrowlamp-test";
const QString secrets = "org.freedesktop.secrets";

bool storeOnBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(secrets);
}

// A GNOME Keyring of the test's own. Unlocked, it opens (and the first time creates)
// the login keyring with the password; otherwise that keyring stays locked, as after
// an automatic login.
class Keyring {
public:
    ~Keyring() { stop(); }

    bool start(bool unlocked) {
        QStringList arguments{"--components=secrets", "--foreground"};
        if (unlocked) {
            arguments.prepend("--unlock");
        }
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("gnome-keyring-daemon", arguments);
        if (!process_.waitForStarted(10000)) {
            return false;
        }
        if (unlocked) {
            process_.write(password);
        }
        process_.closeWriteChannel();
        return waitFor(storeOnBus, 10000);
    }

    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(10000);
        }
        waitFor([] { return !storeOnBus(); }, 10000);
    }

private:
    QProcess process_;
};

// Unlocks the login keyring through gnome-keyring's own interface, as a headless
// session can: the password goes in a plain session's secret.
bool unlockWithMasterPassword() {
    auto bus = QDBusConnection::sessionBus();
    auto open = QDBusMessage::createMethodCall(secrets, "/org/freedesktop/secrets",
                                               "org.freedesktop.Secret.Service", "OpenSession");
    open << QString("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = bus.call(open, QDBus::Block, 10000);
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2) {
        return false;
    }
    QDBusArgument secret;
    secret.beginStructure();
    secret << qvariant_cast<QDBusObjectPath>(opened.arguments().at(1)) << QByteArray() << password
           << QString("text/plain");
    secret.endStructure();
    auto unlock = QDBusMessage::createMethodCall(
        secrets, "/org/freedesktop/secrets",
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword");
    unlock << QVariant::fromValue(QDBusObjectPath("/org/freedesktop/secrets/collection/login"))
           << QVariant::fromValue(secret);
    return bus.call(unlock, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

bool collectionLocked() {
    auto get = QDBusMessage::createMethodCall(secrets, "/org/freedesktop/secrets/collection/login",
                                              "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.freedesktop.Secret.Collection") << QString("Locked");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage &&
           qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant().toBool();
}

class KeyringStates : public ::testing::Test {
protected:
    // Paired as the pairing window leaves it, in a keyring that is then stopped.
    void SetUp() override {
        ASSERT_TRUE(panel.open());
        ASSERT_TRUE(keyring.start(true));
        ASSERT_FALSE(testing::StartedProgram::storePairing(hub).empty());
        keyring.stop();
    }

    void startProgram() { ASSERT_TRUE(program.start(hub)); }
    ::testing::AssertionResult stopProgram() { return program.stop(); }

    // How many fleet reads carried the token.
    int readsWithToken() { return hub.requests("/api/v1/fleet").second; }

    // The menu of a paired program that has not read yet: no "not paired", and the
    // hub's entries.
    void expectPairedMenu() {
        EXPECT_EQ(panel.entryStartingWith("Not paired"), -1);
        EXPECT_NE(panel.entryStartingWith("Check now"), -1);
        EXPECT_NE(panel.entryStartingWith("Forget this hub"), -1);
    }

    testing::DevhubProcess hub;
    testing::PanelHost panel;
    Keyring keyring;
    testing::StartedProgram program;
    QProcess& app = program.process;
    QByteArray& errors = program.errors;
};

TEST_F(KeyringStates, LockedAtStartThenUnlocked) {
    ASSERT_TRUE(keyring.start(false));
    ASSERT_TRUE(collectionLocked());
    startProgram();
    ASSERT_TRUE(waitFor([&] { return panel.registrations() == 1; }, 15000));
    testing::settle(2000);
    ASSERT_EQ(app.state(), QProcess::Running);
    EXPECT_EQ(readsWithToken(), 0);
    expectPairedMenu(); // and it answers the panel at once: nothing waits on the store
    // The eye shows, and the menu says what is wrong and offers the unlock.
    EXPECT_FALSE(panel.icon().isEmpty());
    EXPECT_NE(panel.entryStartingWith("The keyring is locked: unlock it to watch " +
                                      QString::fromStdString(hub.base())),
              -1);
    EXPECT_NE(panel.entryStartingWith("Unlock the keyring…"), -1);

    ASSERT_TRUE(unlockWithMasterPassword());
    ASSERT_FALSE(collectionLocked());
    EXPECT_TRUE(waitFor([&] { return readsWithToken() >= 1; }, 10000));
    // The wait goes out beside the read, over a connection of its own: it may come a
    // moment after the read's answer.
    EXPECT_TRUE(waitFor([&] { return hub.requests("/api/v1/fleet/wait").second >= 1; }, 10000));
    EXPECT_TRUE(stopProgram());
    EXPECT_FALSE(errors.contains("CRITICAL")) << errors.toStdString();
}

TEST_F(KeyringStates, AbsentThenStartedLate) {
    startProgram();
    ASSERT_TRUE(waitFor([&] { return panel.registrations() == 1; }, 15000));
    testing::settle(1000);
    ASSERT_EQ(app.state(), QProcess::Running);
    expectPairedMenu();
    EXPECT_FALSE(panel.icon().isEmpty());
    EXPECT_NE(panel.entryStartingWith("No keyring is running"), -1);
    // "Check now" asks the store again, which is still not there.
    panel.click(panel.entryStartingWith("Check now"));
    testing::settle(1000);
    ASSERT_EQ(app.state(), QProcess::Running);
    EXPECT_EQ(readsWithToken(), 0);

    ASSERT_TRUE(keyring.start(true)); // the store arrives on the bus
    EXPECT_TRUE(waitFor([&] { return readsWithToken() >= 1; }, 10000));
    EXPECT_EQ(panel.entryStartingWith("No keyring is running"), -1);
    EXPECT_TRUE(stopProgram());
}

TEST_F(KeyringStates, TwentyStartsAgainstALockedCollection) {
    ASSERT_TRUE(keyring.start(false));
    for (int start = 1; start <= 20; ++start) {
        startProgram();
        ASSERT_TRUE(waitFor([&] { return panel.registrations() == start; }, 15000))
            << "start " << start;
        testing::settle(300);
        EXPECT_EQ(app.state(), QProcess::Running) << "start " << start;
        EXPECT_TRUE(stopProgram()) << "start " << start << ": " << errors.toStdString();
    }
    EXPECT_FALSE(errors.contains("CRITICAL")) << errors.toStdString();
    EXPECT_EQ(readsWithToken(), 0);
    EXPECT_TRUE(collectionLocked());
}

// Before any pairing: the keyring the token will need is named in the menu at once,
// and the line goes when the keyring becomes usable.
class UnpairedKeyringStates : public ::testing::Test {
protected:
    // A login keyring made once, as a desktop's first login leaves it, then stopped.
    void SetUp() override {
        ASSERT_TRUE(panel.open());
        ASSERT_TRUE(keyring.start(true));
        keyring.stop();
    }

    void expectLineUntil(const QString& line, const std::function<bool()>& fix) {
        ASSERT_TRUE(program.start(hub));
        ASSERT_TRUE(waitFor([&] { return panel.registrations() == 1; }, 15000));
        EXPECT_TRUE(waitFor([&] { return panel.entryStartingWith(line) != -1; }, 10000));
        EXPECT_NE(panel.entryStartingWith("Not paired with a hub yet"), -1);
        EXPECT_FALSE(panel.icon().isEmpty());
        ASSERT_TRUE(fix());
        EXPECT_TRUE(waitFor([&] { return panel.entryStartingWith(line) == -1; }, 10000));
        EXPECT_NE(panel.entryStartingWith("Not paired with a hub yet"), -1);
        EXPECT_TRUE(program.stop());
    }

    testing::DevhubProcess hub;
    testing::PanelHost panel;
    Keyring keyring;
    testing::StartedProgram program;
};

TEST_F(UnpairedKeyringStates, ALockedKeyringIsNamedUntilItIsUnlocked) {
    ASSERT_TRUE(keyring.start(false));
    ASSERT_TRUE(collectionLocked());
    expectLineUntil("The keyring is locked: unlock it before pairing with a hub",
                    [] { return unlockWithMasterPassword(); });
}

TEST_F(UnpairedKeyringStates, AMissingKeyringIsNamedUntilOneStarts) {
    expectLineUntil("No keyring is running: start one (GNOME Keyring, KeePassXC or KWallet) "
                    "before pairing with a hub",
                    [this] { return keyring.start(true); });
}

} // namespace
} // namespace morrowlamp
