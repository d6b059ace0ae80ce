/*
 * Holds the settings as one JSON object in memory and rewrites the whole file at each change.
 * Construction loads the file; a damaged one is renamed aside and its readable start is salvaged,
 * while one that cannot be read or moved blocks every later write by this object. Setters change a
 * copy and pass it to write(), which adopts it only after the file is written, so a failed save
 * leaves the old values in force. Getters and setters accept only the known keys.
 */
#include "platform/json_settings_store.h"

#include "core/build_config.h"
#include "platform/logging.h"
#include "platform/private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace morrowlamp {

namespace {

QString keyOf(std::string_view key) {
    // A string_view need not end in a null byte, so its length is passed along.
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

JsonSettingsStore::JsonSettingsStore(QString path, std::vector<std::string> known)
    : path_(std::move(path)), known_(std::move(known)) {
    // Runs after both members are set: load() needs the path, and salvage the known keys.
    load();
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
    const QFileInfo info(path_);
    // exists() follows links, so a link to a missing target says false. The second test keeps such
    // a link from passing as "nothing stored"; it is then treated as unreadable and not written
    // over.
    if (!info.exists() && !info.isSymLink()) {
        return; // nothing stored yet
    }
    QFile file(path_);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        qCDebug(settingsLog).noquote()
            << path_ << "cannot be read:" << (info.isFile() ? file.errorString() : "not a file")
            << "; nothing is saved until it can";
        // This kind makes write() refuse, which protects contents nobody has seen.
        unread_ = Unread{Unread::Kind::unreadable, path_.toStdString()};
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        // Keys that are not known are kept too, and go back into the file at the next write,
        // though no getter returns them.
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
    // Earlier copies are never replaced: the names run ".broken", ".broken.2", ".broken.3".
    for (int n = 2; QFile::exists(aside); ++n) {
        aside = path_ + ".broken." + QString::number(n);
    }
    if (!QFile::rename(path_, aside)) {
        qCDebug(settingsLog).noquote() << "could not set it aside as" << aside;
        // Not moved, so not to be written over either.
        unread_ = Unread{Unread::Kind::unreadable, path_.toStdString()};
        return;
    }
    // The damaged file is out of the way, so this kind does not stop write(), and the salvaged
    // values can be saved just below.
    unread_ = Unread{Unread::Kind::setAside, aside.toStdString()};
    values_ = salvage(bytes, known_);
    // With nothing salvaged no file is made; the next successful change creates it.
    if (!values_.isEmpty()) {
        write(values_);
    }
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

    // A whole array of strings; none when it breaks off or holds anything else.
    std::optional<QJsonArray> strings() {
        skipSpace();
        if (!take('[')) {
            return std::nullopt;
        }
        QJsonArray out;
        if (take(']')) {
            return out;
        }
        for (;;) {
            const auto text = string();
            // Also refuses a comma before the closing bracket, since a string must follow each
            // comma. A failure leaves the position inside the list, so no other kind can be tried
            // after this one.
            if (!text) {
                return std::nullopt;
            }
            out.append(*text);
            if (take(']')) {
                return out;
            }
            if (!take(',')) {
                return std::nullopt;
            }
        }
    }

    std::optional<bool> boolean() {
        skipSpace();
        for (const auto& [word, value] :
             {std::pair{QByteArrayView("true"), true}, std::pair{QByteArrayView("false"), false}}) {
            // Looks no further than the word: "truex" yields true here, and salvage() then drops
            // it because of the x.
            if (bytes_.mid(at_, word.size()) == word) {
                at_ += word.size();
                return value;
            }
        }
        return std::nullopt;
    }

    bool atEnd() {
        skipSpace();
        return at_ >= bytes_.size();
    }

private:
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

QJsonObject JsonSettingsStore::salvage(const QByteArray& bytes,
                                       const std::vector<std::string>& known) {
    QJsonObject out;
    Scanner in(bytes);
    if (!in.take('{')) {
        return out;
    }
    for (;;) {
        // An empty object ends here as well, with nothing collected.
        const auto key = in.string();
        if (!key || !in.take(':')) {
            break;
        }
        QJsonValue value;
        // The order matters: the first two readers leave the position at the value when they fail,
        // while strings() may not, so it comes last.
        if (const auto text = in.string()) {
            value = *text;
        } else if (const auto flag = in.boolean()) {
            value = *flag;
        } else if (const auto list = in.strings()) {
            value = *list;
        } else {
            break; // a value of another kind: nothing after it can be placed
        }
        // A value is whole once something of JSON's follows it, or the file ends
        // right after its last character.
        const bool more = in.take(',');
        // From {"a":"x","b":["y" the result is a alone: its comma proves it whole, but the list of
        // b breaks off. A file ending right after {"a":true still yields a.
        if (!more && !in.take('}') && !in.atEnd()) {
            break;
        }
        // Unknown keys are dropped, and of a repeated key the first value stays.
        if (isIn(known, key->toStdString()) && !out.contains(*key)) {
            out.insert(*key, value);
        }
        if (!more) {
            break;
        }
    }
    return out;
}

bool JsonSettingsStore::write(const QJsonObject& values) {
    // Only the unreadable kind blocks; a file set aside has left its place free.
    if (unread_ && unread_->kind == Unread::Kind::unreadable) {
        qCDebug(settingsLog).noquote() << "not written, since it could not be read:" << path_;
        return false;
    }
    if (!PrivateFile::write(path_, QJsonDocument(values).toJson(QJsonDocument::Indented))) {
        qCWarning(settingsLog).noquote() << path_ << "could not be written";
        return false;
    }
    // Reached only after the file is written, so memory never runs ahead of it.
    values_ = values;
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
    std::vector<std::string> out;
    for (const auto& item : value.toArray()) {
        if (!item.isString()) {
            // One item of another type rejects the whole list rather than shortening it.
            return std::nullopt;
        }
        out.push_back(item.toString().toStdString());
    }
    return out;
}

bool JsonSettingsStore::set(const Values& values) {
    // All changes gather in this copy and are written once. An unknown key anywhere among them
    // returns before the write, so either all take effect or none.
    QJsonObject next = values_;
    for (const auto& [key, value] : values) {
        if (!isIn(known_, key)) {
            return false;
        }
        // An entry without a value asks for the key's removal.
        if (!value) {
            next.remove(keyOf(key));
        } else if (const auto* text = std::get_if<std::string>(&*value)) {
            next.insert(keyOf(key), QString::fromStdString(*text));
        } else if (const auto* flag = std::get_if<bool>(&*value)) {
            next.insert(keyOf(key), *flag);
        } else {
            // The variant's remaining alternative is the list of strings; an empty one is stored
            // as an empty array, which is not the same as removing the key.
            QJsonArray list;
            for (const auto& item : std::get<std::vector<std::string>>(*value)) {
                list.append(QString::fromStdString(item));
            }
            next.insert(keyOf(key), list);
        }
    }
    return write(next);
}

bool JsonSettingsStore::setString(std::string_view key, const std::string& value) {
    if (!isIn(known_, key)) {
        return false;
    }
    QJsonObject next = values_;
    next.insert(keyOf(key), QString::fromStdString(value));
    return write(next);
}

// Stored as a JSON boolean, so string() finds nothing under this key afterwards.
bool JsonSettingsStore::setBoolean(std::string_view key, bool value) {
    if (!isIn(known_, key)) {
        return false;
    }
    QJsonObject next = values_;
    next.insert(keyOf(key), value);
    return write(next);
}

bool JsonSettingsStore::remove(std::string_view key) {
    if (!isIn(known_, key)) {
        return false;
    }
    // Removing what is not there succeeds without touching the file.
    if (!values_.contains(keyOf(key))) {
        return true;
    }
    QJsonObject next = values_;
    next.remove(keyOf(key));
    return write(next);
}

} // namespace morrowlamp
