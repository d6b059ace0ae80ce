#pragma once

#include <QLabel>

namespace morrowlamp {

// A line that a screen reader announces each time it says something: to assistive
// technology it is an alert, which comes into view afresh with every message, the same
// message again included. Orca speaks an alert as it shows; a label whose text only
// changes it would leave unspoken. Empty, it is hidden.
class AlertLine : public QLabel {
    Q_OBJECT

public:
    explicit AlertLine(QWidget* parent = nullptr);

    void say(const QString& message);
};

} // namespace morrowlamp
