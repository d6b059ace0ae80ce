/*
 * Turns plain values into drafts of problems, servers and actions, and drafts into a snapshot.
 * Verdicts and action states come in as words and are read by VerdictWord and ActionStateWord. The
 * results nest: problems go into reachable(), servers and actions into draft(), and fleet() passes
 * that draft through Fleet::build.
 */
#include "tests/support/fleet_builder.h"

#include <utility>

namespace morrowlamp::testing {

Draft::Problem problem(std::string verdict, std::string text, std::int64_t since, std::string check,
                       std::optional<std::string> instance, std::string pack) {
    // Filled by position, so this order must follow the fields of Draft::Problem, not the
    // parameters: pack comes last in the call but first here.
    return Draft::Problem{std::move(pack),     std::move(check),
                          std::move(instance), VerdictWord::read(verdict),
                          std::move(text),     since};
}

Draft::Agent reachable(std::string name, std::vector<Draft::Problem> problems, std::string worst) {
    Draft::Agent agent;
    agent.name = std::move(name);
    agent.reachable = true;
    // Taken from the caller, not worked out from the problems: with the default it is "ok"
    // whatever the list holds.
    agent.worst = VerdictWord::read(worst);
    agent.problems = std::move(problems);
    return agent;
}

Draft::Agent down(std::string name, std::optional<std::string> error) {
    Draft::Agent agent;
    agent.name = std::move(name);
    agent.reachable = false;
    agent.worst = Verdict::ok;
    agent.error = std::move(error);
    return agent;
}

Draft::Agent unreachable(std::string name, std::string why) {
    Draft::Agent agent = down(std::move(name));
    // The reason goes into reach; error stays empty because down() was called with the name alone.
    agent.reach = Draft::Reach{std::move(why), "hub"};
    return agent;
}

Draft::Agent locked(Draft::Agent agent) {
    agent.locked = true;
    return agent;
}

Draft::AutoAct action(std::int64_t id, std::string state, std::string server, std::string text,
                      std::optional<std::string> name) {
    return Draft::AutoAct{id,
                          std::move(server),
                          std::move(text),
                          std::move(name),
                          ActionStateWord::read(state),
                          std::nullopt};
}

Draft draft(std::vector<Draft::Agent> agents, std::optional<std::vector<Draft::AutoAct>> actions) {
    Draft out;
    out.hub = Draft::Hub{"hub", "1.0"};
    out.agents = std::move(agents);
    out.autoActions = std::move(actions);
    return out;
}

Fleet fleet(std::vector<Draft::Agent> agents, std::optional<std::vector<Draft::AutoAct>> actions) {
    return Fleet::build(draft(std::move(agents), std::move(actions)));
}

} // namespace morrowlamp::testing
