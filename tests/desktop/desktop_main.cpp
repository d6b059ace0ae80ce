#include <QCoreApplication>
#include <gtest/gtest.h>

// These tests run inside tests/run-in-session: a private session bus with a secret
// service, and private XDG folders.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
