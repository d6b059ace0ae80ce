#include "platform/json_settings_store.h"

#include "core/build_config.h"
#include "platform/private_file.h"
#include "platform/setting_keys.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace morrowlamp {

namespace {

QString keyOf(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

JsonSettingsStore::JsonSettingsStore(QString path) : path_(std::move(path)) {
    load();
}

QString JsonSettingsStore::defaultPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config)) {
        config = QDir::homePath() + "/.config";
    }
    return config + "/" + QString::fromUtf8(build::applicationId) + "/settings.json";
}

void JsonSettingsStore::load() {
    QFile file(path_);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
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
    // Kept for the user to look at; the store starts empty.
    QString aside = path_ + ".broken";
    for (int n = 2; QFile::exists(aside); ++n) {
        aside = path_ + ".broken." + QString::number(n);
    }
    if (QFile::rename(path_, aside)) {
        setAside_ = aside;
    }
}

bool JsonSettingsStore::write(const QJsonObject& values) {
    if (!PrivateFile::write(path_, QJsonDocument(values).toJson(QJsonDocument::Indented))) {
        return false;
    }
    values_ = values;
    return true;
}

std::optional<std::string> JsonSettingsStore::string(std::string_view key) const {
    const QJsonValue value = values_.value(keyOf(key));
    if (!SettingKeys::isKnown(key) || !value.isString()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

std::optional<bool> JsonSettingsStore::boolean(std::string_view key) const {
    const QJsonValue value = values_.value(keyOf(key));
    if (!SettingKeys::isKnown(key) || !value.isBool()) {
        return std::nullopt;
    }
    return value.toBool();
}

bool JsonSettingsStore::setString(std::string_view key, const std::string& value) {
    if (!SettingKeys::isKnown(key)) {
        return false;
    }
    QJsonObject next = values_;
    next.insert(keyOf(key), QString::fromStdString(value));
    return write(next);
}

bool JsonSettingsStore::setBoolean(std::string_view key, bool value) {
    if (!SettingKeys::isKnown(key)) {
        return false;
    }
    QJsonObject next = values_;
    next.insert(keyOf(key), value);
    return write(next);
}

bool JsonSettingsStore::remove(std::string_view key) {
    if (!SettingKeys::isKnown(key)) {
        return false;
    }
    if (!values_.contains(keyOf(key))) {
        return true;
    }
    QJsonObject next = values_;
    next.remove(keyOf(key));
    return write(next);
}

} // namespace morrowlamp
