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
    // `extra`: further options for the hub, such as --certificate-name.
    explicit DevhubProcess(const QStringList& extra = {});
    ~DevhubProcess();

    const std::string& base() const { return base_; }
    std::string port() const { return base_.substr(base_.rfind(':') + 1); }
    const QString& authority() const { return authority_; }
    // The newest pairing code the hub printed.
    const std::string& code() const { return code_; }

    // Sends one control command and waits for its "ok:" line; gives what follows the
    // command on that line.
    std::string control(const std::string& command);
    // How many requests for `path` came in, and how many carried an Authorization header.
    std::pair<int, int> requests(const std::string& path);

private:
    // Reads output until a line starting with `prefix`; gives the rest of it.
    std::string awaitLine(const std::string& prefix);

    QTemporaryDir state_;
    QProcess process_;
    std::string base_;
    QString authority_;
    std::string code_;
};

} // namespace morrowlamp::testing
