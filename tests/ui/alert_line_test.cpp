#include "ui/alert_line.h"

#include <QAccessible>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

// To assistive technology the line is an alert named by what it says; said empty, it
// goes. (That each message comes into view afresh, and so is spoken, is seen over
// AT-SPI in the screen reader's test: offscreen, Qt sends no accessibility events.)
TEST(AlertLine, IsAnAlertNamedByItsMessageAndGoneWhenEmpty) {
    QWidget window;
    auto* line = new AlertLine(&window);
    window.show();
    EXPECT_FALSE(line->isVisible());
    line->say("This code is <b>wrong</b>.");
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(line);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::AlertMessage);
    EXPECT_EQ(accessible->text(QAccessible::Name), "This code is <b>wrong</b>.");
    line->say(QString());
    EXPECT_FALSE(line->isVisible());
}

} // namespace
} // namespace morrowlamp
