// Reading a fleet snapshot from the hub's JSON.
#include "core/model/fleet.h"
#include "core/model/json_object.h"

#include <array>
#include <string_view>

namespace morrowlamp {

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using Keys = std::string_view;

constexpr std::uint32_t bits(std::initializer_list<int> indexes) {
    std::uint32_t out = 0;
    for (const int i : indexes) {
        out |= std::uint32_t{1} << i;
    }
    return out;
}

// Fills each element in place, so that large records are never moved.
template <class T, class ReadOne>
void readList(array items, const JsonPath& path, std::vector<T>& out, ReadOne readOne) {
    out.reserve(items.size());
    std::size_t index = 0;
    for (const element item : items) {
        readOne(item, path.element(index++), out.emplace_back());
    }
}

void readProblem(element value, const JsonPath& path, Fleet::Problem& problem) {
    static constexpr std::array<Keys, 6> keys{"pack",    "check", "instance",
                                              "verdict", "text",  "since"};
    JsonObject::read(value, path, keys, bits({0, 1, 3, 4, 5}), [&](std::size_t i, element v) {
        switch (i) {
        case 0:
            problem.pack.assign(JsonObject::text(v, path, keys[i]));
            break;
        case 1:
            problem.check.assign(JsonObject::text(v, path, keys[i]));
            break;
        case 2:
            problem.instance.emplace(JsonObject::text(v, path, keys[i]));
            break;
        case 3:
            problem.verdict.assign(JsonObject::text(v, path, keys[i]));
            break;
        case 4:
            problem.text.assign(JsonObject::text(v, path, keys[i]));
            break;
        default:
            problem.since = JsonObject::int64(v, path, keys[i]);
        }
    });
}

Fleet::Reach readReach(element value, const JsonPath& path) {
    static constexpr std::array<Keys, 2> keys{"why", "by"};
    Fleet::Reach reach;
    JsonObject::read(value, path, keys, bits({0, 1}), [&](std::size_t i, element v) {
        (i == 0 ? reach.why : reach.by).assign(JsonObject::text(v, path, keys[i]));
    });
    return reach;
}

void readAgent(element value, const JsonPath& path, Fleet::Agent& agent) {
    static constexpr std::array<Keys, 7> keys{"name",  "reachable", "locked", "worst",
                                              "error", "problems",  "reach"};
    JsonObject::read(value, path, keys, bits({0, 1, 3, 5}), [&](std::size_t i, element v) {
        switch (i) {
        case 0:
            agent.name.assign(JsonObject::text(v, path, keys[i]));
            break;
        case 1:
            agent.reachable = JsonObject::boolean(v, path, keys[i]);
            break;
        case 2:
            agent.locked = JsonObject::boolean(v, path, keys[i]);
            break;
        case 3:
            agent.worst.assign(JsonObject::text(v, path, keys[i]));
            break;
        case 4:
            agent.error.emplace(JsonObject::text(v, path, keys[i]));
            break;
        case 5:
            readList(JsonObject::array(v, path, keys[i]), path.member(keys[i]), agent.problems,
                     readProblem);
            break;
        default:
            agent.reach = readReach(v, path.member(keys[i]));
        }
    });
}

void readAutoAct(element value, const JsonPath& path, Fleet::AutoAct& action) {
    static constexpr std::array<Keys, 6> keys{"id", "server", "text", "action", "state", "error"};
    JsonObject::read(value, path, keys, bits({0, 1, 2, 4}), [&](std::size_t i, element v) {
        switch (i) {
        case 0:
            action.id = JsonObject::int64(v, path, keys[i]);
            break;
        case 1:
            action.server.assign(JsonObject::text(v, path, keys[i]));
            break;
        case 2:
            action.text.assign(JsonObject::text(v, path, keys[i]));
            break;
        case 3:
            action.action.emplace(JsonObject::text(v, path, keys[i]));
            break;
        case 4:
            action.state.assign(JsonObject::text(v, path, keys[i]));
            break;
        default:
            action.error.emplace(JsonObject::text(v, path, keys[i]));
        }
    });
}

Fleet::Hub readHub(element value, const JsonPath& path) {
    static constexpr std::array<Keys, 2> keys{"name", "version"};
    Fleet::Hub hub;
    JsonObject::read(value, path, keys, bits({0, 1}), [&](std::size_t i, element v) {
        (i == 0 ? hub.name : hub.version).assign(JsonObject::text(v, path, keys[i]));
    });
    return hub;
}

Fleet readFleet(element root) {
    static constexpr std::array<Keys, 3> keys{"hub", "agents", "auto"};
    const JsonPath top;
    Fleet fleet;
    JsonObject::read(root, top, keys, bits({0, 1}), [&](std::size_t i, element v) {
        switch (i) {
        case 0:
            fleet.hub = readHub(v, top.member(keys[i]));
            break;
        case 1:
            readList(JsonObject::array(v, top, keys[i]), top.member(keys[i]), fleet.agents,
                     readAgent);
            break;
        default:
            readList(JsonObject::array(v, top, keys[i]), top.member(keys[i]),
                     fleet.autoActions.emplace(), readAutoAct);
        }
    });
    return fleet;
}

} // namespace

Expected<Fleet, DecodeError> Fleet::decode(std::string_view bytes) {
    return JsonObject::decode<Fleet>(bytes, false, readFleet);
}

Expected<Fleet, DecodeError> Fleet::decode(const std::string& bytes) {
    return JsonObject::decode<Fleet>(bytes, JsonObject::hasPadding(bytes), readFleet);
}

} // namespace morrowlamp
