#pragma once

#include "services/notifier.h"

#include <QDBusConnection>
#include <QObject>
#include <map>
#include <optional>
#include <vector>

namespace morrowlamp {

// Notifications through org.freedesktop.Notifications on the session bus. A click
// is the "default" action; it counts only when the notification service itself
// reports it, for a notification this program posted. Nothing here blocks. Texts from the hub are
// escaped when the service reads markup in bodies, so that they show as written.
class FreedesktopNotifier : public QObject, public Notifier {
    Q_OBJECT

public:
    explicit FreedesktopNotifier(QDBusConnection bus, QObject* parent = nullptr);

    void post(const Notification& notification) override;
    void onClick(Click click) override;
    void onAvailability(const Availability& heard) override { availability_ = heard; }

    // `&`, `<` and `>` as entities.
    static QString escapeMarkup(const QString& text);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void activationToken(uint id, const QString& token);
    void closed(uint id, uint reason);
    void serviceChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void sendWaiting();
    void send(const Notification& notification);

    QDBusConnection bus_;
    Click click_;
    // Every notification still on screen, with its payload (which may be empty: a click
    // on it opens the hub's page) and the keys of its buttons.
    struct Shown {
        std::map<std::string, std::string> payload;
        std::vector<std::string> actions;
    };
    std::map<uint, Shown> payloads_;
    std::map<uint, std::string> tokens_; // sent just before the click they belong to
    std::optional<bool> markup_;         // asked once per notification service
    bool buttons_ = false;               // whether it shows actions besides the default
    bool asking_ = false;
    std::vector<Notification> waiting_; // posted before the service said what it reads
    Availability availability_;
    bool unavailable_ = false; // the last question found no notification service
    std::size_t dropped_ = 0;  // since then
};

} // namespace morrowlamp
