// Reading a fleet snapshot from the hub's JSON.
#include "core/model/decoder_kernel.h"
#include "core/model/fleet.h"
#include "core/model/fleet_members.h"
#include "core/model/fleet_reader.h"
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
using namespace fleet_members;

// Fills each record in its place in the arena.
template <class T, class ReadOne>
void readList(SnapshotArena& arena, array items, const JsonPath& path, Records<T>& out,
              ReadOne readOne) {
    // Room for the whole list is claimed before any item is read. The items' own texts and lists
    // go into the same arena while these records are being filled, so nothing put there later may
    // move them.
    T* const records = arena.put(out, items.size());
    std::size_t index = 0;
    for (const element item : items) {
        // T() gives the slot its defaults before readOne runs, so a member the JSON leaves out
        // keeps them. The index goes into the path alone: in the second item a refusal is placed
        // under element 1.
        readOne(arena, item, path.element(index), *new (records + index) T());
        ++index;
    }
}

void readProblem(SnapshotArena& arena, element value, const JsonPath& path,
                 Fleet::Problem& problem) {
    constexpr auto& m = problemMembers;
    JsonObject::read(value, path, m, [&](ProblemField field, element v) {
        // Read on demand, not up front: `since` is a number, and reading each value as text first
        // would refuse it.
        const auto text = [&] { return JsonObject::text(v, path, m.key(field)); };
        // There is no default case, so a compiler that warns about unhandled enumerators points
        // here when ProblemField grows.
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

// Runs only when the agent has a `reach` member to read. The record is placed in the arena through
// `out` first and its two words are filled in afterwards, so an agent without the member keeps the
// empty box it was built with.
void readReach(SnapshotArena& arena, element value, const JsonPath& path,
               Boxed<Fleet::Reach>& out) {
    Fleet::Reach& reach = arena.put(out);
    JsonObject::read(value, path, reachMembers, [&](ReachField field, element v) {
        // Whatever is not `why` lands in `by`, which holds only while ReachField has two values. A
        // third would need a switch here, and readHub's choice between name and version has the
        // same limit.
        arena.putWord(field == ReachField::why ? reach.why : reach.by,
                      JsonObject::text(v, path, reachMembers.key(field)));
    });
}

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
            agent.locked = JsonObject::boolean(v, path, key);
            break;
        case AgentField::worst:
            arena.putWord(agent.worst, JsonObject::text(v, path, key));
            break;
        case AgentField::error:
            arena.putWord(agent.error, JsonObject::text(v, path, key));
            break;
        case AgentField::problems:
            // The array check takes the agent's path and the key apart, while the items need the
            // two joined. The third problem of the second agent is thus reported under agents, 1,
            // problems, 2.
            readList(arena, JsonObject::array(v, path, key), path.member(key), agent.problems,
                     readProblem);
            break;
        case AgentField::reach:
            readReach(arena, v, path.member(key), agent.reach);
            break;
        }
    });
}

void readAutoAct(SnapshotArena& arena, element value, const JsonPath& path,
                 Fleet::AutoAct& action) {
    constexpr auto& m = autoActMembers;
    JsonObject::read(value, path, m, [&](AutoActField field, element v) {
        const auto key = m.key(field);
        switch (field) {
        case AutoActField::id:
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

void readHub(SnapshotArena& arena, element value, const JsonPath& path, Fleet::Hub& hub) {
    JsonObject::read(value, path, hubMembers, [&](HubField field, element v) {
        arena.put(field == HubField::name ? hub.name : hub.version,
                  JsonObject::text(v, path, hubMembers.key(field)));
    });
}

// Stops the build if readAhead ever falls below the bytes simdjson may read past the end of its
// input.
static_assert(Fleet::readAhead >= simdjson::SIMDJSON_PADDING);

} // namespace

namespace {

// Reads a whole snapshot from simdjson's tree into a Fleet that owns the arena it fills.
Fleet readTree(element root, std::size_t size) {
    Fleet fleet;
    // The reference stays good when the fleet is returned, since the arena lives on the heap and
    // only the pointer to it moves.
    SnapshotArena& arena = FleetReader::startArena(fleet, size);
    const JsonPath top;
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
            // emplace() comes before the items are read, so `"auto":[]` yields a list that is
            // there but empty, while a snapshot without the key leaves autoActions unset.
            readList(arena, JsonObject::array(v, top, key), top.member(key),
                     fleet.autoActions.emplace(), readAutoAct);
            break;
        }
    });
    // Comes after the last member is read, as the readers above put into the arena right up to
    // then.
    arena.finish();
    return fleet;
}

} // namespace

// The fleet holds the arena through a shared pointer, and the caller gets a plain reference that
// is good only while some owner remains. The reference is taken before the move, because `made` is
// null afterwards.
SnapshotArena& FleetReader::startArena(Fleet& fleet, std::size_t size) {
    auto made = std::make_shared<SnapshotArena>(size);
    SnapshotArena& arena = *made;
    fleet.arena_ = std::move(made);
    return arena;
}

Expected<Fleet, DecodeError> FleetReader::tree(std::string_view bytes, bool padded) {
    // The length of the JSON text also sets the size the arena starts from.
    return JsonObject::decode<Fleet>(bytes, padded,
                                     [&](element root) { return readTree(root, bytes.size()); });
}

Expected<Fleet, DecodeError> FleetReader::decode(std::string_view bytes, bool padded) {
    // With no active kernel the tree decoder does all the work.
    if (const auto& kernel = DecoderKernel::active()) {
        Fleet fleet;
        // False means undecided, not refused. The partly read fleet is dropped and the tree
        // decoder starts again from the first byte, so a malformed snapshot is read twice and the
        // error reported is the tree's.
        if (kernel->decode(bytes, padded, fleet)) {
            return fleet;
        }
    }
    return tree(bytes, padded);
}

// The kernel's parser and padded copy are thread-local, so this frees those of the calling thread
// alone. A thread that has decoded must make the call itself to give its own back.
void Fleet::releaseDecodeBuffers() noexcept {
    JsonObject::releaseBuffers();
    if (const auto& kernel = DecoderKernel::active()) {
        kernel->releaseBuffers();
    }
}

Expected<Fleet, DecodeError> Fleet::decode(std::string_view bytes) {
    // A view says nothing about the memory after its end, so the text counts as unpadded and the
    // single pass works on a padded copy.
    return FleetReader::decode(bytes, false);
}

Expected<Fleet, DecodeError> Fleet::decode(const std::string& bytes) {
    // A string may have spare capacity behind its text. When that is enough, the single pass reads
    // it in place and saves the copy.
    return FleetReader::decode(bytes, JsonObject::hasPadding(bytes));
}

// Goes through JSON and back, so a hand-made draft meets the same checks as a snapshot from the
// hub. The text is a temporary gone after the first statement, so the fleet must keep no view into
// it.
Fleet Fleet::build(const Draft& draft) {
    auto fleet = decode(FleetWriter::toJson(draft));
    if (!fleet) {
        throw std::invalid_argument("a draft snapshot the hub could not send: " +
                                    fleet.error().message());
    }
    return std::move(fleet).value();
}

} // namespace morrowlamp
