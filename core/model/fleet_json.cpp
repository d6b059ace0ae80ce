// Reading a fleet snapshot from the hub's JSON.
#include "core/model/fleet.h"
#include "core/model/json_object.h"

namespace morrowlamp {

namespace {

using simdjson::dom::array;
using simdjson::dom::element;

Fleet::Problem readProblem(element value, const JsonPath& path) {
    const JsonObject object(value, path, {"pack", "check", "instance", "verdict", "text", "since"});
    return Fleet::Problem{
        object.string("pack"),    object.string("check"), object.optionalString("instance"),
        object.string("verdict"), object.string("text"),  object.int64("since")};
}

Fleet::Reach readReach(element value, const JsonPath& path) {
    const JsonObject object(value, path, {"why", "by"});
    return Fleet::Reach{object.string("why"), object.string("by")};
}

Fleet::Agent readAgent(element value, const JsonPath& path) {
    const JsonObject object(value, path,
                            {"name", "reachable", "locked", "worst", "error", "problems", "reach"});
    Fleet::Agent agent;
    agent.name = object.string("name");
    agent.reachable = object.boolean("reachable");
    agent.locked = object.optionalBoolean("locked");
    agent.worst = object.string("worst");
    agent.error = object.optionalString("error");
    const JsonPath problemsPath = path.member("problems");
    const array problems = object.array("problems");
    agent.problems.reserve(problems.size());
    std::size_t index = 0;
    for (const element problem : problems) {
        agent.problems.push_back(readProblem(problem, problemsPath.element(index++)));
    }
    if (const auto reach = object.optionalObject("reach")) {
        agent.reach = readReach(*reach, path.member("reach"));
    }
    return agent;
}

Fleet::AutoAct readAutoAct(element value, const JsonPath& path) {
    const JsonObject object(value, path, {"id", "server", "text", "action", "state", "error"});
    return Fleet::AutoAct{object.int64("id"),     object.string("server"),
                          object.string("text"),  object.optionalString("action"),
                          object.string("state"), object.optionalString("error")};
}

Fleet readFleet(element root) {
    const JsonPath top;
    const JsonObject object(root, top, {"hub", "agents", "auto"});
    Fleet fleet;
    {
        const JsonPath hubPath = top.member("hub");
        const JsonObject hub(object.object("hub"), hubPath, {"name", "version"});
        fleet.hub = Fleet::Hub{hub.string("name"), hub.string("version")};
    }
    const JsonPath agentsPath = top.member("agents");
    const array agents = object.array("agents");
    fleet.agents.reserve(agents.size());
    std::size_t index = 0;
    for (const element agent : agents) {
        fleet.agents.push_back(readAgent(agent, agentsPath.element(index++)));
    }
    if (const auto actions = object.optionalArray("auto")) {
        const JsonPath autoPath = top.member("auto");
        std::vector<Fleet::AutoAct> list;
        list.reserve(actions->size());
        index = 0;
        for (const element action : *actions) {
            list.push_back(readAutoAct(action, autoPath.element(index++)));
        }
        fleet.autoActions = std::move(list);
    }
    return fleet;
}

} // namespace

Expected<Fleet, DecodeError> Fleet::decode(std::string_view bytes) {
    return JsonObject::decode<Fleet>(bytes, readFleet);
}

} // namespace morrowlamp
