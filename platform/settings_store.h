#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morrowlamp {

// The user's settings: strings and booleans under the keys of SettingKeys. A value
// of the other type reads as absent. Every write lands at once and survives restarts;
// a write reports whether it did.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual std::optional<bool> boolean(std::string_view key) const = 0;
    virtual bool setString(std::string_view key, const std::string& value) = 0;
    virtual bool setBoolean(std::string_view key, bool value) = 0;
    virtual bool remove(std::string_view key) = 0;
};

} // namespace morrowlamp
