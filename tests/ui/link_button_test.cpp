#include "ui/about_dialog.h"
#include "ui/link_button.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

// Presses and lets go of a key on the widget, as the keyboard does.
void press(QWidget* widget, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    QApplication::sendEvent(widget, &up);
}

// Notes every https address the program would have opened in a browser.
class OpenedPages : public QObject {
    Q_OBJECT

public:
    OpenedPages() { QDesktopServices::setUrlHandler("https", this, "open"); }
    ~OpenedPages() override { QDesktopServices::unsetUrlHandler("https"); }

    QList<QUrl> pages;

public Q_SLOTS:
    void open(const QUrl& url) { pages << url; }
};

// A link opens its page by click, by Return and by Space, and a screen reader finds a
// link named by its text, whose action opens the page.
TEST(LinkButton, OpensItsPageByEveryMeansAndIsALink) {
    OpenedPages opened;
    QWidget window;
    auto* link = new LinkButton("terms of use", QUrl("https://morrowlamp.example/terms"), &window);
    window.show();
    link->click();
    link->setFocus();
    press(link, Qt::Key_Return);
    press(link, Qt::Key_Space);
    ASSERT_EQ(opened.pages.size(), 3);
    EXPECT_EQ(opened.pages[2], QUrl("https://morrowlamp.example/terms"));

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(link);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Link);
    EXPECT_EQ(accessible->text(QAccessible::Name), "terms of use");
    EXPECT_TRUE(accessible->state().focusable);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened.pages.size(), 4);
}

// About's two links are in the Tab order, after nothing else; OK is the default and
// holds its access key where a screen reader hears of it.
TEST(AboutDialog, ItsLinksAreReachedByTab) {
    OpenedPages opened;
    AboutDialog about("About Morrowlamp", {"Version 1.4", "Your servers, at a glance on the panel.",
                                           "morrowlamp.example", "https://morrowlamp.example/",
                                           "Legal:", "Terms of use and licence",
                                           "https://morrowlamp.example/terms", ""});
    about.show();
    QPushButton* ok = about.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(ok->shortcut().isEmpty());
    EXPECT_EQ(about.focusWidget(), ok);
    std::vector<QWidget*> reached;
    for (int i = 0; i < 3; ++i) {
        press(about.focusWidget(), Qt::Key_Tab);
        reached.push_back(about.focusWidget());
    }
    EXPECT_EQ(reached, (std::vector<QWidget*>{about.siteLink(), about.termsLink(), ok}));
    press(about.siteLink(), Qt::Key_Return);
    ASSERT_EQ(opened.pages.size(), 1);
    EXPECT_EQ(opened.pages[0], QUrl("https://morrowlamp.example/"));
    EXPECT_TRUE(about.isVisible()); // Return on a link opens the page, not OK
}

} // namespace
} // namespace morrowlamp

#include "link_button_test.moc"
