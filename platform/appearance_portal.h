#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace morrowlamp {

// The desktop's light or dark preference, from the settings portal
// (org.freedesktop.appearance color-scheme), read once and followed through
// SettingChanged. Without a portal it stays noPreference.
class AppearancePortal : public QObject {
    Q_OBJECT

public:
    // The portal's own values.
    enum class ColorScheme { noPreference = 0, dark = 1, light = 2 };

    explicit AppearancePortal(QDBusConnection bus, QObject* parent = nullptr);

    ColorScheme colorScheme() const { return scheme_; }
    // The value the portal sent (a uint32, sometimes wrapped in one more variant).
    static ColorScheme fromValue(const QVariant& value);

Q_SIGNALS:
    void changed(morrowlamp::AppearancePortal::ColorScheme scheme);

private Q_SLOTS:
    // (namespace, key, value); taken whole, since the value is a variant.
    void settingChanged(const QDBusMessage& message);

private:
    void take(ColorScheme scheme);

    QDBusConnection bus_;
    ColorScheme scheme_ = ColorScheme::noPreference;
};

} // namespace morrowlamp
