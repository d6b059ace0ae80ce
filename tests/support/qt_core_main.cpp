#include <QCoreApplication>
#include <gtest/gtest.h>

// For tests of Qt Core code: an application object and its event loop. Those that
// need a session run inside tests/run-in-session.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // What the last test handed to deleteLater goes now, its network managers above
    // all: their threads must not be mid-handshake while exit() cleans OpenSSL up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return failed;
}
