#include <QApplication>
#include <gtest/gtest.h>

// For tests of windows and images: drawn on Qt's offscreen platform, no display needed.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
