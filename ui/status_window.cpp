/*
 * Shows the menu's entries as a two-column tree with four buttons below it, and runs their
 * actions. refresh() asks the source for the entries, keeps them, and has fill() turn them into
 * rows, while a map ties each runnable row to its action. Activated rows look their action up in
 * that map; the command buttons find theirs by title in the kept entries. Row pointers hold until
 * the next refresh(), which deletes every row, so where the user was is carried over by a path of
 * titles instead.
 */
#include "ui/status_window.h"

#include "core/model/unicode_text.h"
#include "ui/access_keys.h"
#include "ui/eye_renderer.h"
#include "ui/window_activation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace morrowlamp {

namespace {

constexpr int pathRole = Qt::UserRole + 1; // where a row stands in the entries, by titles

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QIcon dot(Pupil pupil) {
    return QIcon(QPixmap::fromImage(EyeRenderer::dot(EyeRenderer::colorOf(pupil), 16)));
}

// An entry with no image gets a null icon, and so does one whose name the icon theme lacks; the
// row then stands with its text alone.
QIcon imageOf(const MenuEntry& entry) {
    switch (entry.image) {
    case MenuEntry::Image::yellowDot:
        return dot(Pupil::yellow);
    case MenuEntry::Image::redDot:
        return dot(Pupil::red);
    case MenuEntry::Image::greyDot:
        return dot(Pupil::grey);
    case MenuEntry::Image::download:
        return QIcon::fromTheme("software-update-available");
    case MenuEntry::Image::application:
        return QIcon::fromTheme(q(entry.icon));
    case MenuEntry::Image::none:
        break;
    }
    return {};
}

} // namespace

// `text` is kept by reference, so it has to outlive the window. The tree and the buttons are
// children of the window, which deletes them.
StatusWindow::StatusWindow(const L10n& text, QWidget* parent)
    : QWidget(parent, Qt::Window), text_(text), tree_(new QTreeWidget(this)),
      check_(new QPushButton(this)), pair_(new QPushButton(this)), quit_(new QPushButton(this)),
      close_(new QPushButton(this)) {
    setWindowTitle("Morrowlamp");
    setObjectName("statusWindow");
    tree_->setColumnCount(2);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setUniformRowHeights(true);
    tree_->setAccessibleName(q(text_.t("Hubs, servers and commands")));
    // The severity column takes the width its words need and the title column the rest; a
    // stretched last section would give the spare room to the severity.
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { run(item); });

    const auto keyed =
        AccessKeys::marked({q(text_.t("Check now")), q(text_.t("Pair with another hub…")),
                            q(text_.t("Quit Morrowlamp")), q(text_.t("Close"))});
    // In the order of the titles above, as keyed[i] becomes the label of buttons[i]: a button
    // added or moved here has to be added or moved there too.
    QPushButton* const buttons[] = {check_, pair_, quit_, close_};
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        buttons[i]->setText(keyed[static_cast<int>(i)]);
        buttons[i]->setAutoDefault(false); // Return runs the row it is on, never a button
        AccessKeys::announce(*buttons[i]);
    }
    // The action is looked up at the click, not here, since the entries change with each
    // refresh(). The title is translated with the same text the menu entry is compared to; where
    // no enabled entry matches, the click does nothing.
    const auto runs = [this](const char* title) {
        return [this, title] {
            if (const auto action = command(text_.t(title))) {
                action();
            }
        };
    };
    connect(check_, &QPushButton::clicked, this, runs("Check now"));
    connect(pair_, &QPushButton::clicked, this, runs("Pair with another hub…"));
    connect(quit_, &QPushButton::clicked, this, runs("Quit Morrowlamp"));
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto* row = new QHBoxLayout;
    row->addWidget(check_);
    row->addWidget(pair_);
    row->addStretch();
    row->addWidget(quit_);
    row->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addLayout(row);
    // The rows first, then the buttons in the order they stand.
    setTabOrder(tree_, check_);
    setTabOrder(check_, pair_);
    setTabOrder(pair_, quit_);
    setTabOrder(quit_, close_);
}

// A hidden window is not filled here: present() refreshes before it shows anything.
void StatusWindow::setSource(std::function<std::vector<MenuEntry>()> source) {
    source_ = std::move(source);
    if (isVisible()) {
        refresh();
    }
}

void StatusWindow::present(const std::string& activationToken) {
    refresh();
    const bool shown = isVisible();
    // A window not yet visible is sized, gets the focus on its rows, and is raised once it is
    // exposed. One already visible, minimised included, is raised at once and keeps its size and
    // focus.
    if (!shown) {
        fitToScreen();
        show();
        tree_->setFocus();
        WindowActivation::raiseWhenShown(*this, activationToken);
    } else {
        WindowActivation::raise(*this, activationToken);
    }
}

