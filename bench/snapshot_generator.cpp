/*
 * Builds fleet snapshots as JSON text from one seeded random sequence. The constructor makes a
 * draft, writes it out, changes it in place and writes it again; later() carries on with the same
 * draft and engine. Each snapshot thus depends on the draws before it, and adding, removing or
 * reordering a draw alters what follows. uniform() stands apart: it draws no random numbers and
 * touches no object state.
 */
#include "bench/snapshot_generator.h"

#include "core/model/fleet_writer.h"

#include <random>

namespace morrowlamp::bench {

namespace {

using Draft = Fleet::Draft;

const char* const prefixes[] = {"web", "db", "cache", "mail", "build", "edge", "queue", "api"};
const char* const special[] = {"zażółć", "Zürich-gw", "東京-edge", "łódź-db", "café-proxy"};
const char* const checks[][2] = {{"disk", "free"},  {"load", "cpu"},      {"mem", "swap"},
                                 {"tls", "expiry"}, {"systemd", "units"}, {"pg", "replication"}};
const char* const verdicts[] = {"bad", "warn", "warn", "unknown"};

Draft::Problem makeProblem(std::mt19937_64& random, std::size_t index) {
    const auto* check = checks[random() % std::size(checks)];
    const char* verdict = verdicts[random() % std::size(verdicts)];
    // Braces evaluate their parts from left to right, which fixes the order of the draws: path or
    // none, then percentage, then time.
    return Draft::Problem{
        check[0],
        check[1],
        random() % 2 ? std::optional<std::string>("/srv/" + std::to_string(index)) : std::nullopt,
        VerdictWord::read(verdict),
        std::string(check[0]) + " " + check[1] + " at " + std::to_string(random() % 100) + "%",
        static_cast<std::int64_t>(1'700'000'000 + random() % 1'000'000)};
}

Draft makeFleet(std::size_t servers, std::mt19937_64& random) {
    Draft fleet;
    fleet.hub = {"hub.example.lan", "2.4.1"};
    fleet.agents.reserve(servers);
    for (std::size_t i = 0; i < servers; ++i) {
        Draft::Agent agent;
        // The index at the end keeps names distinct: server 10 takes prefix 10 % 8 = 2 and becomes
        // cache-10.
        agent.name = (i % 50 == 7 ? std::string(special[i % std::size(special)])
                                  : std::string(prefixes[i % std::size(prefixes)])) +
                     "-" + std::to_string(i);
        agent.reachable = true;
        agent.worst = Verdict::ok;
        // Rolls 0 to 9 give problems, 10 a refused connection, 11 a slow reach, 12 a lock; the
        // other 87 leave the server reachable without problems.
        const auto roll = random() % 100;
        if (roll < 10) {
            const auto count = 1 + random() % 3;
            for (std::size_t p = 0; p < count; ++p) {
                agent.problems.push_back(makeProblem(random, p));
            }
            agent.worst = agent.problems.front().verdict;
        } else if (roll < 12) {
            agent.reachable = false;
            if (roll == 11) {
                agent.reach = Draft::Reach{"slow", "hub"};
            } else {
                agent.error = "connection refused";
            }
        } else if (roll == 12) {
            agent.locked = true;
        }
        fleet.agents.push_back(std::move(agent));
    }
    std::vector<Draft::AutoAct> actions;
    // 1000 servers give 1000 / 200 + 1 = 6 actions, on servers 0, 37, 74 and so on; the first and
    // fourth are still running. There is at least one action, so `servers` must not be 0 in the
    // modulus.
    for (std::size_t i = 0; i < servers / 200 + 1; ++i) {
        actions.push_back({static_cast<std::int64_t>(i + 1), fleet.agents[(i * 37) % servers].name,
                           "restart service", "restart",
                           i % 3 ? ActionState::done : ActionState::running, std::nullopt});
    }
    fleet.autoActions = std::move(actions);
    return fleet;
}

void change(Draft& fleet, std::mt19937_64& random) {
    // An upper bound: a server may be drawn twice, and a case may find no problem to work on. 1000
    // servers give 11 draws.
    const auto changed = fleet.agents.size() / 100 + 1;
    for (std::size_t n = 0; n < changed; ++n) {
        auto& agent = fleet.agents[random() % fleet.agents.size()];
        switch (random() % 4) {
        case 0:
            agent.reachable = !agent.reachable;
            agent.reach.reset();
            agent.error = agent.reachable ? std::nullopt : std::optional<std::string>("timeout");
            break;
        case 1:
            agent.problems.push_back(makeProblem(random, agent.problems.size() + 10));
            break;
        case 2:
            if (!agent.problems.empty()) {
                agent.problems.pop_back();
            }
            break;
        default:
            for (auto& problem : agent.problems) {
                problem.since += 60;
                problem.text = problem.text + " (again)";
            }
        }
    }
    // makeFleet fills the list, so it can be dereferenced. A number is drawn only for running
    // actions, and none goes back from done.
    for (auto& action : *fleet.autoActions) {
        if (action.state == ActionState::running && random() % 2) {
            action.state = ActionState::done;
        }
    }
}

} // namespace

SnapshotGenerator::SnapshotGenerator(std::size_t servers, std::uint64_t seed) : random_(seed) {
    fleet_ = makeFleet(servers, random_);
    // Written before change(), which alters the draft in place.
    first_ = FleetWriter::toJson(fleet_);
    change(fleet_, random_);
    next_ = FleetWriter::toJson(fleet_);
}

// Calls continue one another: later(2) and then later(3) give the same five snapshots as one
// later(5) on an equal generator.
std::vector<std::string> SnapshotGenerator::later(std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        change(fleet_, random_);
        out.push_back(FleetWriter::toJson(fleet_));
    }
    return out;
}

std::string SnapshotGenerator::uniform(std::size_t servers, bool reachable) {
    Draft fleet;
    fleet.hub = {"hub.example.lan", "2.4.1"};
    fleet.agents.reserve(servers);
    for (std::size_t i = 0; i < servers; ++i) {
        Draft::Agent agent;
        agent.name = "s" + std::to_string(i);
        agent.reachable = reachable;
        agent.worst = Verdict::ok;
        fleet.agents.push_back(std::move(agent));
    }
    return FleetWriter::toJson(fleet);
}

} // namespace morrowlamp::bench
