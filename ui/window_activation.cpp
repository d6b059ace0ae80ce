#include "ui/window_activation.h"

#include "ui/logging.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace morrowlamp {

namespace {

// Waits for the window's first exposure, raises it then, and goes.
class RaiseWhenExposed : public QObject {
public:
    RaiseWhenExposed(QWidget& widget, std::string token)
        : QObject(&widget), widget_(&widget), token_(std::move(token)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window != nullptr && window->isExposed() &&
            widget_) {
            window->removeEventFilter(this);
            WindowActivation::raise(*widget_, token_);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
    std::string token_;
};

} // namespace

void WindowActivation::raise(QWidget& window, const std::string& activationToken) {
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    // Never the token itself: it is the user's to spend.
    qCDebug(windowLog) << "to the front:" << window.windowTitle()
                       << (activationToken.empty() ? "without an activation token"
                                                   : "with an activation token")
                       << "on" << QGuiApplication::platformName();
    if (wayland && !activationToken.empty()) {
        // Qt's Wayland activation reads the token from here, and takes it out once used.
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
    }
    window.raise();
    window.activateWindow();
    // One not taken (a compositor without the activation protocol) would otherwise go,
    // stale, to every program started from here.
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

void WindowActivation::raiseWhenShown(QWidget& window, const std::string& activationToken) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr || handle->isExposed()) {
        raise(window, activationToken);
        return;
    }
    handle->installEventFilter(new RaiseWhenExposed(window, activationToken));
}

} // namespace morrowlamp
