/*
 * Starts a development hub as a child process and talks to it in lines of text: commands go to its
 * standard input, and awaitLine reads its standard output for the answers. The constructor returns
 * only after the address, fingerprint and code have been read, so a built object is ready for use.
 * Reading consumes lines, so values are asked for in the order the hub prints them.
 */
#include "tests/support/devhub_process.h"

#include "core/hub/hub_paths.h"
#include "tests/support/wait_for.h"

#include <QDeadlineTimer>
#include <sstream>
#include <stdexcept>

namespace morrowlamp::testing {

DevhubProcess::DevhubProcess(const QStringList& extra) {
    process_.setProgram(MORROWLAMP_DEVHUB);
    // Port 0 asks the system for any free port; the real one is learned from the listening line.
    process_.setArguments(QStringList{"--port", "0", "--state", state_.path(), "--step", "0"} +
                          extra);
    // Errors go straight to the test's own error output, which keeps them out of the lines read
    // here.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(10000)) {
        throw std::runtime_error("the development hub did not start");
    }
    base_ = awaitLine("listening: ");
    fingerprint_ = awaitLine("fingerprint: "); // after the authority's line, if any
    code_ = awaitLine("code: ");
}

DevhubProcess::~DevhubProcess() {
    stop();
}

void DevhubProcess::stop() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

std::string DevhubProcess::awaitLine(const std::string& prefix) {
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        while (process_.canReadLine()) {
            const std::string line = process_.readLine().trimmed().toStdString();
            // Kept even when another line is awaited, as skipped lines are lost: a code printed
            // during a control command still updates code().
            if (line.rfind("code: ", 0) == 0) {
                code_ = line.substr(6);
            }
            if (line.rfind("ca: ", 0) == 0) {
                authority_ = QString::fromStdString(line.substr(4));
            }
            if (line.rfind(prefix, 0) == 0) {
                return line.substr(prefix.size());
            }
            if (line.rfind("error: ", 0) == 0) {
                throw std::runtime_error("the development hub said " + line);
            }
        }
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    throw std::runtime_error("the development hub did not say " + prefix);
}

std::string DevhubProcess::control(const std::string& command) {
    process_.write(QByteArray::fromStdString(command + "\n"));
    return awaitLine("ok: " + command);
}

std::pair<int, int> DevhubProcess::requests(const std::string& path) {
    std::istringstream counts(control("requests " + path));
    // An empty answer leaves both at -1, which no real count can be.
    int total = -1;
    int withAuthorization = -1;
    counts >> total >> withAuthorization;
    return {total, withAuthorization};
}

int DevhubProcess::waits() {
    return requests(std::string(HubPaths::fleetWait)).first;
}

bool DevhubProcess::loopHolds(int before) {
    // Each poll is a full round trip to the hub. With 3 waits before, it holds out for 5.
    return waitFor([&] { return waits() >= before + 2; }, 15000);
}

} // namespace morrowlamp::testing
