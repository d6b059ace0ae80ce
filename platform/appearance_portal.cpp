/*
 * Reads the desktop's colour scheme over D-Bus and follows its changes. The first read and the
 * later signals both go through fromValue() to take(), which stores the value and reports it only
 * when it differs. Without a bus connection nothing is asked and the default stays.
 */
#include "platform/appearance_portal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace morrowlamp {

namespace {

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

} // namespace

AppearancePortal::AppearancePortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) {
        return;
    }
    // Subscribing before the read leaves no gap between the two in which a change could be missed.
    bus_.connect(portal, path, settings, "SettingChanged", this,
                 SLOT(settingChanged(QDBusMessage)));
    auto read = QDBusMessage::createMethodCall(portal, path, settings, "Read");
    read << appearance << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                const QDBusPendingReply<QDBusVariant> reply = *done;
                if (reply.isValid()) {
                    take(fromValue(reply.value().variant()));
                }
                // The watcher is still emitting its signal here, so it must not be deleted
                // directly.
                done->deleteLater();
            });
}

AppearancePortal::ColorScheme AppearancePortal::fromValue(const QVariant& value) {
    QVariant inner = value;
    // Unwraps as many layers as there are: a variant holding a variant holding 1 ends as 1, which
    // is dark.
    while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>()) {
        inner = inner.value<QDBusVariant>().variant();
    }
    bool isNumber = false;
    const uint number = inner.toUInt(&isNumber);
    // The range is checked before the cast, since the enum names only 0 to 2; a 3 or a text that
    // is no number becomes noPreference.
    if (!isNumber || number > 2) {
        return ColorScheme::noPreference;
    }
    return static_cast<ColorScheme>(number);
}

void AppearancePortal::settingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // The signal also reports other settings, so both the namespace and the key must match.
    if (arguments.size() == 3 && arguments[0].toString() == appearance &&
        arguments[1].toString() == colorSchemeKey) {
        take(fromValue(arguments[2]));
    }
}

void AppearancePortal::take(ColorScheme scheme) {
    if (scheme != scheme_) {
        scheme_ = scheme;
        Q_EMIT changed(scheme);
    }
}

} // namespace morrowlamp
