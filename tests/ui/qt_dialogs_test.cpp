#include "ui/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

// Each alert comes to the front once it is on screen, and answers with its buttons.
TEST(QtDialogs, AlertsComeToTheFrontOnceShown) {
    QtDialogs dialogs(L10n::init("en", {}));
    bool inFront = false;
    int checks = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        ++checks;
        inFront = inFront || QApplication::activeWindow() == box;
        if (inFront || checks > 50) {
            box->buttons().front()->click();
        }
    });
    look.start(10);
    dialogs.alert("Morrowlamp is up to date", "You have 1.0, the newest version.");
    EXPECT_TRUE(inFront);
    inFront = false;
    checks = 0;
    EXPECT_EQ(dialogs.ask("Morrowlamp 2.0 is available", "You have 1.0.", {"Download", "Later"}),
              0);
    EXPECT_TRUE(inFront);
}

} // namespace
} // namespace morrowlamp
