#pragma once

#include "services/settings_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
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
//
// Two copies of the program (two sessions of one user) may share the file. Each write
// takes an advisory lock (a lock file beside it), reads the file again, changes only the
// keys it names, and writes the result: what the other copy wrote under the other keys
// stays. In the lists named as `sets` (entries that stand on their own, such as the
// paired hubs or the mutes), only the entries this copy added or removed change. Once
// `onChange` is given, the folder is watched, and a change another copy saved is read
// and told.
class JsonSettingsStore : public SettingsStore {
public:
    JsonSettingsStore(QString path, std::vector<std::string> known,
                      std::vector<std::string> sets = {});
    ~JsonSettingsStore() override;
    JsonSettingsStore(const JsonSettingsStore&) = delete;
    JsonSettingsStore& operator=(const JsonSettingsStore&) = delete;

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
    std::optional<SaveTrouble> saveTrouble() const override { return saveTrouble_; }
    void onChange(std::function<void()> changed) override;
    // Reads the file again now, as the watch does, and tells of any change.
    void reload();
    std::string location() const override { return path_.toStdString(); }

    const QString& path() const noexcept { return path_; }
    // Where an unreadable file was set aside at start, or empty.
    QString setAside() const {
        return unread_ && unread_->kind == Unread::Kind::setAside
                   ? QString::fromStdString(unread_->path)
                   : QString();
    }

    // What can be read of a damaged file: its members from the start, of any kind and
    // under any key, each taken only when it is whole, up to the first thing that does
    // not read.
    static QJsonObject salvage(const QByteArray& bytes);

    // The list `mine` made of `base` by this copy, applied to `theirs`, what the file
    // holds now: the entries this copy added, at the end, and without those it removed.
    static QJsonArray merged(const QJsonArray& base, const QJsonArray& mine,
                             const QJsonArray& theirs);

private:
    class Lock;
    class Watch;

    void load();
    // The file as it is now, when it reads as settings.
    std::optional<QJsonObject> onDisk() const;
    // Writes `changes` over what the file holds now.
    bool write(const QJsonObject& changes, const QStringList& removed);
    void told();

    QString path_;
    std::vector<std::string> known_;
    std::vector<std::string> sets_;
    std::optional<Unread> unread_;
    std::optional<SaveTrouble> saveTrouble_;
    QJsonObject values_;
    // Each list as the caller last read or wrote it: what its next write of the list
    // changes is reckoned against this.
    mutable std::map<QString, QJsonArray> seen_;
    std::function<void()> changed_;
    std::unique_ptr<Watch> watch_;
};

} // namespace morrowlamp
