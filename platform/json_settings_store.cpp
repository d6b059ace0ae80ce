#include "platform/json_settings_store.h"

#include "core/build_config.h"
#include "platform/logging.h"
#include "platform/private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace morrowlamp {

namespace {

QString keyOf(std::string_view key) {
    // A string_view need not end in a null byte, so its length is passed along.
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

// The advisory lock every copy of the program takes around reading and writing the
// file, so that a save never lands between another copy's read and write. Where the
// lock file cannot be made, the write goes on unlocked: it will likely fail for the same
// reason, and say so.
class JsonSettingsStore::Lock {
public:
    Lock(const QString& path, bool makeFolder) {
        const QString folder = QFileInfo(path).absolutePath();
        if (makeFolder && !QFileInfo(folder).isDir()) {
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        }
        fd_ = ::open(QFile::encodeName(path + ".lock").constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~Lock() {
        if (fd_ >= 0) {
            ::close(fd_); // and with it the lock
        }
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    int fd_ = -1;
};

// The settings' folder, watched for what another copy saves: it renames its new file
// into the folder, which the folder's watch sees.
class JsonSettingsStore::Watch {
public:
    explicit Watch(JsonSettingsStore& store) : store_(store) {
        QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_,
                         [this] { store_.reload(); });
        follow();
    }
    // The folder may only come with the first write.
    void follow() {
        const QString folder = QFileInfo(store_.path_).absolutePath();
        if (watcher_.directories().isEmpty() && QFileInfo(folder).isDir()) {
            watcher_.addPath(folder);
        }
    }
    QObject* context() { return &watcher_; }

private:
    JsonSettingsStore& store_;
    QFileSystemWatcher watcher_;
};

JsonSettingsStore::JsonSettingsStore(QString path, std::vector<std::string> known,
                                     std::vector<std::string> sets)
    : path_(std::move(path)), known_(std::move(known)), sets_(std::move(sets)) {
    load();
}

JsonSettingsStore::~JsonSettingsStore() = default;

void JsonSettingsStore::onChange(std::function<void()> changed) {
    changed_ = std::move(changed);
    if (!watch_) {
        watch_ = std::make_unique<Watch>(*this);
    }
}

void JsonSettingsStore::told() {
    if (!changed_ || !watch_) {
        return;
    }
    // Later, never from inside a write: the caller is still in the middle of a change.
    QTimer::singleShot(0, watch_->context(), [this] {
        if (changed_) {
            changed_();
        }
    });
}

std::optional<QJsonObject> JsonSettingsStore::onDisk() const {
    QFile file(path_);
    if (!file.exists()) {
        return QJsonObject();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

void JsonSettingsStore::reload() {
    if (watch_) {
        watch_->follow();
    }
    if (unread_ && unread_->kind == Unread::Kind::unreadable) {
        return; // never written, so nothing of another copy's to take either
    }
    std::optional<QJsonObject> now;
    {
        const Lock lock(path_, false);
        now = onDisk();
    }
    if (!now || *now == values_) {
        return;
    }
    qCDebug(settingsLog).noquote() << path_ << "was changed by another copy of the program";
    values_ = *now;
    told();
}

namespace {

bool isIn(const std::vector<std::string>& known, std::string_view key) {
    return std::find(known.begin(), known.end(), key) != known.end();
}

} // namespace

QString JsonSettingsStore::defaultPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path would depend on the folder the program was started in, so it counts as
    // unset.
    if (config.isEmpty() || QDir::isRelativePath(config)) {
        config = QDir::homePath() + "/.config";
    }
    return config + "/" + QString::fromUtf8(build::applicationId) + "/settings.json";
}

void JsonSettingsStore::load() {
    const Lock lock(path_, false);
    // A copy killed between writing and renaming left its file: under the lock, no
    // other copy of ours is writing one now.
    if (const int removed = PrivateFile::removeLeftovers(path_, std::chrono::seconds(60))) {
        qCDebug(settingsLog).noquote()
            << "removed" << removed << "files a crash left beside" << path_;
    }
    const QFileInfo info(path_);
    if (!info.exists() && !info.isSymLink()) {
        return; // nothing stored yet
    }
    QFile file(path_);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        qCDebug(settingsLog).noquote()
            << path_ << "cannot be read:" << (info.isFile() ? file.errorString() : "not a file")
            << "; nothing is saved until it can";
        unread_ = Unread{Unread::Kind::unreadable, path_.toStdString()};
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        values_ = document.object();
        return;
    }
    qCDebug(settingsLog).noquote()
        << path_ << "is damaged:"
        << (error.error != QJsonParseError::NoError ? error.errorString()
                                                    : QString("not a JSON object"))
        << "at byte" << error.offset;
    // Kept for the user to look at; what can still be read of it goes on.
    QString aside = path_ + ".broken";
    for (int n = 2; QFile::exists(aside); ++n) {
        aside = path_ + ".broken." + QString::number(n);
    }
    if (!QFile::rename(path_, aside)) {
        qCDebug(settingsLog).noquote() << "could not set it aside as" << aside;
        // Not moved, so not to be written over either.
        unread_ = Unread{Unread::Kind::unreadable, path_.toStdString()};
        return;
    }
    unread_ = Unread{Unread::Kind::setAside, aside.toStdString()};
    const QJsonObject salvaged = salvage(bytes);
    if (!salvaged.isEmpty()) {
        if (const auto failed = PrivateFile::write(
                path_, QJsonDocument(salvaged).toJson(QJsonDocument::Indented))) {
            qCWarning(settingsLog).noquote()
                << path_ << "could not be written:" << failed.message().c_str();
        }
    }
    values_ = salvaged;
}

namespace {

// A reader of JSON's lexical pieces that stops, rather than guesses, at anything
// unexpected.
class Scanner {
public:
    explicit Scanner(const QByteArray& bytes) : bytes_(bytes) {}

    // On a mismatch only white space is consumed, so the caller can try something else at the same
    // place.
    bool take(char c) {
        skipSpace();
        if (at_ < bytes_.size() && bytes_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // A whole string, decoded; none when it breaks off or is not one.
    std::optional<QString> string() {
        skipSpace();
        if (at_ >= bytes_.size() || bytes_[at_] != '"') {
            return std::nullopt;
        }
        qsizetype end = at_ + 1;
        while (end < bytes_.size() && bytes_[end] != '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. A backslash as the last byte carries the index past the end, which the >=
            // below catches.
            end += bytes_[end] == '\\' ? 2 : 1;
        }
        if (end >= bytes_.size()) {
            return std::nullopt;
        }
        // Qt decodes the escapes of the string as an array's one element.
        const QJsonDocument one =
            QJsonDocument::fromJson("[" + bytes_.mid(at_, end - at_ + 1) + "]");
        if (!one.isArray() || !one.array().at(0).isString()) {
            return std::nullopt;
        }
        // Moves only on success, so after a failure another kind of value can be tried from the
        // same place. For "ab" with its opening quote at 4, end is 7, four bytes are decoded, and
        // reading goes on at 8.
        at_ = end + 1;
        return one.array().at(0).toString();
    }

    // A whole value of any kind, decoded; none when it breaks off or is not one. A
    // number is whole only once something follows it: at the end of the file, it may be
    // cut short.
    std::optional<QJsonValue> value() {
        skipSpace();
        const qsizetype start = at_;
        if (!skipValue()) {
            at_ = start;
            return std::nullopt;
        }
        const QJsonDocument one =
            QJsonDocument::fromJson("[" + bytes_.mid(start, at_ - start) + "]");
        if (!one.isArray() || one.array().size() != 1) {
            at_ = start;
            return std::nullopt;
        }
        QJsonValue out = one.array().at(0);
        if (out.isDouble() && atEnd()) {
            at_ = start;
            return std::nullopt;
        }
        return out;
    }

    bool atEnd() {
        skipSpace();
        return at_ >= bytes_.size();
    }

private:
    // Steps over one value without decoding it; false when the bytes end first.
    bool skipValue() {
        if (at_ >= bytes_.size()) {
            return false;
        }
        const char first = bytes_[at_];
        if (first == '"') {
            return skipString();
        }
        if (first == '{' || first == '[') {
            int depth = 0;
            while (at_ < bytes_.size()) {
                const char c = bytes_[at_];
                if (c == '"') {
                    if (!skipString()) {
                        return false;
                    }
                    continue;
                }
                ++at_;
                if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    return true;
                }
            }
            return false;
        }
        const qsizetype start = at_;
        while (at_ < bytes_.size() && !QByteArrayView(",}] \t\r\n").contains(bytes_[at_])) {
            ++at_;
        }
        return at_ > start;
    }

    bool skipString() {
        qsizetype end = at_ + 1;
        while (end < bytes_.size() && bytes_[end] != '"') {
            end += bytes_[end] == '\\' ? 2 : 1;
        }
        if (end >= bytes_.size()) {
            return false;
        }
        at_ = end + 1;
        return true;
    }

    void skipSpace() {
        while (at_ < bytes_.size() && (bytes_[at_] == ' ' || bytes_[at_] == '\n' ||
                                       bytes_[at_] == '\r' || bytes_[at_] == '\t')) {
            ++at_;
        }
    }

    // A reference, so the bytes must outlive the scanner.
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

} // namespace

QJsonObject JsonSettingsStore::salvage(const QByteArray& bytes) {
    QJsonObject out;
    Scanner in(bytes);
    if (!in.take('{')) {
        return out;
    }
    for (;;) {
        const auto key = in.string();
        if (!key || !in.take(':')) {
            break;
        }
        const auto value = in.value();
        if (!value) {
            break;
        }
        // A value is whole once something of JSON's follows it, or the file ends
        // right after its last character.
        const bool more = in.take(',');
        if (!more && !in.take('}') && !in.atEnd()) {
            break;
        }
        // Unknown keys too: a later version's, kept for it as they were.
        if (!out.contains(*key)) {
            out.insert(*key, *value);
        }
        if (!more) {
            break;
        }
    }
    return out;
}

QJsonArray JsonSettingsStore::merged(const QJsonArray& base, const QJsonArray& mine,
                                     const QJsonArray& theirs) {
    QJsonArray out;
    for (const auto& entry : theirs) {
        // Kept unless this copy removed it.
        if (!base.contains(entry) || mine.contains(entry)) {
            out.append(entry);
        }
    }
    for (const auto& entry : mine) {
        if (!base.contains(entry) && !out.contains(entry)) {
            out.append(entry);
        }
    }
    return out;
}

namespace {

SettingsStore::SaveTrouble::Kind kindOf(const std::error_code& failed) {
    using Kind = SettingsStore::SaveTrouble::Kind;
    switch (failed.value()) {
    case ENOSPC:
    case EDQUOT:
        return Kind::full;
    case EROFS:
        return Kind::readOnly;
    case EACCES:
    case EPERM:
        return Kind::denied;
    default:
        return Kind::other;
    }
}

} // namespace

bool JsonSettingsStore::write(const QJsonObject& changes, const QStringList& removed) {
    if (unread_ && unread_->kind == Unread::Kind::unreadable) {
        qCDebug(settingsLog).noquote() << "not written, since it could not be read:" << path_;
        return false;
    }
    const Lock lock(path_, true);
    // What the file holds now, with another copy's saves since this one last read it;
    // a file damaged meanwhile is no one's: what this copy read stands in for it.
    const QJsonObject theirs = onDisk().value_or(values_);
    QJsonObject next = theirs;
    QJsonObject mine = values_;
    for (auto change = changes.begin(); change != changes.end(); ++change) {
        const QString& key = change.key();
        mine.insert(key, change.value());
        if (isIn(sets_, key.toStdString()) && change.value().isArray() &&
            theirs.value(key).isArray()) {
            // Against what the caller last saw of the list: the file may have brought
            // another copy's entries since, which the caller has not heard of yet.
            const auto seen = seen_.find(key);
            next.insert(key, merged(seen != seen_.end() ? seen->second : QJsonArray(),
                                    change.value().toArray(), theirs.value(key).toArray()));
        } else {
            next.insert(key, change.value());
        }
    }
    for (const auto& key : removed) {
        mine.remove(key);
        // A list this copy emptied keeps what another copy added to it meanwhile.
        const auto seen = seen_.find(key);
        const QJsonArray left =
            isIn(sets_, key.toStdString()) && seen != seen_.end() && theirs.value(key).isArray()
                ? merged(seen->second, {}, theirs.value(key).toArray())
                : QJsonArray();
        if (left.isEmpty()) {
            next.remove(key);
        } else {
            next.insert(key, left);
        }
    }
    if (const auto failed =
            PrivateFile::write(path_, QJsonDocument(next).toJson(QJsonDocument::Indented))) {
        qCWarning(settingsLog).noquote()
            << path_ << "could not be written:" << failed.message().c_str();
        saveTrouble_ = SaveTrouble{kindOf(failed), path_.toStdString()};
        return false;
    }
    saveTrouble_.reset();
    for (auto change = changes.begin(); change != changes.end(); ++change) {
        if (change.value().isArray()) {
            seen_[change.key()] = change.value().toArray();
        }
    }
    for (const auto& key : removed) {
        seen_[key] = QJsonArray();
    }
    values_ = next;
    if (watch_) {
        watch_->follow();
    }
    if (next != mine) {
        told(); // the file brought what another copy saved
    }
    return true;
}

// An absent key, an unknown one and a value of another type all give nullopt, so a caller's
// default covers a hand-edited file too.
std::optional<std::string> JsonSettingsStore::string(std::string_view key) const {
    const QJsonValue value = values_.value(keyOf(key));
    if (!isIn(known_, key) || !value.isString()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

std::optional<bool> JsonSettingsStore::boolean(std::string_view key) const {
    const QJsonValue value = values_.value(keyOf(key));
    if (!isIn(known_, key) || !value.isBool()) {
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<std::vector<std::string>> JsonSettingsStore::strings(std::string_view key) const {
    const QJsonValue value = values_.value(keyOf(key));
    if (!isIn(known_, key) || !value.isArray()) {
        return std::nullopt;
    }
    seen_[keyOf(key)] = value.toArray();
    std::vector<std::string> out;
    for (const auto& item : value.toArray()) {
        if (!item.isString()) {
            return std::nullopt;
        }
        out.push_back(item.toString().toStdString());
    }
    return out;
}

bool JsonSettingsStore::set(const Values& values) {
    QJsonObject changes;
    QStringList removed;
    for (const auto& [key, value] : values) {
        if (!isIn(known_, key)) {
            return false;
        }
        if (!value) {
            changes.remove(keyOf(key));
            removed.append(keyOf(key));
        } else if (const auto* text = std::get_if<std::string>(&*value)) {
            removed.removeAll(keyOf(key));
            changes.insert(keyOf(key), QString::fromStdString(*text));
        } else if (const auto* flag = std::get_if<bool>(&*value)) {
            removed.removeAll(keyOf(key));
            changes.insert(keyOf(key), *flag);
        } else {
            QJsonArray list;
            for (const auto& item : std::get<std::vector<std::string>>(*value)) {
                list.append(QString::fromStdString(item));
            }
            removed.removeAll(keyOf(key));
            changes.insert(keyOf(key), list);
        }
    }
    return write(changes, removed);
}

bool JsonSettingsStore::setString(std::string_view key, const std::string& value) {
    if (!isIn(known_, key)) {
        return false;
    }
    return write({{keyOf(key), QString::fromStdString(value)}}, {});
}

bool JsonSettingsStore::setBoolean(std::string_view key, bool value) {
    if (!isIn(known_, key)) {
        return false;
    }
    return write({{keyOf(key), value}}, {});
}

bool JsonSettingsStore::remove(std::string_view key) {
    if (!isIn(known_, key)) {
        return false;
    }
    if (!values_.contains(keyOf(key))) {
        return true;
    }
    return write({}, {keyOf(key)});
}

} // namespace morrowlamp
