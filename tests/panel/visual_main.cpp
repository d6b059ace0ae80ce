#include <QApplication>
#include <gtest/gtest.h>

// These tests run inside tests/run-with-panel: a virtual X screen with a real panel
// on a private session bus.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
