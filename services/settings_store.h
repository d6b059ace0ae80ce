#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace morrowlamp {

// The user's settings: strings, booleans and lists of strings under the keys the store
// was given. A value of another type reads as absent. Every write lands at once and survives
// restarts; a write reports whether it did, and one that did not leaves what was stored.
// A write changes only the keys it names: another copy of the program sharing the store
// keeps what it wrote under the others.
class SettingsStore {
public:
    // Settings that could not be read at start: set aside (a damaged file, kept under
    // another name, with what could still be read of it taken over), or unreadable (a
    // file that is there but cannot be opened: nothing is written over it).
    struct Unread {
        enum class Kind { setAside, unreadable };
        Kind kind;
        std::string path; // where the damaged file now is, or the unreadable one
    };

    // Why the last write did not land: the disk or the quota full, a folder that is
    // read-only or not ours to write, or anything else. Kept until a write lands.
    struct SaveTrouble {
        enum class Kind { full, readOnly, denied, other };
        Kind kind;
        std::string path; // the file that could not be written

        bool operator==(const SaveTrouble&) const = default;
    };

    virtual ~SettingsStore() = default;

    virtual std::optional<Unread> unread() const { return std::nullopt; }
    virtual std::optional<SaveTrouble> saveTrouble() const { return std::nullopt; }
    // `changed` runs, later and on the event loop's thread, whenever the values changed
    // other than through this store's own writes (another copy of the program saved).
    virtual void onChange(std::function<void()> changed) = 0;
    // Where the settings are kept, as the user would look for them.
    virtual std::string location() const { return {}; }

    virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual std::optional<bool> boolean(std::string_view key) const = 0;
    virtual bool setString(std::string_view key, const std::string& value) = 0;
    virtual bool setBoolean(std::string_view key, bool value) = 0;
    virtual bool remove(std::string_view key) = 0;

    using Value = std::variant<std::string, bool, std::vector<std::string>>;
    // Each key set to its value, or removed for none.
    using Values = std::vector<std::pair<std::string, std::optional<Value>>>;
    virtual std::optional<std::vector<std::string>> strings(std::string_view key) const = 0;
    // Several keys at once: every one lands, or none does.
    virtual bool set(const Values& values) = 0;
};

} // namespace morrowlamp
