#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <utility>

namespace morrowlamp::testing {

// A development hub of the test's own, on a free loopback port with a fresh state
// folder, driven through its control channel; stopped when this goes.
class DevhubProcess {
public:
    // `extra`: further options for the hub, such as --certificate-name, --self-signed,
    // --port N to take the port of a hub stopped before, or --state DIR for another
    // hub's certificates.
    explicit DevhubProcess(const QStringList& extra = {});
    ~DevhubProcess();

    const std::string& base() const { return base_; }
    std::string port() const { return base_.substr(base_.rfind(':') + 1); }
    // The authority that signed its certificate; empty when it is self-signed.
    const QString& authority() const { return authority_; }
    // Its certificate's SHA-256 fingerprint, as it printed it.
    const std::string& fingerprint() const { return fingerprint_; }
    // The newest pairing code the hub printed.
    const std::string& code() const { return code_; }
    // Its state folder, where its certificates are.
    QString state() const { return state_.path(); }
    // Stops it now, rather than when this goes.
    void stop();

    // Sends one control command and waits for its "ok:" line; gives what follows the
    // command on that line.
    std::string control(const std::string& command);
    // How many requests for `path` came in, and how many carried an Authorization header.
    std::pair<int, int> requests(const std::string& path);
    // Wait calls seen so far.
    int waits();
    // Whether a client's wait loop came to hold its second wait, `before` being waits()
    // before it started: the first answer of a loop reads nothing, so a change made
    // before then would wait for the 30-second read.
    bool loopHolds(int before = 0);

private:
    // Reads output until a line starting with `prefix`; gives the rest of it.
    std::string awaitLine(const std::string& prefix);

    QTemporaryDir state_;
    QProcess process_;
    std::string base_;
    QString authority_;
    std::string fingerprint_;
    std::string code_;
};

} // namespace morrowlamp::testing
