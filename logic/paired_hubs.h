#pragma once

#include "services/settings_store.h"

#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {

// The addresses of the hubs the user paired with, in the order they were paired, as the
// settings keep them: the list "hubs", and "hub" holding its first for a version of the
// program that knows one hub. Each change writes both at once.
class PairedHubs {
public:
    explicit PairedHubs(SettingsStore& settings) : settings_(settings) {}

    // Every stored address that reads as one, in order, each once.
    std::vector<std::string> addresses() const;
    std::optional<std::string> first() const;

    // Each true when the settings hold the change, false when they could not be written
    // (nothing changed then).
    bool add(const std::string& base);
    // `base` in the place of `old` (appended when `old` is not there).
    bool replace(const std::string& old, const std::string& base);
    bool remove(const std::string& base);

    // The list as both keys tell it. A version that knows one hub changes only "hub":
    // when it paired with another hub, that one takes the first place; when it forgot
    // its hub, the first place goes. Without a list, "hub" is the one hub.
    static std::vector<std::string> reconciled(const std::optional<std::string>& hub,
                                               const std::optional<std::vector<std::string>>& hubs);

private:
    std::vector<std::string> stored() const;
    bool write(const std::vector<std::string>& list);

    SettingsStore& settings_;
};

} // namespace morrowlamp
