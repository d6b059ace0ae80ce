// The status window as the user finds it: the same rows as the menu, in step with it,
// run by the keyboard alone.
#include "tests/logic/app_fixture.h"
#include "tests/support/first_hub.h"
#include "ui/panel_status_view.h"
#include "ui/status_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;

// Every row's text, depth first, each indented by its depth.
QStringList rows(const QTreeWidget& tree) {
    QStringList out;
    const std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        out.append(QString(depth * 2, ' ') + item->text(0));
        for (int i = 0; i < item->childCount(); ++i) {
            walk(item->child(i), depth + 1);
        }
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        walk(tree.topLevelItem(i), 0);
    }
    return out;
}

// The menu as the panel reads it over DBusMenu, in the same form.
QStringList rows(const std::vector<DBusMenuItem>& items, int depth = 0) {
    QStringList out;
    for (const auto& item : items) {
        if (item.separator) {
            continue;
        }
        out.append(QString(depth * 2, ' ') + item.label);
        out.append(rows(item.children, depth + 1));
    }
    return out;
}

QTreeWidgetItem* rowTitled(const QTreeWidget& tree, const QString& title) {
    const auto found = tree.findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// The next widget Tab reaches from `widget`.
QWidget* nextTabStop(QWidget* widget) {
    for (QWidget* next = widget->nextInFocusChain(); next != widget;
         next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) != 0 && next->isVisible() && next->isEnabled()) {
            return next;
        }
    }
    return widget;
}

void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &up);
}

class StatusWindowTest : public AppTest {
protected:
    StatusWindowTest() {
        watching();
        window.setSource([this] { return app->status().menu(); });
        window.present({});
    }
    const L10n windowText = L10n::init("en", {});
    StatusWindow window{windowText};
};

TEST_F(StatusWindowTest, ShowsWhatTheMenuShowsAndKeepsInStep) {
    ASSERT_EQ(window.windowTitle(), "Morrowlamp");
    const auto menu = PanelStatusView::toMenuItems(app->status().menu());
    EXPECT_EQ(rows(*window.tree()), rows(menu));
    // The problem lines, with their severity in words beside the dot.
    const auto* disk = rowTitled(*window.tree(), "web1: disk full");
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->text(1), "bad");
    // A read changes the fleet: the window follows, as the menu does.
    timers.advance(AppDelegate::readInterval);
    ASSERT_TRUE(transport->answer(fleetPath, fleetAnswer(fleet({reachable("web1")}))));
    window.refresh();
    EXPECT_EQ(rowTitled(*window.tree(), "web1: disk full"), nullptr);
    EXPECT_EQ(rows(*window.tree()), rows(PanelStatusView::toMenuItems(app->status().menu())));
}

TEST_F(StatusWindowTest, RunsByTheKeyboardAlone) {
    // Return on a row runs it, as a click on its menu entry does.
    auto* tree = window.tree();
    auto* check = rowTitled(*tree, "Check now");
    ASSERT_NE(check, nullptr);
    const auto reads = transport->count(fleetPath);
    tree->setCurrentItem(check);
    press(tree, Qt::Key_Return);
    EXPECT_EQ(transport->count(fleetPath), reads + 1);
    // On a row with rows under it, Return opens it, and runs nothing.
    auto* mute = rowTitled(*tree, "Mute a server");
    ASSERT_NE(mute, nullptr);
    tree->setCurrentItem(mute);
    press(tree, Qt::Key_Return);
    EXPECT_TRUE(rowTitled(*tree, "Mute a server")->isExpanded());
    // A choice, then, by its row: the window is built again and keeps where it was.
    auto* kinds = rowTitled(*tree, "Notify me of");
    ASSERT_NE(kinds, nullptr);
    ASSERT_GT(kinds->childCount(), 0);
    auto* first = kinds->child(0);
    const QString choice = first->text(0);
    ASSERT_EQ(first->checkState(0), Qt::Checked);
    tree->setCurrentItem(first);
    press(tree, Qt::Key_Return);
    EXPECT_EQ(rowTitled(*tree, choice)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(tree->currentItem()->text(0), choice);
    EXPECT_TRUE(rowTitled(*tree, "Mute a server")->isExpanded());

    // The buttons come after the rows, each with an access key, and none is a default
    // that Return would press.
    QWidget* order[] = {tree, window.checkButton(), window.pairButton(), window.quitButton(),
                        window.closeButton()};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_EQ(nextTabStop(order[i]), order[i + 1]) << i;
    }
    for (auto* button :
         {window.checkButton(), window.pairButton(), window.quitButton(), window.closeButton()}) {
        EXPECT_TRUE(button->text().contains('&')) << button->text().toStdString();
        EXPECT_FALSE(button->shortcut().isEmpty()) << button->text().toStdString();
        EXPECT_FALSE(button->autoDefault());
    }
    window.checkButton()->click();
    EXPECT_EQ(transport->count(fleetPath), reads + 2);
    window.closeButton()->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(watchOf(*app).fleet()); // closed, it leaves the watch as it was
}

TEST_F(StatusWindowTest, NamesItsRowsForAssistiveTechnology) {
    EXPECT_FALSE(window.tree()->accessibleName().isEmpty());
    const auto* lag = rowTitled(*window.tree(), "db1: lag");
    ASSERT_NE(lag, nullptr);
    EXPECT_EQ(lag->data(0, Qt::AccessibleTextRole).toString(), "db1: lag, warning");
    // A heading the menu cannot run is still a row the keyboard and a reader reach.
    const auto* heading = window.tree()->topLevelItem(0);
    EXPECT_TRUE(heading->flags() & Qt::ItemIsSelectable);
}

} // namespace
} // namespace morrowlamp
