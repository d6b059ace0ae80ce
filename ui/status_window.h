#pragma once

#include "core/text/l10n.h"
#include "services/menu_entry.h"

#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace morrowlamp {

// What the menu shows, as a window: each hub's heading and state, its trouble, its
// problem lines with their severity in words, its muted servers, and every command,
// as rows of one tree a screen reader walks (Enter runs a row, as a click on its menu
// entry does); the commands used most as buttons with access keys beside it. It reads
// the same entries as the menu, so that the two never say different things, and is
// built again from them at each change. Closing it leaves the program watching.
class StatusWindow : public QWidget {
    Q_OBJECT

public:
    explicit StatusWindow(const L10n& text, QWidget* parent = nullptr);

    void setSource(std::function<std::vector<MenuEntry>()> source);
    // On screen and in front, with the token of what the user acted on.
    void present(const std::string& activationToken);
    // Built again from the entries, where the user was kept.
    void refresh();

    // For tests and assistive technology.
    QTreeWidget* tree() const { return tree_; }
    QPushButton* checkButton() const { return check_; }
    QPushButton* pairButton() const { return pair_; }
    QPushButton* quitButton() const { return quit_; }
    QPushButton* closeButton() const { return close_; }

private:
    void fill(QTreeWidgetItem* parent, const std::vector<MenuEntry>& entries,
              const std::string& path);
    void run(QTreeWidgetItem* item);
    // The action of the top-level entry titled `title`, if it has one.
    std::function<void()> command(const std::string& title) const;
    void fitToScreen();

    const L10n& text_;
    std::function<std::vector<MenuEntry>()> source_;
    std::vector<MenuEntry> entries_; // what the rows show, and run
    std::map<QTreeWidgetItem*, std::function<void()>> actions_;
    QTreeWidget* tree_;
    QPushButton* check_;
    QPushButton* pair_;
    QPushButton* quit_;
    QPushButton* close_;
    bool fitted_ = false;
};

} // namespace morrowlamp
