#include "tests/support/fleet_builder.h"

#include <utility>

namespace morrowlamp::testing {

Fleet::Problem problem(std::string verdict, std::string text, std::int64_t since, std::string check,
                       std::optional<std::string> instance, std::string pack) {
    return Fleet::Problem{std::move(pack),     std::move(check),
                          std::move(instance), VerdictWord::read(verdict),
                          std::move(text),     since};
}

Fleet::Agent reachable(std::string name, std::vector<Fleet::Problem> problems, std::string worst) {
    Fleet::Agent agent;
    agent.name = std::move(name);
    agent.reachable = true;
    agent.worst = VerdictWord::read(worst);
    agent.problems = std::move(problems);
    return agent;
}

Fleet::Agent down(std::string name, std::optional<std::string> error) {
    Fleet::Agent agent;
    agent.name = std::move(name);
    agent.reachable = false;
    agent.worst = Verdict::ok;
    agent.error = std::move(error);
    return agent;
}

Fleet::Agent unreachable(std::string name, std::string why) {
    Fleet::Agent agent = down(std::move(name));
    agent.reach = Fleet::Reach{std::move(why), "hub"};
    return agent;
}

Fleet::Agent locked(Fleet::Agent agent) {
    agent.locked = true;
    return agent;
}

Fleet::AutoAct action(std::int64_t id, std::string state, std::string server, std::string text,
                      std::optional<std::string> name) {
    return Fleet::AutoAct{id,
                          std::move(server),
                          std::move(text),
                          std::move(name),
                          ActionStateWord::read(state),
                          std::nullopt};
}

Fleet fleet(std::vector<Fleet::Agent> agents, std::optional<std::vector<Fleet::AutoAct>> actions) {
    Fleet out;
    out.hub = Fleet::Hub{"hub", "1.0"};
    out.agents = std::move(agents);
    out.autoActions = std::move(actions);
    return out;
}

} // namespace morrowlamp::testing
