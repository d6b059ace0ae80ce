#pragma once

#include "logic/notification_kind.h"
#include "services/settings_store.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morrowlamp {

// Which kinds of notification the user wants, hub by hub. The first hub's choices are
// the kinds' own keys, which a version that knows one hub reads; every other hub keeps
// its own under SettingKeys::hubNotify once a choice is made for any hub, and until then
// reads the first's, as it started. So a choice for one hub never changes another's.
// And how long each hub's changes must last before they are told ("Notify when a change
// lasts"), under SettingKeys::hubHold: at once unless chosen.
class NotifyChoices {
public:
    // The holds the menu offers, the first the default.
    static constexpr std::array<std::chrono::seconds, 3> holds{
        std::chrono::seconds(0), std::chrono::minutes(1), std::chrono::minutes(5)};

    // What one hub's user chose, read at once.
    struct Choices {
        // One per row of NotificationKind::all(), in its order; none wanted when empty.
        std::vector<char> wanted;
        std::chrono::seconds hold = holds.front();

        bool wants(const NotificationKind& kind) const;
    };

    explicit NotifyChoices(SettingsStore& settings) : settings_(settings) {}

    // `first`: whether `hub` is the hub paired first. One read of the settings.
    Choices of(std::string_view hub, bool first) const;
    bool wants(std::string_view hub, bool first, const NotificationKind& kind) const {
        return of(hub, first).wants(kind);
    }
    // Chooses for `hub` alone, one of `paired` (every paired hub, the first first): the
    // others keep what they had. False when it could not be saved; then nothing changed.
    bool choose(const std::string& hub, const NotificationKind& kind, bool wanted,
                const std::vector<std::string>& paired);
    // `hub`'s choices go with it. Of `left` (the hubs paired after it went, the first
    // first), the first takes its own choices to the kinds' keys; the others keep theirs.
    bool forget(const std::string& hub, const std::vector<std::string>& left);

    // How long the hub's changes wait before they are told; one of `holds`.
    std::chrono::seconds hold(std::string_view hub) const;
    // False when it could not be saved.
    bool setHold(const std::string& hub, std::chrono::seconds hold);

private:
    struct Entry {
        std::string hub;
        std::string key;
        bool wanted;
    };
    std::vector<Entry> entries() const;
    static std::optional<SettingsStore::Value> written(const std::vector<Entry>& entries);
    // Says in the log when a write did not land (the menu says why).
    static bool saved(bool landed);
    // The kind's key as stored, or its default.
    bool global(const NotificationKind& kind) const;
    // Every hub of `paired` but the first without choices of its own gets the first's,
    // as they stand.
    void settle(std::vector<Entry>& entries, const std::vector<std::string>& paired) const;

    SettingsStore& settings_;
};

} // namespace morrowlamp
