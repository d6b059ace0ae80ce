// Reading a fleet snapshot from the hub's JSON.
#include "core/model/fleet.h"
#include "core/model/json_object.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace morrowlamp {

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using Need = JsonObject::Need;
template <class Field, std::size_t N> using Members = JsonObject::Members<Field, N>;

// Fills each element in place, so that large records are never moved.
template <class T, class ReadOne>
void readList(array items, const JsonPath& path, std::vector<T>& out, ReadOne readOne) {
    out.reserve(items.size());
    std::size_t index = 0;
    for (const element item : items) {
        readOne(item, path.element(index++), out.emplace_back());
    }
}

enum class ProblemField { pack, check, instance, verdict, text, since };
constexpr Members<ProblemField, 6> problemMembers{{{
    {ProblemField::pack, "pack", Need::required},
    {ProblemField::check, "check", Need::required},
    {ProblemField::instance, "instance", Need::optional},
    {ProblemField::verdict, "verdict", Need::required},
    {ProblemField::text, "text", Need::required},
    {ProblemField::since, "since", Need::required},
}}};

void readProblem(element value, const JsonPath& path, Fleet::Problem& problem) {
    constexpr auto& m = problemMembers;
    JsonObject::read(value, path, m, [&](ProblemField field, element v) {
        const auto text = [&] { return JsonObject::text(v, path, m.key(field)); };
        switch (field) {
        case ProblemField::pack:
            problem.pack.assign(text());
            break;
        case ProblemField::check:
            problem.check.assign(text());
            break;
        case ProblemField::instance:
            problem.instance.emplace(text());
            break;
        case ProblemField::verdict:
            problem.verdict = VerdictWord::read(text());
            break;
        case ProblemField::text:
            problem.text.assign(text());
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

Fleet::Reach readReach(element value, const JsonPath& path) {
    Fleet::Reach reach;
    JsonObject::read(value, path, reachMembers, [&](ReachField field, element v) {
        (field == ReachField::why ? reach.why : reach.by)
            .assign(JsonObject::text(v, path, reachMembers.key(field)));
    });
    return reach;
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

void readAgent(element value, const JsonPath& path, Fleet::Agent& agent) {
    constexpr auto& m = agentMembers;
    JsonObject::read(value, path, m, [&](AgentField field, element v) {
        const auto key = m.key(field);
        switch (field) {
        case AgentField::name:
            agent.name.assign(JsonObject::text(v, path, key));
            break;
        case AgentField::reachable:
            agent.reachable = JsonObject::boolean(v, path, key);
            break;
        case AgentField::locked:
            agent.locked = JsonObject::boolean(v, path, key);
            break;
        case AgentField::worst:
            agent.worst = VerdictWord::read(JsonObject::text(v, path, key));
            break;
        case AgentField::error:
            agent.error.emplace(JsonObject::text(v, path, key));
            break;
        case AgentField::problems:
            readList(JsonObject::array(v, path, key), path.member(key), agent.problems,
                     readProblem);
            break;
        case AgentField::reach:
            agent.reach = readReach(v, path.member(key));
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

void readAutoAct(element value, const JsonPath& path, Fleet::AutoAct& action) {
    constexpr auto& m = autoActMembers;
    JsonObject::read(value, path, m, [&](AutoActField field, element v) {
        const auto key = m.key(field);
        switch (field) {
        case AutoActField::id:
            action.id = JsonObject::int64(v, path, key);
            break;
        case AutoActField::server:
            action.server.assign(JsonObject::text(v, path, key));
            break;
        case AutoActField::text:
            action.text.assign(JsonObject::text(v, path, key));
            break;
        case AutoActField::action:
            action.action.emplace(JsonObject::text(v, path, key));
            break;
        case AutoActField::state:
            action.state = ActionStateWord::read(JsonObject::text(v, path, key));
            break;
        case AutoActField::error:
            action.error.emplace(JsonObject::text(v, path, key));
            break;
        }
    });
}

enum class HubField { name, version };
constexpr Members<HubField, 2> hubMembers{{{
    {HubField::name, "name", Need::required},
    {HubField::version, "version", Need::required},
}}};

Fleet::Hub readHub(element value, const JsonPath& path) {
    Fleet::Hub hub;
    JsonObject::read(value, path, hubMembers, [&](HubField field, element v) {
        (field == HubField::name ? hub.name : hub.version)
            .assign(JsonObject::text(v, path, hubMembers.key(field)));
    });
    return hub;
}

enum class FleetField { hub, agents, autoActions };
constexpr Members<FleetField, 3> fleetMembers{{{
    {FleetField::hub, "hub", Need::required},
    {FleetField::agents, "agents", Need::required},
    {FleetField::autoActions, "auto", Need::optional},
}}};

Fleet readFleet(element root) {
    const JsonPath top;
    Fleet fleet;
    JsonObject::read(root, top, fleetMembers, [&](FleetField field, element v) {
        const auto key = fleetMembers.key(field);
        switch (field) {
        case FleetField::hub:
            fleet.hub = readHub(v, top.member(key));
            break;
        case FleetField::agents:
            readList(JsonObject::array(v, top, key), top.member(key), fleet.agents, readAgent);
            break;
        case FleetField::autoActions:
            readList(JsonObject::array(v, top, key), top.member(key), fleet.autoActions.emplace(),
                     readAutoAct);
            break;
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
