/*
 * A button drawn and announced as a link. Mouse, Space, Return and assistive technology all end in
 * the button's clicked signal, and the one connection made in the constructor opens the address
 * from there. An accessibility factory, installed with the first link, supplies the interface that
 * reports the link's role, name and address.
 */
#include "ui/link_button.h"

#include "ui/contrast.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <mutex>

namespace morrowlamp {

namespace {

// A link to assistive technology: its text is its name, its address its description,
// and pressing it opens the page.
class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(LinkButton* link) : QAccessibleWidget(link, QAccessible::Link) {
        // Names the signal that triggers the control, for assistive technology that asks what
        // controls it.
        addControllingSignal(QLatin1String("clicked(bool)"));
    }

    QString text(QAccessible::Text kind) const override {
        const auto* link = static_cast<const LinkButton*>(widget());
        if (kind == QAccessible::Name) {
            return link->text();
        }
        if (kind == QAccessible::Description) {
            return link->url().toString();
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // Goes through click(), so the page opens by the same path as with the mouse.
            static_cast<LinkButton*>(widget())->click();
        }
    }
};

QAccessibleInterface* links(const QString& className, QObject* object) {
    if (className == QLatin1String(LinkButton::staticMetaObject.className())) {
        return new AccessibleLink(static_cast<LinkButton*>(object));
    }
    // Null tells Qt that this factory does not handle the class, and it goes on looking.
    return nullptr;
}

QFont underlined(QFont font) {
    font.setUnderline(true);
    return font;
}

} // namespace

LinkButton::LinkButton(const QString& text, QUrl url, QWidget* parent)
    : QAbstractButton(parent), url_(std::move(url)) {
    static std::once_flag installed;
    // The factory serves the whole process, so one installation covers every link made later.
    std::call_once(installed, [] { QAccessible::installFactory(links); });
    setText(text);
    setToolTip(url_.toString());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Never wider than its text, so that empty space beside the link is not clickable and the
    // focus frame fits closely.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { QDesktopServices::openUrl(url_); });
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(underlined(font()));
    // The extra 4 pixels are the 2 on each side that paintEvent leaves around the text; change
    // both together. Measured in the underlined font, as it is drawn.
    return metrics.size(0, text()) + QSize(4, 4);
}

void LinkButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    painter.setFont(underlined(font()));
    // Worked out at each painting, so that the colour follows a change of palette.
    painter.setPen(
        Contrast::readable(palette().color(QPalette::Link), palette().color(QPalette::Window)));
    painter.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.backgroundColor = palette().color(QPalette::Window);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

void LinkButton::keyPressEvent(QKeyEvent* event) {
    // Return opens a link, as in a browser; Space does too, as on any button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        // The event stays accepted and does not travel on to the dialog, where Return would press
        // the default button too.
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace morrowlamp
