#pragma once

#include "core/model/action_state.h"
#include "core/model/boxed.h"
#include "core/model/decode_error.h"
#include "core/model/expected.h"
#include "core/model/health.h"
#include "core/model/hub_word.h"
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
#include <type_traits>
#include <vector>

namespace morrowlamp {

class SnapshotArena;

// How a snapshot holds its values. A decoded one views them in its arena, eight bytes
// each, copied as pointers are and never written through.
struct ArenaViews {
    using Text = morrowlamp::Text;
    using OptionalText = morrowlamp::OptionalText;
    template <class T> using List = Records<T>;
    template <class T> using Rare = Boxed<T>;
    template <class Kind> using Word = HubWordView<Kind>;
};

// A draft, written by hand and made into a snapshot by Fleet::build, owns them as the
// standard types do.
struct OwnedValues {
    using Text = std::string;
    using OptionalText = std::optional<std::string>;
    template <class T> using List = std::vector<T>;
    template <class T> using Rare = std::optional<T>;
    template <class Kind> using Word = HubWord<Kind>;
};

// Everything the hub reports, field by field: its own name and version, one record per
// watched server, and the actions it took on its own. Each member is named as in the
// hub's JSON unless its comment says otherwise.
template <class Values> struct FleetFields {
    using Text = typename Values::Text;
    using OptionalText = typename Values::OptionalText;
    template <class T> using List = typename Values::template List<T>;
    template <class T> using Rare = typename Values::template Rare<T>;
    template <class Kind> using Word = typename Values::template Word<Kind>;

    struct Hub {
        Text name;
        Text version;

        bool operator==(const Hub&) const = default;
    };

    // One failing check on a server; pack, check and instance identify it there.
    struct Problem {
        Text pack;
        Text check;
        OptionalText instance; // an absent instance differs from every present one
        Word<Verdict> verdict;
        Text text;
        std::int64_t since = 0;

        bool operator==(const Problem&) const = default;
    };

    // The hub's reason why it cannot reach a server.
    struct Reach {
        Text why; // "hub", "slow", or any other word: no path from the hub
        Text by;  // a second word the hub sends with it: kept and compared, never read

        bool operator==(const Reach&) const = default;
    };

    // One watched server.
    struct Agent {
        Text name;
        Word<Verdict> worst;
        OptionalText error;
        List<Problem> problems;
        Rare<Reach> reach;
        bool reachable = false;
        std::optional<bool> locked;

        bool operator==(const Agent&) const = default;

        // Unreachable with no reason given by the hub.
        bool down() const noexcept { return !reachable && !reach.has_value(); }
        // The health this server lends the fleet.
        Health health() const noexcept {
            if (reachable) {
                return healthOf(worst.kind());
            }
            return reach ? Health::warn : Health::down;
        }
    };

    // One action the hub took on its own.
    struct AutoAct {
        std::int64_t id = 0;
        Text server;
        Text text;
        OptionalText action;
        Word<ActionState> state;
        OptionalText error;

        bool operator==(const AutoAct&) const = default;
    };

    Hub hub;
    List<Agent> agents;
    std::optional<List<AutoAct>> autoActions; // "auto"

    bool operator==(const FleetFields&) const = default;
};

// What a decoded snapshot holds besides its fields: the arena they view. As a base
// declared first, it is made before the fields and freed after them.
class FleetStorage {
protected:
    std::shared_ptr<const SnapshotArena> arena_;
};

// One snapshot of everything the hub reports, read-only. Snapshots come from decoding
// the hub's answer, or from a draft made by hand, which is written and decoded as the
// hub's answer would be; either way they share one arena, whose views are their texts,
// lists and rare records. A copy shares the arena, so it costs a few pointers; a part
// read from a snapshot lives as long as the snapshot or a copy of it.
struct Fleet : private FleetStorage, FleetFields<ArenaViews> {
    using Draft = FleetFields<OwnedValues>;

    // The servers that count: those not locked, in the hub's order.
    std::vector<const Agent*> shown() const;
    // The worst health among the shown servers; ok when none is shown.
    Health health() const;
    // One line per unreachable shown server, in the hub's order, then one per "bad" or
    // "warn" problem of the reachable ones, bad before warn, then by server and text.
    std::vector<Line> lines() const;
    // Whether lines() gives the server a line of its own: shown, and unreachable or with
    // a "bad" or "warn" problem. One server's answer, without the whole fleet's lines.
    static bool hasLine(const Agent& agent) noexcept;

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

    // The snapshot the hub would send for the draft. A draft that cannot be sent (a
    // text that is not UTF-8) throws std::invalid_argument.
    static Fleet build(const Draft& draft);

private:
    friend class FleetReader;
};

static_assert(std::is_nothrow_move_constructible_v<Fleet>);
static_assert(std::is_trivially_copyable_v<Fleet::Agent>);
static_assert(std::is_trivially_copyable_v<Fleet::Problem>);
static_assert(std::is_trivially_copyable_v<Fleet::AutoAct>);
static_assert(std::is_nothrow_move_constructible_v<Fleet::Draft::Agent>);

} // namespace morrowlamp
