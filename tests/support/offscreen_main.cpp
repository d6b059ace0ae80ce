#include <QApplication>
#include <gtest/gtest.h>

// For tests of windows and images: drawn on Qt's offscreen platform, no display needed.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // What the last test handed to deleteLater goes now, its network managers above
    // all: their threads must not be mid-handshake while exit() cleans OpenSSL up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return failed;
}
