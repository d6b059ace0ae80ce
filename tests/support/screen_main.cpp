#include <QApplication>
#include <gtest/gtest.h>

// For tests on a screen: they run inside tests/run-with-panel or tests/run-with-desktop,
// a virtual screen with a real panel on a private session bus.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