void StatusWindow::refresh() {
    // Where the user was: the open rows and the current one, by their titles.
    QSet<QString> open;
    QString current;
    for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
        if ((*it)->isExpanded()) {
            open.insert((*it)->data(0, pathRole).toString());
        }
    }
    // There is no current row before the first fill. `current` then stays empty and matches no row
    // below, as each path starts with a line break.
    if (tree_->currentItem() != nullptr) {
        current = tree_->currentItem()->data(0, pathRole).toString();
    }
    entries_ = source_ ? source_() : std::vector<MenuEntry>{};
    // The map's keys are the rows that clear() deletes, so both are emptied together; a key left
    // behind would point to a deleted row.
    actions_.clear();
    tree_->clear();
    fill(nullptr, entries_, {});
    // Rows are opened after the whole tree is filled, when their children exist. A path whose
    // titles changed is not found again, so that row comes back closed.
    for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
        const QString path = (*it)->data(0, pathRole).toString();
        (*it)->setExpanded(open.contains(path));
        if (path == current) {
            tree_->setCurrentItem(*it);
        }
    }
    // The row the user was on is gone, or there was none: the first row becomes current, so that
    // the keyboard has a place to start.
    if (tree_->currentItem() == nullptr && tree_->topLevelItemCount() > 0) {
        tree_->setCurrentItem(tree_->topLevelItem(0));
    }
    // Enabled by the same lookup that the click uses, so a button is live just when its entry has
    // something to run.
    check_->setEnabled(static_cast<bool>(command(text_.t("Check now"))));
    pair_->setEnabled(static_cast<bool>(command(text_.t("Pair with another hub…"))));
}

void StatusWindow::fill(QTreeWidgetItem* parent, const std::vector<MenuEntry>& entries,
                        const std::string& path) {
    for (const auto& entry : entries) {
        if (entry.separator) {
            continue;
        }
        // Hub text on one line, as the menu shows it.
        const QString title = q(UnicodeText::shown(entry.title, UnicodeText::unbounded));
        // A null parent means the top level. The item joins the tree as it is made, and the tree
        // owns it from then on.
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setText(0, title);
        item->setText(1, q(entry.description)); // a dot's severity, in words
        item->setIcon(0, imageOf(entry));
        // The path is built from the title as the entry has it, not as shown. An entry "Mute"
        // under a heading "Hub" gets "\nHub\nMute", so equal titles under different headings stay
        // apart; siblings with equal titles share one path.
        const std::string here = path + "\n" + entry.title;
        item->setData(0, pathRole, q(here));
        // Every row can be reached and read; only those the menu runs do something.
        Qt::ItemFlags flags = Qt::ItemIsSelectable;
        // An entry with a submenu is enabled even where the menu has it disabled, so that its rows
        // can be opened and read.
        if (entry.enabled || !entry.submenu.empty()) {
            flags |= Qt::ItemIsEnabled;
        }
        item->setFlags(flags);
        // The flags above leave out Qt::ItemIsUserCheckable, so the box shows the state but a
        // click on it does not flip it; a new state comes with the next refresh().
        if (entry.checkable) {
            item->setCheckState(0, entry.checked ? Qt::Checked : Qt::Unchecked);
        }
        if (!entry.description.empty()) {
            item->setData(0, Qt::AccessibleTextRole, title + ", " + q(entry.description));
        }
        // A row left out here is still shown, but run() finds nothing for it.
        if (entry.enabled && entry.action) {
            actions_[item] = entry.action;
        }
        fill(item, entry.submenu, here);
    }
}

void StatusWindow::run(QTreeWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    // Activating a heading opens or closes it; an action of its own is not run.
    if (item->childCount() > 0) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    const auto found = actions_.find(item);
    if (found == actions_.end()) {
        return;
    }
    // The action may rebuild the rows (a choice saved, a hub forgotten): it runs on a
    // copy, after which the item may be gone.
    const auto action = found->second;
    action();
    // `item` must not be used from here on. The rebuild shows whatever the action changed before
    // it returned, such as a check mark.
    refresh();
}

// Searches the entries of the last refresh(), without asking the source again. The action is
// returned as a copy, so it can run on even if it causes a refresh() that replaces entries_. An
// empty function means that there is nothing to run.
std::function<void()> StatusWindow::command(const std::string& title) const {
    for (const auto& entry : entries_) {
        if (entry.title == title && entry.enabled && entry.action) {
            return entry.action;
        }
    }
    return {};
}

void StatusWindow::fitToScreen() {
    // Done once, so that a size the user gave the window survives closing and showing it again.
    if (fitted_) {
        return;
    }
    fitted_ = true;
    const QScreen* screen = this->screen();
    const QRect free = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // Room for a few hubs' lines, never more than the screen can show.
    const QSize wanted(qMax(sizeHint().width(), 460), 520);
    // At most nine tenths of the free area: with 800 by 500 free, the limit is 720 by 450, so a
    // wanted 460 by 520 becomes 460 by 450.
    resize(wanted.boundedTo(free.size() * 9 / 10));
}

} // namespace morrowlamp
