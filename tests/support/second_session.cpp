/*
 * Runs a private D-Bus daemon and a keyring daemon as child processes. start() needs its order:
 * the keyring's environment carries the address that the bus prints, and success is reported once
 * the keyring's name is on that bus. environment() hands the same address and runtime folder to
 * other programs, and the destructor ends the two processes in reverse order.
 */
#include "tests/support/second_session.h"

#include "tests/support/wait_for.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>

namespace morrowlamp::testing {

namespace {

// As tests/run-in-session's: the bus starts nothing on demand.
QByteArray busConfig(const QString& runtime) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir=" +
           runtime.toUtf8() +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

void stop(QProcess& process) {
    // A process that was never started or has already ended is skipped, so this also serves after
    // a start() that failed halfway.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
}

} // namespace

SecondSession::~SecondSession() {
    QDBusConnection::disconnectFromBus("second-session");
    // The keyring is a client of the bus, so it goes first.
    stop(keyring_);
    stop(bus_);
}

QProcessEnvironment SecondSession::environment() const {
    QProcessEnvironment out;
    out.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    out.insert("XDG_RUNTIME_DIR", runtime_.path());
    return out;
}

bool SecondSession::start() {
    QFile config(runtime_.path() + "/bus.conf");
    if (!runtime_.isValid() || !config.open(QIODevice::WriteOnly)) {
        return false;
    }
    config.write(busConfig(runtime_.path()));
    config.close();
    // With --nofork the daemon stays our direct child, which stop() can signal; its address comes
    // as one line on standard output.
    bus_.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--nopidfile",
                               "--print-address=1"});
    if (!bus_.waitForStarted(5000) || !waitFor([this] { return bus_.canReadLine(); }, 5000)) {
        return false;
    }
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();

    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(this->environment());
    keyring_.setProcessEnvironment(environment);
    keyring_.start("gnome-keyring-daemon", {"--unlock", "--components=secrets", "--foreground"});
    if (!keyring_.waitForStarted(5000)) {
        return false;
    }
    // The keyring reads the password up to the end of its input, so the channel has to be closed
    // before it unlocks.
    keyring_.write("morrowlamp-test");
    keyring_.closeWriteChannel();
    const QDBusConnection bus = QDBusConnection::connectToBus(address_, "second-session");
    return bus.isConnected() &&
           waitFor(
               [&bus] { return bus.interface()->isServiceRegistered("org.freedesktop.secrets"); },
               10000);
}

} // namespace morrowlamp::testing
