#pragma once

#include "core/model/fleet.h"
#include "core/text/l10n.h"
#include "logic/keyring_trouble.h"
#include "logic/notify_choices.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morrowlamp {

// A server the user muted, as the menu shows it.
struct MutedServer {
    std::string server;
    std::optional<std::string> until; // its end as shown; none: until it is fine again

    bool operator==(const MutedServer&) const = default;
};

// One hub as the menu, the eye and the tooltip show it.
struct HubSection {
    std::string hub;  // its address; empty before the first pairing
    std::string name; // as the user knows it: the snapshot's name, else the host
    bool paired = false;
    bool needsPair = false;
    // The secret store keeping the hub's token from the program.
    std::optional<KeyringTrouble> keyring;
    std::shared_ptr<const Fleet> fleet;
    std::optional<std::string> trouble;
    std::optional<std::string> lastRead; // the time of the last read, as shown
    // Left out of the eye, the counts and the lines, and listed after them.
    std::vector<MutedServer> muted;
    // Its servers that keep changing: their lines say so.
    std::vector<std::string> flapping;
    // What its user wants told of it, and how long its changes must last first; only
    // in the menu's state.
    NotifyChoices::Choices choices;

    // The fleet's problem lines but those of muted servers.
    std::vector<Line> lines() const;
    // The fleet's health but that of muted servers.
    Health health() const;

    // Cannot be read: not paired, its token gone or kept from the program, or its last
    // read failed. What was read before may still be there.
    bool dark() const { return !paired || needsPair || trouble.has_value() || keyring.has_value(); }
};

// "home · 2 problems": how every view joins a name to what is said of it.
std::string followedBy(std::string first, std::string_view then);

// What a problem line says of its server: "does not answer", or the hub's words for it,
// as views show them.
std::string lineDetail(const Line& line, const L10n& text);

// A hub's heading, as the menu and the tooltip give it: "home · 2 problems".
std::string hubHeading(const HubSection& hub, const L10n& text);

} // namespace morrowlamp
