#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace morrowlamp::testing {

// A second desktop session of the same user beside the test's own (an X11 and a
// Wayland login, two seats): a session bus of its own with a GNOME Keyring of its own
// on it, sharing the user's home, data and configuration folders. Stopped when this
// goes.
class SecondSession {
public:
    SecondSession() = default;
    ~SecondSession();
    SecondSession(const SecondSession&) = delete;
    SecondSession& operator=(const SecondSession&) = delete;

    // Starts the bus and the keyring (unlocked with the test sessions' password);
    // false when either did not come up.
    bool start();

    const QString& address() const noexcept { return address_; }
    // What a program started in this session has that differs from the test's own.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir runtime_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
};

} // namespace morrowlamp::testing
