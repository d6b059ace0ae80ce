// Reading a fleet snapshot from the hub's JSON.
#include "core/model/fleet.h"
#include "core/model/fleet_writer.h"
#include "core/model/json_object.h"
#include "core/model/snapshot_arena.h"

#include <array>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace morrowlamp {

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using Need = JsonObject::Need;
template <class Field, std::size_t N> using Members = JsonObject::Members<Field, N>;

// Fills each record in its place in the arena.
template <class T, class ReadOne>
void readList(SnapshotArena& arena, array items, const JsonPath& path, Records<T>& out,
              ReadOne readOne) {
    // The list's storage is taken in one piece before any of its records is read, and records are
    // then built in it by index. The index also extends the path, so a mismatch in the third
    // record is reported under `path.element(2)`.
    T* const records = arena.put(out, items.size());
    std::size_t index = 0;
    for (const element item : items) {
        // `T()` puts the record in its default state before `readOne` runs, so an optional member
        // the object lacks simply keeps that default.
        readOne(arena, item, path.element(index), *new (records + index) T());
        ++index;
    }
}

enum class ProblemField { pack, check, instance, verdict, text, since };
// Position i in this table is bit i of its `required` mask: bits 0, 1, 3, 4 and 5 give 59. A
// problem that comes without "since" has 1 + 2 + 8 + 16 = 27 present, which leaves 59 & ~27 = 32,
// bit 5, and so the error names "since".
constexpr Members<ProblemField, 6> problemMembers{{{
    {ProblemField::pack, "pack", Need::required},
    {ProblemField::check, "check", Need::required},
    {ProblemField::instance, "instance", Need::optional},
    {ProblemField::verdict, "verdict", Need::required},
    {ProblemField::text, "text", Need::required},
    {ProblemField::since, "since", Need::required},
}}};

void readProblem(SnapshotArena& arena, element value, const JsonPath& path,
                 Fleet::Problem& problem) {
    constexpr auto& m = problemMembers;
    JsonObject::read(value, path, m, [&](ProblemField field, element v) {
        // Called only inside the string cases: run up front, it would reject "since", which is a
        // number.
        const auto text = [&] { return JsonObject::text(v, path, m.key(field)); };
        switch (field) {
        case ProblemField::pack:
            arena.putWord(problem.pack, text());
            break;
        case ProblemField::check:
            arena.putWord(problem.check, text());
            break;
        case ProblemField::instance:
            arena.put(problem.instance, text());
            break;
        case ProblemField::verdict:
            arena.putWord(problem.verdict, text());
            break;
        case ProblemField::text:
            arena.put(problem.text, text());
            break;
        case ProblemField::since:
            problem.since = JsonObject::int64(v, path, m.key(field));
            break;
        }
    });
}

enum class ReachField { why, by };
constexpr Members<ReachField, 2> reachMembers{{{
    {ReachField::why, "why", Need::required},
    {ReachField::by, "by", Need::required},
}}};

void readReach(SnapshotArena& arena, element value, const JsonPath& path,
               Boxed<Fleet::Reach>& out) {
    // Reached only when "reach" is there and not null, so an agent without it keeps its box as
    // constructed. A failure in either member below throws through to `decode` and costs the whole
    // snapshot, not just this record.
    Fleet::Reach& reach = arena.put(out);
    JsonObject::read(value, path, reachMembers, [&](ReachField field, element v) {
        // The choice has two outcomes, so a third `ReachField` case would be written into `by`
        // unless this becomes a switch.
        arena.putWord(field == ReachField::why ? reach.why : reach.by,
                      JsonObject::text(v, path, reachMembers.key(field)));
    });
}

enum class AgentField { name, reachable, locked, worst, error, problems, reach };
constexpr Members<AgentField, 7> agentMembers{{{
    {AgentField::name, "name", Need::required},
    {AgentField::reachable, "reachable", Need::required},
    {AgentField::locked, "locked", Need::optional},
    {AgentField::worst, "worst", Need::required},
    {AgentField::error, "error", Need::optional},
    {AgentField::problems, "problems", Need::required},
    {AgentField::reach, "reach", Need::optional},
}}};

void readAgent(SnapshotArena& arena, element value, const JsonPath& path, Fleet::Agent& agent) {
    constexpr auto& m = agentMembers;
    JsonObject::read(value, path, m, [&](AgentField field, element v) {
        const auto key = m.key(field);
        switch (field) {
        case AgentField::name:
            arena.put(agent.name, JsonObject::text(v, path, key));
            break;
        case AgentField::reachable:
            agent.reachable = JsonObject::boolean(v, path, key);
            break;
        case AgentField::locked:
            // The assignment sets the optional, which keeps a "locked" sent as false apart from
            // one not sent; the writer makes the same distinction.
            agent.locked = JsonObject::boolean(v, path, key);
            break;
        case AgentField::worst:
            arena.putWord(agent.worst, JsonObject::text(v, path, key));
            break;
        case AgentField::error:
            arena.putWord(agent.error, JsonObject::text(v, path, key));
            break;
        case AgentField::problems:
            // `JsonObject::array` takes the agent's path and the key apart, joining them only to
            // report a mismatch, while `readList` needs the joined path to add each problem's
            // index to.
            readList(arena, JsonObject::array(v, path, key), path.member(key), agent.problems,
                     readProblem);
            break;
        case AgentField::reach:
            readReach(arena, v, path.member(key), agent.reach);
            break;
        }
    });
}

