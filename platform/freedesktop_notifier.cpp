/*
 * Shows notifications through the desktop's notification service and hands clicks on them back to
 * the program. Posted notifications queue until the service has told its capabilities, which
 * decide whether the body is escaped and buttons are offered. The id in the service's reply then
 * keys the payload, and a later action signal looks it up, removes it and calls the click handler.
 * A change of the service's owner makes ids and capabilities void, so the next post asks again.
 */
#include "platform/freedesktop_notifier.h"

#include "core/build_config.h"
#include "platform/logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <algorithm>
#include <utility>

namespace morrowlamp {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
constexpr std::size_t keptPayloads = 256;

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // Subscribing by service name makes QtDBus accept these signals only from the
    // connection that owns the notification service.
    bus_.connect(service, path, interface, "ActionInvoked", this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(service, path, interface, "NotificationClosed", this, SLOT(closed(uint, uint)));
    bus_.connect(service, path, interface, "ActivationToken", this,
                 SLOT(activationToken(uint, QString)));
    // Reports the service's going as well as its coming; the new owner is empty when it has gone.
    auto* watcher =
        new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &FreedesktopNotifier::serviceChanged);
}

void FreedesktopNotifier::onClick(Click click) {
    click_ = std::move(click);
}

QString FreedesktopNotifier::escapeMarkup(const QString& text) {
    QString out;
    out.reserve(text.size());
    // One pass over the original characters, so the ampersand of an entity just added is not
    // escaped again.
    for (const QChar c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

void FreedesktopNotifier::post(const Notification& notification) {
    if (!bus_.isConnected()) {
        return;
    }
    waiting_.push_back(notification);
    // Tests whether the answer is known, not what it is: a service without markup leaves false
    // here, and the notification still goes out.
    if (markup_) {
        sendWaiting();
        return;
    }
    // The question is already on its way, and its answer sends the whole queue, this notification
    // included.
    if (asking_) {
        return;
    }
    // Asking also starts a notification service that the bus activates on demand;
    // with none at all the bus answers at once with an error.
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(QDBusMessage::createMethodCall(service, path, interface, "GetCapabilities")),
        this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            const QDBusPendingReply<QStringList> reply = *done;
            done->deleteLater();
            // Cleared on failure too. markup_ is then still empty, so the next post asks again.
            asking_ = false;
            if (!reply.isValid()) {
                qCWarning(notifyLog) << "no notification service answers:" << reply.error().name()
                                     << "; dropped" << waiting_.size() << "notifications";
                // No notification service: nothing to show, and the program says so
                // where the user looks, and how many went once one answers again.
                dropped_ += waiting_.size();
                waiting_.clear();
                // Only the first failure is announced; later ones just add to the count. Losing 2
                // notifications and then 1 gives one call with false, then one with true and 3.
                if (!std::exchange(unavailable_, true) && availability_) {
                    availability_(false, 0);
                }
                return;
            }
            qCDebug(notifyLog) << "the notification service can do:" << reply.value();
            markup_ = reply.value().contains("body-markup");
            buttons_ = reply.value().contains("actions");
            sendWaiting();
        });
}

void FreedesktopNotifier::sendWaiting() {
    for (const auto& notification : waiting_) {
        send(notification);
    }
    waiting_.clear();
}

void FreedesktopNotifier::send(const Notification& notification) {
    QString body = QString::fromStdString(notification.body);
    // A service that does not read markup would show the entities as they are written.
    if (markup_.value_or(false)) {
        body = escapeMarkup(body);
    }
    QVariantMap hints;
    // The hint is a byte on the bus, hence the cast: a plain int would go out as a 32-bit integer.
    hints["urgency"] = QVariant::fromValue(static_cast<uchar>(1));
    hints["desktop-entry"] = QString::fromUtf8(build::applicationId);
    if (notification.sound) {
        hints["sound-name"] = QStringLiteral("message-new-instant");
    } else {
        hints["suppress-sound"] = true;
    }
    // Keys and labels alternate. "default" stands for a click on the notification itself, so it
    // has no label and is not among the keys kept for checking buttons.
    QStringList actions{QStringLiteral("default"), QString()};
    std::vector<std::string> keys;
    if (buttons_) {
        for (const auto& action : notification.actions) {
            actions << QString::fromStdString(action.key) << QString::fromStdString(action.label);
            keys.push_back(action.key);
        }
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    call << QStringLiteral("Morrowlamp") << uint(0) << QString::fromUtf8(build::applicationId)
         << QString::fromStdString(notification.title) << body << actions << hints << int(-1);
    // The id is known only from the reply, so the payload and the button keys travel with the
    // callback until then.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this,
             shown = Shown{notification.payload, std::move(keys)}](QDBusPendingCallWatcher* done) {
                const QDBusPendingReply<uint> reply = *done;
                if (!reply.isValid()) {
                    qCWarning(notifyLog) << "the notification service refused a notification:"
                                         << reply.error().name() << reply.error().message();
                }
                if (reply.isValid()) {
                    payloads_[reply.value()] = shown;
                    // A service that never says a notification has closed must not make
                    // this grow without end: the oldest go first.
                    while (payloads_.size() > keptPayloads) {
                        payloads_.erase(payloads_.begin());
                    }
                }
                done->deleteLater();
            });
}

// Kept until the action signal for the same id picks it up; an id that is not remembered leaves
// nothing behind.
void FreedesktopNotifier::activationToken(uint id, const QString& token) {
    if (payloads_.contains(id)) {
        tokens_[id] = token.toStdString();
    }
}

void FreedesktopNotifier::actionInvoked(uint id, const QString& action) {
    const auto found = payloads_.find(id);
    if (found == payloads_.end()) {
        return;
    }
    const std::string key = action.toStdString();
    const auto& offered = found->second.actions;
    if (key != "default" && std::find(offered.begin(), offered.end(), key) == offered.end()) {
        return; // a button this notification never had
    }
    // Copied first, because erasing ends the entry's life. With the entry gone, a second action
    // signal for this id is ignored.
    const auto payload = found->second.payload;
    payloads_.erase(found);
    std::string token;
    if (const auto given = tokens_.find(id); given != tokens_.end()) {
        token = std::move(given->second);
        tokens_.erase(given);
    }
    if (click_) {
        click_(payload, key, token);
    }
}

void FreedesktopNotifier::closed(uint id, uint /*reason*/) {
    payloads_.erase(id);
    tokens_.erase(id);
}

void FreedesktopNotifier::serviceChanged(const QString& /*name*/, const QString& /*oldOwner*/,
                                         const QString& newOwner) {
    qCDebug(notifyLog) << "the notification service changed: its capabilities are asked again";
    // The ids came from the old owner, and a new one may give the same numbers to other
    // notifications.
    markup_.reset();
    payloads_.clear();
    tokens_.clear();
    // The owner is tested first, so that a service going away does not clear unavailable_ and lose
    // the announcement due when one returns.
    if (!newOwner.isEmpty() && std::exchange(unavailable_, false) && availability_) {
        availability_(true, std::exchange(dropped_, 0));
    }
}

} // namespace morrowlamp
