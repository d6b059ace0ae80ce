#include <QCoreApplication>
#include <gtest/gtest.h>

// Runs inside tests/run-with-panel: a private session with a virtual screen and a panel.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
