#pragma once

#include "tests/support/devhub_process.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>

namespace morrowlamp::testing {

// The built program, started from outside as a desktop starts it. It runs on Qt's
// offscreen platform, its status item and notifications D-Bus only, unless the host
// names another in MORROWLAMP_PROGRAM_PLATFORM (the gnome-wayland host: "wayland").
class StartedProgram {
public:
    ~StartedProgram();

    // Pairs with the hub through its API and stores the pairing as the pairing window
    // leaves it: the token in the secret store, the address in the settings. Gives the
    // token, or an empty one when that failed. With `further`, the hub is paired beside
    // those stored already, as "Pair with another hub…" leaves it; else it is the one.
    // `address`: where the program is to reach the hub, when not at its own (through a
    // relay, say).
    static std::string storePairing(const DevhubProcess& hub, bool further = false,
                                    const std::string& address = {});

    // Starts it with the hub's authority trusted; false when it would not start.
    bool start(const DevhubProcess& hub, const QStringList& arguments = {});
    // Stops it as a session does at logout (SIGTERM); a success when it ended well
    // (exit status 0, no crash), else a failure that says how it ended and what it
    // printed on standard error.
    ::testing::AssertionResult stop();

    QProcess process;
    QByteArray errors; // its standard error, kept when it stops
    // What differs from the test's own environment: another session's bus, say.
    QProcessEnvironment session;
};

} // namespace morrowlamp::testing
