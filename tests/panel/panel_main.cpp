#include <QApplication>
#include <gtest/gtest.h>

// These tests run inside tests/run-in-session, on its private session bus, with
// Qt's offscreen platform for the images.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
