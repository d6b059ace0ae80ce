#include "ui/alert_line.h"

#include <QAccessibleWidget>
#include <mutex>

namespace morrowlamp {

namespace {

// What assistive technology sees of the line: an alert named by its text.
class AccessibleAlertLine : public QAccessibleWidget {
public:
    explicit AccessibleAlertLine(AlertLine* line)
        : QAccessibleWidget(line, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return static_cast<const AlertLine*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* alertLines(const QString& className, QObject* object) {
    if (className == QLatin1String(AlertLine::staticMetaObject.className())) {
        return new AccessibleAlertLine(static_cast<AlertLine*>(object));
    }
    return nullptr;
}

} // namespace

AlertLine::AlertLine(QWidget* parent) : QLabel(parent) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(alertLines); });
    setWordWrap(true);
    setTextFormat(Qt::PlainText); // what a hub sends shows as written
    hide();
}

void AlertLine::say(const QString& message) {
    setText(message);
    // Hidden first, so that the same message said twice comes into view twice.
    hide();
    setVisible(!message.isEmpty());
}

} // namespace morrowlamp
