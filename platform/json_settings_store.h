#pragma once

#include "services/settings_store.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morrowlamp {

// Settings kept as a JSON object in one file, so that a boolean stays a boolean, a
// string a string and a list a list. Each write replaces the file atomically (a
// temporary file, flushed, then renamed) and leaves it readable by the user alone. A
// file that cannot be read as JSON is set aside under a ".broken" name, never thrown
// away, and what can still be read of it (members complete up to where it breaks off)
// becomes the new file. A file that is there but cannot be opened is never written
// over: every write fails until it can be read.
//
// Only the keys it is given are read or written: anything else in the file is left
// alone and never handed out.
class JsonSettingsStore : public SettingsStore {
public:
    JsonSettingsStore(QString path, std::vector<std::string> known);

    // $XDG_CONFIG_HOME (or ~/.config) / the application identifier / settings.json
    static QString defaultPath();

    std::optional<std::string> string(std::string_view key) const override;
    std::optional<bool> boolean(std::string_view key) const override;
    bool setString(std::string_view key, const std::string& value) override;
    bool setBoolean(std::string_view key, bool value) override;
    bool remove(std::string_view key) override;
    std::optional<std::vector<std::string>> strings(std::string_view key) const override;
    bool set(const Values& values) override;

    std::optional<Unread> unread() const override { return unread_; }
    std::string location() const override { return path_.toStdString(); }

    const QString& path() const noexcept { return path_; }
    // Where an unreadable file was set aside at start, or empty.
    QString setAside() const {
        return unread_ && unread_->kind == Unread::Kind::setAside
                   ? QString::fromStdString(unread_->path)
                   : QString();
    }

    // The known settings of a damaged file: its members from the start, each taken
    // only when it is whole, up to the first thing that does not read.
    static QJsonObject salvage(const QByteArray& bytes, const std::vector<std::string>& known);

private:
    void load();
    bool write(const QJsonObject& values);

    QString path_;
    std::vector<std::string> known_;
    std::optional<Unread> unread_;
    QJsonObject values_;
};

} // namespace morrowlamp
