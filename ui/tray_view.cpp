/*
 * Shows the status as a system tray icon with a menu built from entries. show() draws the look as
 * an icon in four sizes, with the count as a badge, and writes the tooltip. The menu is not kept
 * up to date between openings: each time it is about to show, it is emptied and filled from the
 * source, so it has the entries of that moment. fill(), empty() and literal() are static and work
 * on whatever menu or title they are given.
 */
#include "ui/tray_view.h"

#include "core/model/unicode_text.h"
#include "ui/eye_renderer.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QTextDocument>

namespace morrowlamp {

namespace {

QIcon imageFor(const MenuEntry& entry) {
    switch (entry.image) {
    case MenuEntry::Image::yellowDot:
        return QIcon(QPixmap::fromImage(EyeRenderer::dot(EyeRenderer::colorOf(Pupil::yellow))));
    case MenuEntry::Image::redDot:
        return QIcon(QPixmap::fromImage(EyeRenderer::dot(EyeRenderer::colorOf(Pupil::red))));
    case MenuEntry::Image::greyDot:
        return QIcon(QPixmap::fromImage(EyeRenderer::dot(EyeRenderer::colorOf(Pupil::grey))));
    case MenuEntry::Image::download:
        // A theme without the update icon gets its plain down arrow instead.
        return QIcon::fromTheme("software-update-available", QIcon::fromTheme("go-down"));
    case MenuEntry::Image::application:
        return QIcon::fromTheme(QString::fromStdString(entry.icon));
    case MenuEntry::Image::none:
        break;
    }
    return {};
}

} // namespace

TrayView::TrayView() {
    icon_.setContextMenu(&menu_);
    icon_.setToolTip("Morrowlamp");
    // TrayView is no QObject, so the lambda has no context object to end the connection. It ends
    // with menu_, which is a member, so `this` is still there whenever the lambda runs.
    QObject::connect(&menu_, &QMenu::aboutToShow, [this] {
        empty(menu_);
        if (source_) {
            fill(menu_, source_());
        }
    });
    QObject::connect(&icon_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // A plain click opens the menu here; the context click is left to
                         // setContextMenu(), and handling it here too would ask for the menu
                         // twice.
                         if (reason == QSystemTrayIcon::Trigger) {
                             menu_.popup(QCursor::pos());
                         }
                     });
}

void TrayView::setMenuSource(std::function<std::vector<MenuEntry>()> source) {
    source_ = std::move(source);
}

QImage TrayView::badgeIcon(const IconLook& look, const QColor& outline, int size,
                           const QColor& halo) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything is painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The eye is laid out 22 wide and 16 high, then scaled to the icon's full width and centred in
    // height: at size 22 it is 16 high and starts at 3.
    const qreal scale = size / 22.0;
    const QImage eye =
        EyeRenderer::eye(EyeRenderer::colorOf(look.pupil), outline, {22, 16}, scale, halo);
    const qreal height = 16 * scale;
    painter.drawImage(QRectF(0, (size - height) / 2, size, height), eye);
    // " 3 ?" as "3?": the badge has little room.
    const QString count = QString::fromStdString(look.title).remove(' ');
    if (!count.isEmpty()) {
        QFont font = QApplication::font();
        font.setBold(true);
        // Two fifths of the icon, but at least 7 pixels: size 16 would give 6 and gets 7, size 22
        // gets 8, size 48 gets 19.
        font.setPixelSize(qMax(7, size * 2 / 5));
        painter.setFont(font);
        const QFontMetrics metrics(font);
        // At least as wide as it is high, so a single digit sits in a circle; longer counts get 4
        // pixels of room beside the text and stretch it to a pill. It is never wider than the
        // icon.
        const qreal width =
            qMin<qreal>(size, qMax<qreal>(metrics.horizontalAdvance(count) + 4, metrics.height()));
        const QRectF badge(size - width, size - metrics.height(), width, metrics.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(30, 30, 30, 220));
        painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, count);
    }
    return image;
}

void TrayView::show(const IconLook& look) {
    // A tray's colour is nobody's to know: the outline goes edged.
    const QColor outline = QApplication::palette().color(QPalette::WindowText);
    QIcon icon;
    for (const int size : {16, 22, 32, 48}) {
        icon.addPixmap(
            QPixmap::fromImage(badgeIcon(look, outline, size, EyeRenderer::haloAround(outline))));
    }
    icon_.setIcon(icon);
    const QString count = QString::fromStdString(look.title).trimmed();
    // The look's tip goes before the count, and the name stands alone when there is neither. A
    // title of " 3 ?" without a tip gives "Morrowlamp · 3 ?".
    const QString tip = !look.tip.empty() ? "Morrowlamp\n" + QString::fromStdString(look.tip)
                        : count.isEmpty() ? "Morrowlamp"
                                          : "Morrowlamp · " + count;
    // Qt takes a tooltip that looks like markup for markup: this one is always text.
    icon_.setToolTip(Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
    icon_.show();
}

// The title is cleaned first and then has its "&" doubled: "R&D" becomes "R&&D", which the menu
// draws as "R&D".
QString TrayView::literal(const std::string& title) {
    return QString::fromStdString(UnicodeText::shown(title, UnicodeText::unbounded))
        .replace("&", "&&");
}

void TrayView::empty(QMenu& menu) {
    // clear() deletes the actions but not the submenus that addMenu() made children
    // of the menu: without this, every opening would leave the last ones behind.
    for (QMenu* sub : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        // The action goes at once, since deleteLater() waits for the event loop and the submenu
        // would otherwise still stand in the menu. Deeper submenus are children of these and are
        // deleted with them.
        menu.removeAction(sub->menuAction());
        sub->deleteLater();
    }
    menu.clear();
}

void TrayView::fill(QMenu& menu, const std::vector<MenuEntry>& entries) {
    for (const auto& entry : entries) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        const QString title = literal(entry.title);
        // Of an entry with a submenu just the title is used here; its own image, state and action
        // are not.
        if (!entry.submenu.empty()) {
            QMenu* sub = menu.addMenu(title);
            fill(*sub, entry.submenu);
            continue;
        }
        QAction* action = menu.addAction(imageFor(entry), title);
        action->setEnabled(entry.enabled);
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        if (!entry.shortcut.empty()) {
            // A shortcut of "q" becomes Ctrl+Q.
            action->setShortcut(
                QKeySequence(QString("Ctrl+") + QString::fromStdString(entry.shortcut).toUpper()));
        }
        if (entry.action) {
            // The function is copied into the connection, because the entries are gone by the time
            // of a click: the menu is filled from a temporary list.
            QObject::connect(action, &QAction::triggered, [work = entry.action] { work(); });
        }
    }
}

} // namespace morrowlamp
