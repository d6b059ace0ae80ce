/*
 * Declares builders whose defaults let a test name just the values it cares about, so
 * problem("ok", "text") is complete. They nest from the inside out, ending in draft() for the raw
 * draft or fleet() for the built snapshot.
 */
#pragma once

// Short ways to write snapshots in tests: drafts of servers, problems and actions, and
// the snapshot made from them.

#include "core/model/fleet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp::testing {

using Draft = Fleet::Draft;

Draft::Problem problem(std::string verdict, std::string text, std::int64_t since = 1,
                       std::string check = "check", std::optional<std::string> instance = {},
                       std::string pack = "pack");

Draft::Agent reachable(std::string name, std::vector<Draft::Problem> problems = {},
                       std::string worst = "ok");
Draft::Agent down(std::string name, std::optional<std::string> error = {});
Draft::Agent unreachable(std::string name, std::string why);
// Takes a copy and returns it changed, so it wraps any other builder, as in locked(down("web1")).
Draft::Agent locked(Draft::Agent agent);

Draft::AutoAct action(std::int64_t id, std::string state, std::string server = "web1",
                      std::string text = "restarted", std::optional<std::string> name = {});

// Without actions the draft holds nullopt, which stays distinct from an empty list.
Draft draft(std::vector<Draft::Agent> agents,
            std::optional<std::vector<Draft::AutoAct>> actions = std::nullopt);
Fleet fleet(std::vector<Draft::Agent> agents,
            std::optional<std::vector<Draft::AutoAct>> actions = std::nullopt);

} // namespace morrowlamp::testing