enum class AutoActField { id, server, text, action, state, error };
constexpr Members<AutoActField, 6> autoActMembers{{{
    {AutoActField::id, "id", Need::required},
    {AutoActField::server, "server", Need::required},
    {AutoActField::text, "text", Need::required},
    {AutoActField::action, "action", Need::optional},
    {AutoActField::state, "state", Need::required},
    {AutoActField::error, "error", Need::optional},
}}};

void readAutoAct(SnapshotArena& arena, element value, const JsonPath& path,
                 Fleet::AutoAct& action) {
    constexpr auto& m = autoActMembers;
    JsonObject::read(value, path, m, [&](AutoActField field, element v) {
        const auto key = m.key(field);
        switch (field) {
        case AutoActField::id:
            // The JSON type decides, not the value: 5 is accepted, while 5.0 and "5" are both
            // refused.
            action.id = JsonObject::int64(v, path, key);
            break;
        case AutoActField::server:
            arena.put(action.server, JsonObject::text(v, path, key));
            break;
        case AutoActField::text:
            arena.putWord(action.text, JsonObject::text(v, path, key));
            break;
        case AutoActField::action:
            arena.putWord(action.action, JsonObject::text(v, path, key));
            break;
        case AutoActField::state:
            arena.putWord(action.state, JsonObject::text(v, path, key));
            break;
        case AutoActField::error:
            arena.putWord(action.error, JsonObject::text(v, path, key));
            break;
        }
    });
}

enum class HubField { name, version };
constexpr Members<HubField, 2> hubMembers{{{
    {HubField::name, "name", Need::required},
    {HubField::version, "version", Need::required},
}}};

void readHub(SnapshotArena& arena, element value, const JsonPath& path, Fleet::Hub& hub) {
    JsonObject::read(value, path, hubMembers, [&](HubField field, element v) {
        arena.put(field == HubField::name ? hub.name : hub.version,
                  JsonObject::text(v, path, hubMembers.key(field)));
    });
}

enum class FleetField { hub, agents, autoActions };
// The key is what is matched against the JSON, so the `autoActions` case can differ in name from
// its member "auto".
constexpr Members<FleetField, 3> fleetMembers{{{
    {FleetField::hub, "hub", Need::required},
    {FleetField::agents, "agents", Need::required},
    {FleetField::autoActions, "auto", Need::optional},
}}};

// `JsonObject::hasPadding` asks for SIMDJSON_PADDING spare bytes, so a string with `readAhead`
// bytes of spare capacity passes it and is parsed without a copy.
static_assert(Fleet::readAhead >= simdjson::SIMDJSON_PADDING);

} // namespace

// Reads a whole snapshot into a Fleet that owns the arena it fills.
class FleetReader {
public:
    static Fleet read(element root, std::size_t size) {
        Fleet fleet;
        auto made = std::make_shared<SnapshotArena>(size);
        SnapshotArena& arena = *made;
        // The fleet takes ownership before anything is read, so an exception below frees the arena
        // along with the half-filled fleet. Moving the pointer leaves the arena where it is, and
        // the reference stays valid.
        fleet.arena_ = std::move(made);
        const JsonPath top;
        // Each case runs at most once, even when a key is repeated, so no list is stored twice. A
        // first "agents" that is null still uses up the key: a later one is ignored and the member
        // is reported as missing.
        JsonObject::read(root, top, fleetMembers, [&](FleetField field, element v) {
            const auto key = fleetMembers.key(field);
            switch (field) {
            case FleetField::hub:
                readHub(arena, v, top.member(key), fleet.hub);
                break;
            case FleetField::agents:
                readList(arena, JsonObject::array(v, top, key), top.member(key), fleet.agents,
                         readAgent);
                break;
            case FleetField::autoActions:
                // `emplace` makes the optional hold a list even when the array is empty, so
                // "auto": [] stays distinct from no "auto" at all.
                readList(arena, JsonObject::array(v, top, key), top.member(key),
                         fleet.autoActions.emplace(), readAutoAct);
                break;
            }
        });
        // Comes after the whole document has been visited, since every reader above still puts
        // records or text into the arena.
        arena.finish();
        return fleet;
    }
};

// Affects only the calling thread, because each thread has its own parser; a thread that decoded
// earlier must call this itself.
void Fleet::releaseDecodeBuffers() noexcept {
    JsonObject::releaseBuffers();
}

// A view says nothing about the memory after its end, so `padded` is false and the parser works on
// its own padded copy.
Expected<Fleet, DecodeError> Fleet::decode(std::string_view bytes) {
    return JsonObject::decode<Fleet>(
        bytes, false, [&](element root) { return FleetReader::read(root, bytes.size()); });
}

// Spare capacity belongs to the string's own allocation, so it can be read past the text; with too
// little of it, this falls back to the copy the view overload makes.
Expected<Fleet, DecodeError> Fleet::decode(const std::string& bytes) {
    return JsonObject::decode<Fleet>(bytes, JsonObject::hasPadding(bytes), [&](element root) {
        return FleetReader::read(root, bytes.size());
    });
}

// The draft goes through the same text and the same checks as a snapshot from the hub, so the
// result owns its arena like any other. A draft that does not survive the reader is treated as the
// caller's error and throws, where `decode` would return the failure.
Fleet Fleet::build(const Draft& draft) {
    auto fleet = decode(FleetWriter::toJson(draft));
    if (!fleet) {
        throw std::invalid_argument("a draft snapshot the hub could not send: " +
                                    fleet.error().message());
    }
    return std::move(fleet).value();
}

} // namespace morrowlamp
