#pragma once

#include "platform/settings_store.h"

#include <QJsonObject>
#include <QString>

namespace morrowlamp {

// Settings kept as a JSON object in one file, so that a boolean stays a boolean and
// a string a string. Each write replaces the file atomically (a temporary file,
// flushed, then renamed) and leaves it readable by the user alone. A file that
// cannot be read as JSON is set aside under a ".broken" name, never thrown away.
class JsonSettingsStore : public SettingsStore {
public:
    explicit JsonSettingsStore(QString path);

    // $XDG_CONFIG_HOME (or ~/.config) / the application identifier / settings.json
    static QString defaultPath();

    std::optional<std::string> string(std::string_view key) const override;
    std::optional<bool> boolean(std::string_view key) const override;
    bool setString(std::string_view key, const std::string& value) override;
    bool setBoolean(std::string_view key, bool value) override;
    bool remove(std::string_view key) override;

    const QString& path() const noexcept { return path_; }
    // Where an unreadable file was set aside at start, or empty.
    const QString& setAside() const noexcept { return setAside_; }

private:
    void load();
    bool write(const QJsonObject& values);

    QString path_;
    QString setAside_;
    QJsonObject values_;
};

} // namespace morrowlamp
