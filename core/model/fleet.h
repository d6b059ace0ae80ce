#pragma once

#include "core/model/action_state.h"
#include "core/model/decode_error.h"
#include "core/model/expected.h"
#include "core/model/health.h"
#include "core/model/line.h"
#include "core/model/verdict.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morrowlamp {

// One snapshot of everything the hub reports: its own name and version, one record
// per watched server, and the actions it took on its own. Snapshots only ever come
// from decoding the hub's answer and are held as immutable values.
struct Fleet {
    struct Hub {
        std::string name;
        std::string version;
    };

    // One failing check on a server; pack, check and instance identify it there.
    struct Problem {
        std::string pack;
        std::string check;
        std::optional<std::string> instance;
        VerdictWord verdict;
        std::string text;
        std::int64_t since = 0;

        // pack|check|instance, an absent instance counting as empty; nothing escaped.
        std::string key() const;

        // Field by field; an absent instance differs from every present one.
        friend bool operator==(const Problem& a, const Problem& b);
    };

    // The hub's reason why it cannot reach a server.
    struct Reach {
        std::string why; // "hub", "slow", or any other word: no path from the hub
        std::string by;  // a second word the hub sends with it: kept and compared, never read

        friend bool operator==(const Reach& a, const Reach& b);
    };

    // One watched server.
    struct Agent {
        std::string name;
        bool reachable = false;
        std::optional<bool> locked;
        VerdictWord worst;
        std::optional<std::string> error;
        std::vector<Problem> problems;
        std::optional<Reach> reach;

        // Unreachable with no reason given by the hub.
        bool down() const noexcept { return !reachable && !reach.has_value(); }
        // The health this server lends the fleet.
        Health health() const noexcept;
    };

    // One action the hub took on its own.
    struct AutoAct {
        std::int64_t id = 0;
        std::string server;
        std::string text;
        std::optional<std::string> action;
        ActionStateWord state;
        std::optional<std::string> error;

        friend bool operator==(const AutoAct& a, const AutoAct& b);
    };

    Hub hub;
    std::vector<Agent> agents;
    std::optional<std::vector<AutoAct>> autoActions; // "auto" in the hub's JSON

    // The servers that count: those not locked, in the hub's order.
    std::vector<const Agent*> shown() const;
    // The worst health among the shown servers; ok when none is shown.
    Health health() const;
    // One line per unreachable shown server, in the hub's order, then one per "bad" or
    // "warn" problem of the reachable ones, bad before warn, then by server and text.
    std::vector<Line> lines() const;

    // All or nothing: any missing or mistyped member anywhere rejects the snapshot.
    static Expected<Fleet, DecodeError> decode(std::string_view bytes);
    // The same, reading in place when the string has spare capacity for the parser.
    static Expected<Fleet, DecodeError> decode(const std::string& bytes);
    static Expected<Fleet, DecodeError> decode(const char* text) {
        return decode(std::string_view(text));
    }
};

} // namespace morrowlamp

template <> struct std::hash<morrowlamp::Fleet::Problem> {
    std::size_t operator()(const morrowlamp::Fleet::Problem& problem) const;
};
