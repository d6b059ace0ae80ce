#include "ui/contrast.h"
#include "ui/eye_renderer.h"
#include "ui/tray_view.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

TEST(EyeRenderer, ThePupilTakesTheHealthColourAndTheLidsTheTextColour) {
    const QColor outline(10, 20, 30);
    for (const Pupil pupil : {Pupil::green, Pupil::grey, Pupil::yellow, Pupil::red}) {
        const QColor colour = EyeRenderer::colorOf(pupil);
        const QImage image = EyeRenderer::eye(colour, outline, {22, 16}, 4.0);
        ASSERT_EQ(image.size(), QSize(88, 64));
        EXPECT_EQ(image.pixelColor(44, 32), colour); // the pupil's centre
        // At scale 4 the upper lid's stroke runs from 6.3 to 12.7 pixels down at the
        // middle, and the pupil starts at 17.6.
        EXPECT_EQ(image.pixelColor(44, 15).alpha(), 0);           // between lid and pupil: clear
        EXPECT_EQ(image.pixelColor(44, 9).rgb(), outline.rgb());  // the upper lid
        EXPECT_EQ(image.pixelColor(44, 54).rgb(), outline.rgb()); // the lower lid
        EXPECT_EQ(image.pixelColor(44, 3).alpha(), 0);            // above the eye
        EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);             // outside the eye
    }
    EXPECT_NE(EyeRenderer::colorOf(Pupil::green), EyeRenderer::colorOf(Pupil::red));
    EXPECT_NE(EyeRenderer::colorOf(Pupil::yellow), EyeRenderer::colorOf(Pupil::grey));
}

TEST(EyeRenderer, ADotIsACentredDiscInsetOnEverySide) {
    const QColor red = EyeRenderer::colorOf(Pupil::red);
    const QImage dot = EyeRenderer::dot(red, 12, 2.0);
    ASSERT_EQ(dot.size(), QSize(24, 24));
    EXPECT_EQ(dot.pixelColor(12, 12), red);
    EXPECT_EQ(dot.pixelColor(2, 12).alpha(), 0); // inside the 0.18 inset
    EXPECT_EQ(dot.pixelColor(0, 0).alpha(), 0);
}

// The menu's dots stand out from light and dark menus alike, whatever their colour: at
// some point from the edge to the middle, the ring holds 3:1 against the menu.
TEST(EyeRenderer, ADotsRingStandsOutOnLightAndDarkMenus) {
    for (const Pupil pupil : {Pupil::yellow, Pupil::red}) {
        const QImage dot = EyeRenderer::dot(EyeRenderer::colorOf(pupil), 16, 1.0);
        for (const QColor menu : {QColor(255, 255, 255), QColor(239, 239, 239), QColor(32, 32, 32),
                                  QColor(53, 53, 53)}) {
            QImage over(dot.size(), QImage::Format_ARGB32);
            over.fill(menu);
            QPainter painter(&over);
            painter.drawImage(0, 0, dot);
            painter.end();
            double best = 0;
            for (int x = 0; x < over.width() / 2; ++x) {
                best = std::max(best, Contrast::ratio(over.pixelColor(x, over.height() / 2), menu));
            }
            EXPECT_GE(best, 3.0) << "menu " << menu.name().toStdString();
        }
    }
}

TEST(TrayIcon, CarriesTheCountAsABadgeOnlyWhenThereIsOne) {
    const QColor outline(0, 0, 0);
    const QImage plain = TrayView::badgeIcon({Pupil::green, ""}, outline, 48);
    const QImage counted = TrayView::badgeIcon({Pupil::red, " 3"}, outline, 48);
    EXPECT_EQ(plain.pixelColor(44, 45).alpha(), 0); // below the eye
    EXPECT_GT(counted.pixelColor(44, 45).alpha(), 0);
    EXPECT_EQ(counted.pixelColor(24, 24), EyeRenderer::colorOf(Pupil::red));
}

TEST(TrayMenu, ShowsHubTextLiterally) {
    QMenu menu;
    MenuEntry entry;
    entry.title = "R&D <b>box</b>: load";
    entry.enabled = true;
    TrayView::fill(menu, {entry, MenuEntry::line()});
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "R&&D <b>box</b>: load");
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
}

// A tab would start the shortcut column, and other control characters have no place
// in a menu line: all show as spaces.
TEST(TrayMenu, ControlCharactersInHubTextShowAsSpaces) {
    QMenu menu;
    MenuEntry entry;
    entry.title = "web1: load\tCtrl+Q\nnext\x1b[31m\u0085";
    TrayView::fill(menu, {entry});
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "web1: load Ctrl+Q next [31m ");
    EXPECT_TRUE(menu.actions()[0]->shortcut().isEmpty());
}

// Rebuilding the menu at every opening leaves no submenu behind.
TEST(TrayMenu, EmptyingFreesTheSubmenus) {
    QMenu menu;
    MenuEntry sub;
    sub.title = "Notify me of";
    sub.enabled = true;
    MenuEntry row;
    row.title = "New warnings";
    row.enabled = true;
    sub.submenu = {row};
    for (int opening = 0; opening < 5; ++opening) {
        TrayView::empty(menu);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TrayView::fill(menu, {sub, sub});
    }
    EXPECT_EQ(menu.findChildren<QMenu*>().size(), 2);
    EXPECT_EQ(menu.actions().size(), 2);
}

} // namespace
} // namespace morrowlamp
