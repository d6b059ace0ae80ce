#include "bench/snapshot_generator.h"

#include "core/model/json_writer.h"

#include <random>

namespace morrowlamp::bench {

namespace {

const char* const prefixes[] = {"web", "db", "cache", "mail", "build", "edge", "queue", "api"};
const char* const special[] = {"zażółć", "Zürich-gw", "東京-edge", "łódź-db", "café-proxy"};
const char* const checks[][2] = {{"disk", "free"},  {"load", "cpu"},      {"mem", "swap"},
                                 {"tls", "expiry"}, {"systemd", "units"}, {"pg", "replication"}};
const char* const verdicts[] = {"bad", "warn", "warn", "unknown"};

Fleet::Problem makeProblem(std::mt19937_64& random, std::size_t index) {
    const auto* check = checks[random() % std::size(checks)];
    const char* verdict = verdicts[random() % std::size(verdicts)];
    return Fleet::Problem{
        check[0],
        check[1],
        random() % 2 ? std::optional<std::string>("/srv/" + std::to_string(index)) : std::nullopt,
        verdict,
        std::string(check[0]) + " " + check[1] + " at " + std::to_string(random() % 100) + "%",
        static_cast<std::int64_t>(1'700'000'000 + random() % 1'000'000)};
}

Fleet makeFleet(std::size_t servers, std::mt19937_64& random) {
    Fleet fleet;
    fleet.hub = {"hub.example.lan", "2.4.1"};
    fleet.agents.reserve(servers);
    for (std::size_t i = 0; i < servers; ++i) {
        Fleet::Agent agent;
        agent.name = (i % 50 == 7 ? std::string(special[i % std::size(special)])
                                  : std::string(prefixes[i % std::size(prefixes)])) +
                     "-" + std::to_string(i);
        agent.reachable = true;
        agent.worst = "ok";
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
                agent.reach = Fleet::Reach{"slow", "hub"};
            } else {
                agent.error = "connection refused";
            }
        } else if (roll == 12) {
            agent.locked = true;
        }
        fleet.agents.push_back(std::move(agent));
    }
    std::vector<Fleet::AutoAct> actions;
    for (std::size_t i = 0; i < servers / 200 + 1; ++i) {
        actions.push_back({static_cast<std::int64_t>(i + 1), fleet.agents[(i * 37) % servers].name,
                           "restart service", "restart", i % 3 ? "done" : "running", std::nullopt});
    }
    fleet.autoActions = std::move(actions);
    return fleet;
}

void change(Fleet& fleet, std::mt19937_64& random) {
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
                problem.text += " (again)";
            }
        }
    }
    for (auto& action : *fleet.autoActions) {
        if (action.state == "running" && random() % 2) {
            action.state = "done";
        }
    }
}

} // namespace

SnapshotGenerator::SnapshotGenerator(std::size_t servers, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    Fleet fleet = makeFleet(servers, random);
    first_ = toJson(fleet);
    change(fleet, random);
    next_ = toJson(fleet);
}

std::string SnapshotGenerator::toJson(const Fleet& fleet) {
    JsonWriter out;
    out.beginObject().key("hub").beginObject();
    out.key("name").string(fleet.hub.name).key("version").string(fleet.hub.version).endObject();
    out.key("agents").beginArray();
    for (const auto& agent : fleet.agents) {
        out.beginObject().key("name").string(agent.name).key("reachable").boolean(agent.reachable);
        if (agent.locked) {
            out.key("locked").boolean(*agent.locked);
        }
        out.key("worst").string(agent.worst);
        if (agent.error) {
            out.key("error").string(*agent.error);
        }
        out.key("problems").beginArray();
        for (const auto& problem : agent.problems) {
            out.beginObject().key("pack").string(problem.pack).key("check").string(problem.check);
            if (problem.instance) {
                out.key("instance").string(*problem.instance);
            }
            out.key("verdict").string(problem.verdict).key("text").string(problem.text);
            out.key("since").number(problem.since).endObject();
        }
        out.endArray();
        if (agent.reach) {
            out.key("reach").beginObject().key("why").string(agent.reach->why);
            out.key("by").string(agent.reach->by).endObject();
        }
        out.endObject();
    }
    out.endArray();
    if (fleet.autoActions) {
        out.key("auto").beginArray();
        for (const auto& action : *fleet.autoActions) {
            out.beginObject().key("id").number(action.id).key("server").string(action.server);
            out.key("text").string(action.text);
            if (action.action) {
                out.key("action").string(*action.action);
            }
            out.key("state").string(action.state).endObject();
        }
        out.endArray();
    }
    out.endObject();
    return out.text();
}

} // namespace morrowlamp::bench
