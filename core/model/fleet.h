#pragma once

#include "core/model/action_state.h"
#include "core/model/boxed.h"
#include "core/model/decode_error.h"
#include "core/model/expected.h"
#include "core/model/health.h"
#include "core/model/line.h"
#include "core/model/optional_text.h"
#include "core/model/records.h"
#include "core/model/text.h"
#include "core/model/verdict.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morrowlamp {

class SnapshotArena;

// One snapshot of everything the hub reports: its own name and version, one record
// per watched server, and the actions it took on its own. Snapshots come from decoding
// the hub's answer and are held as immutable values.
//
// A decoded snapshot keeps its texts and lists in one arena of its own, each in eight
// bytes that point there (Text, OptionalText, Records, Boxed); records and lists made
// by hand own theirs. Either way they read and change as strings, optionals and
// vectors do, and a part copied or moved out of a snapshot owns what it holds.
struct Fleet {
    struct Hub {
        Text name;
        Text version;
    };

    // One failing check on a server; pack, check and instance identify it there.
    struct Problem {
        Text pack;
        Text check;
        OptionalText instance;
        VerdictWord verdict;
        Text text;
        std::int64_t since = 0;

        // Field by field; an absent instance differs from every present one.
        friend bool operator==(const Problem& a, const Problem& b);
    };

    // The hub's reason why it cannot reach a server.
    struct Reach {
        Text why; // "hub", "slow", or any other word: no path from the hub
        Text by;  // a second word the hub sends with it: kept and compared, never read

        friend bool operator==(const Reach& a, const Reach& b);
    };

    // One watched server.
    struct Agent {
        Text name;
        VerdictWord worst;
        OptionalText error;
        Records<Problem> problems;
        Boxed<Reach> reach;
        bool reachable = false;
        std::optional<bool> locked;

        // Unreachable with no reason given by the hub.
        bool down() const noexcept { return !reachable && !reach.has_value(); }
        // The health this server lends the fleet.
        Health health() const noexcept;
    };

    // One action the hub took on its own.
    struct AutoAct {
        std::int64_t id = 0;
        Text server;
        Text text;
        OptionalText action;
        ActionStateWord state;
        OptionalText error;

        friend bool operator==(const AutoAct& a, const AutoAct& b);
    };

    Hub hub;
    Records<Agent> agents;
    std::optional<Records<AutoAct>> autoActions; // "auto" in the hub's JSON

    Fleet();
    // A copy owns all it holds.
    Fleet(const Fleet& other);
    Fleet& operator=(const Fleet& other);
    // Moves hand the arena over with everything that points into it.
    Fleet(Fleet&& other) noexcept;
    Fleet& operator=(Fleet&& other) noexcept;
    ~Fleet();

    // The servers that count: those not locked, in the hub's order.
    std::vector<const Agent*> shown() const;
    // The worst health among the shown servers; ok when none is shown.
    Health health() const;
    // One line per unreachable shown server, in the hub's order, then one per "bad" or
    // "warn" problem of the reachable ones, bad before warn, then by server and text.
    std::vector<Line> lines() const;

    // All or nothing: any missing or mistyped member anywhere rejects the snapshot.
    static Expected<Fleet, DecodeError> decode(std::string_view bytes);
    // The same, reading in place when the string has `readAhead` bytes of spare
    // capacity, which spares a copy of the whole answer.
    static Expected<Fleet, DecodeError> decode(const std::string& bytes);
    static constexpr std::size_t readAhead = 64;
    // Decoding keeps the parser's buffers, several times the last snapshot's size, for
    // the next one on the same thread; this gives them back, for a thread that will
    // not decode again soon.
    static void releaseDecodeBuffers() noexcept;
    static Expected<Fleet, DecodeError> decode(const char* text) {
        return decode(std::string_view(text));
    }

private:
    friend class FleetReader;

    void takeOver(Fleet& other) noexcept;

    std::unique_ptr<SnapshotArena> arena_;
};

} // namespace morrowlamp
