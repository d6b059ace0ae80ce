/*
 * Drives the built program as a separate process. storePairing() leaves a token and an address in
 * the user's stores, so it goes before start() when the program is to come up paired. start()
 * builds the child's environment, and stop() turns the way the process ended into a test result.
 */
#include "tests/support/started_program.h"

#include "core/hub/hub_client.h"
#include "logic/paired_hubs.h"
#include "logic/setting_keys.h"
#include "platform/json_settings_store.h"
#include "platform/qt_transport.h"
#include "platform/secret_service_keychain.h"
#include "tests/support/wait_for.h"

namespace morrowlamp::testing {

StartedProgram::~StartedProgram() {
    // The result is dropped here; a test that cares how the program ended calls stop() itself.
    stop();
}

std::string StartedProgram::storePairing(const DevhubProcess& hub, bool further,
                                         const std::string& address) {
    const std::string base = address.empty() ? hub.base() : address;
    // Pairing goes straight to the hub even when `address` names another way in; only the stored
    // entries use `base`.
    HubClient client(hub.base(), std::nullopt, std::make_shared<QtTransport>(hub.authority()));
    std::string token;
    bool answered = false;
    const auto call = client.pair(hub.code(), "Morrowlamp · test", [&](auto answer) {
        answered = true;
        if (answer) {
            token = answer->token;
        }
    });
    JsonSettingsStore settings(JsonSettingsStore::defaultPath(), SettingKeys::all());
    // The order matters: the address is written only after the token was saved under the same
    // `base`, so a failed save leaves the settings without a hub that has no token.
    if (!waitFor([&] { return answered; }, 15000) || token.empty() ||
        !SecretServiceKeychain().save(base, token) ||
        !(further ? PairedHubs(settings).add(base) : settings.setString(SettingKeys::hub, base))) {
        return {};
    }
    return token;
}

bool StartedProgram::start(const DevhubProcess& hub, const QStringList& arguments) {
    auto environment = QProcessEnvironment::systemEnvironment();
    // Offscreen, unless the host runs it as a client of its own display.
    environment.insert("QT_QPA_PLATFORM",
                       qEnvironmentVariable("MORROWLAMP_PROGRAM_PLATFORM", "offscreen"));
    environment.insert("SSL_CERT_FILE", hub.authority());
    // The quiet update check at start asks the hub, never the product site.
    environment.insert("MORROWLAMP_UPDATE_SITE", QString::fromStdString("localhost:" + hub.port()));
    // Inserted last, so a test's own values win over those set above.
    environment.insert(session);
    process.setProcessEnvironment(environment);
    process.start(MORROWLAMP_APP, arguments);
    // True means that the process runs, not that it is ready to answer.
    return process.waitForStarted(10000);
}

::testing::AssertionResult StartedProgram::stop() {
    // Taken before the signal is sent, so that the message can tell a program we stopped from one
    // that had ended by itself.
    const bool wasRunning = process.state() != QProcess::NotRunning;
    bool ended = true;
    if (wasRunning) {
        process.terminate();
        if (!process.waitForFinished(15000)) {
            process.kill();
            process.waitForFinished(5000);
            ended = false;
        }
    }
    // Appended, so a second stop() keeps what the first one read.
    errors += process.readAllStandardError();
    if (ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure();
    // Asked first, because a killed process also shows as CrashExit and would be reported as ended
    // by a signal.
    if (!ended) {
        failure << "it did not end within 15 s of SIGTERM and was killed";
    } else if (process.exitStatus() == QProcess::CrashExit) {
        // Qt keeps the signal's number as the exit code of a process a signal ended.
        failure << "it " << (wasRunning ? "was ended" : "had already ended") << " by signal "
                << process.exitCode();
    } else {
        failure << "it " << (wasRunning ? "ended" : "had already ended") << " with exit status "
                << process.exitCode();
    }
    failure << "; its standard error:\n"
            << (errors.isEmpty() ? QByteArray("(nothing)") : errors).toStdString();
    return failure;
}

} // namespace morrowlamp::testing
