#include "ui/qt_dialogs.h"

#include "ui/about_dialog.h"
#include "ui/q_string.h"
#include "ui/window_activation.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace morrowlamp {

namespace {

// Raises and activates the box once exec() has shown it: a window that is not visible
// yet cannot be activated, and a program with no window of its own in front would
// otherwise leave its alert behind the others.
void toFront(QDialog& box, const std::string& activationToken = {}) {
    QTimer::singleShot(0, &box,
                       [&box, activationToken] { WindowActivation::raise(box, activationToken); });
}

} // namespace

void QtDialogs::alert(const std::string& message, const std::string& informative) {
    QMessageBox box;
    box.setWindowTitle("Morrowlamp");
    box.setTextFormat(Qt::PlainText);
    box.setText(q(message));
    box.setInformativeText(q(informative));
    box.setStandardButtons(QMessageBox::Ok);
    toFront(box);
    box.exec();
}

int QtDialogs::ask(const std::string& message, const std::string& informative,
                   const std::vector<std::string>& buttons) {
    QMessageBox box;
    box.setWindowTitle("Morrowlamp");
    box.setTextFormat(Qt::PlainText);
    box.setText(q(message));
    box.setInformativeText(q(informative));
    std::vector<QPushButton*> made;
    made.reserve(buttons.size());
    for (const auto& title : buttons) {
        made.push_back(box.addButton(q(title), made.empty() ? QMessageBox::AcceptRole
                                                            : QMessageBox::RejectRole));
    }
    if (!made.empty()) {
        box.setDefaultButton(made.front());
    }
    toFront(box);
    box.exec();
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (box.clickedButton() == made[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void QtDialogs::about(const AboutInfo& info) {
    AboutDialog box(q(text_.t("About Morrowlamp")), info);
    toFront(box, info.activationToken);
    box.exec();
}

QtDialogs::~QtDialogs() {
    delete pairWindow_.data();
}

void QtDialogs::pair(PairRequest request) {
    // One pairing window: a second start, --hub or the menu raises the one open, with
    // the address asked for, rather than stacking another beside it.
    const std::string token = request.activationToken;
    if (pairWindow_ && pairWindow_->isVisible()) {
        pairWindow_->renew(std::move(request));
        pairWindow_->setWindowState(pairWindow_->windowState() & ~Qt::WindowMinimized);
        WindowActivation::raise(*pairWindow_, token);
        return;
    }
    delete pairWindow_.data();
    pairWindow_ = new PairDialog(text_, std::move(request));
    pairWindow_->show();
    WindowActivation::raiseWhenShown(*pairWindow_, token);
}

void QtDialogs::beep() {
    QApplication::beep();
}

} // namespace morrowlamp
