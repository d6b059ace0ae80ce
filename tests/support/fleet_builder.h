#pragma once

// Short ways to write snapshots in tests.

#include "core/model/fleet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp::testing {

Fleet::Problem problem(std::string verdict, std::string text, std::int64_t since = 1,
                       std::string check = "check", std::optional<std::string> instance = {},
                       std::string pack = "pack");

Fleet::Agent reachable(std::string name, std::vector<Fleet::Problem> problems = {},
                       std::string worst = "ok");
Fleet::Agent down(std::string name, std::optional<std::string> error = {});
Fleet::Agent unreachable(std::string name, std::string why);
Fleet::Agent locked(Fleet::Agent agent);

Fleet::AutoAct action(std::int64_t id, std::string state, std::string server = "web1",
                      std::string text = "restarted", std::optional<std::string> name = {});

Fleet fleet(std::vector<Fleet::Agent> agents,
            std::optional<std::vector<Fleet::AutoAct>> actions = std::nullopt);

} // namespace morrowlamp::testing
