#include <QCoreApplication>
#include <gtest/gtest.h>

// For tests of Qt Core code: an application object and its event loop. Those that
// need a session run inside tests/run-in-session.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
