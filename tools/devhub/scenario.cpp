/*
 * Holds a list of snapshot texts and a position that walks round it. The built-in story is drafted
 * step by step and turned into JSON up front, while a folder's files are read whole without being
 * parsed. After that both kinds behave alike: current() reads the text at the position and step()
 * moves on first.
 */
#include "tools/devhub/scenario.h"

#include "core/model/fleet.h"
#include "core/model/fleet_writer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace morrowlamp::devhub {

namespace {

using Draft = Fleet::Draft;

Draft::Agent server(std::string name) {
    Draft::Agent agent;
    agent.name = std::move(name);
    agent.reachable = true;
    agent.worst = Verdict::ok;
    return agent;
}

Draft::Problem problem(std::string pack, std::string check, Verdict verdict, std::string text,
                       std::int64_t since) {
    return {std::move(pack), std::move(check), std::nullopt, verdict, std::move(text), since};
}

// A small fleet whose life goes round in eight steps: a disk fills up, a server goes
// down and is restarted by the hub, the disk is cleaned, a mail queue grows and drains.
Draft story(std::size_t step, const std::string& name) {
    // Each step is built from scratch, with nothing carried over from the one before. Step 0 shows
    // what every step has: the load warning on web2 and the locked backup.
    Draft fleet;
    fleet.hub = {name, "1.0"};
    auto web1 = server("web1");
    auto web2 = server("web2");
    web2.worst = Verdict::warn;
    web2.problems.push_back(problem("load", "cpu", Verdict::warn, "load 6.2 on 4 cores", 1000));
    auto db1 = server("db1");
    auto mail = server("mail");
    auto backup = server("backup");
    backup.locked = true;
    auto gateway = server("gateway-zürich");
    std::vector<Draft::AutoAct> actions;

    if (step >= 1 && step <= 4) {
        db1.worst = Verdict::bad;
        db1.problems.push_back(problem("disk", "free", Verdict::bad, "/var is 95% full", 2000));
    }
    if (step == 2 || step == 3) {
        web1.reachable = false;
        web1.error = "connection refused";
    }
    if (step == 3) {
        actions.push_back(
            {1, "web1", "restart nginx on web1", "restart", ActionState::running, std::nullopt});
    }
    // The same action, still with id 1, goes from running at step 3 to done from step 4 to 7, and
    // is gone when the story restarts at 0.
    if (step >= 4) {
        actions.push_back(
            {1, "web1", "restart nginx on web1", "restart", ActionState::done, std::nullopt});
    }
    if (step == 6) {
        mail.worst = Verdict::warn;
        mail.problems.push_back(
            problem("mail", "queue", Verdict::warn, "120 messages queued", 3000));
    }
    if (step == 5 || step == 6) {
        gateway.reachable = false;
        gateway.reach = Draft::Reach{"slow", "hub"};
    }
    // The agents are copied here, so changes to them must come before this line.
    fleet.agents = {web1, web2, db1, mail, backup, gateway};
    fleet.autoActions = actions;
    return fleet;
}

// Must exceed the highest step story() tests, now 6; step 7 is the calm one before the restart.
constexpr std::size_t storySteps = 8;

} // namespace

Scenario Scenario::builtin(const std::string& name) {
    Scenario out;
    for (std::size_t step = 0; step < storySteps; ++step) {
        out.steps_.push_back(FleetWriter::toJson(story(step, name)));
    }
    return out;
}

Scenario Scenario::folder(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    // An empty list must not get through: current() indexes it and step() divides by its size.
    if (files.empty()) {
        throw std::runtime_error(path.string() + " holds no .json snapshot files");
    }
    // Directory order is unspecified, hence the sort. It compares text, so "10.json" comes before
    // "2.json".
    std::sort(files.begin(), files.end());
    Scenario out;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        out.steps_.emplace_back(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
    }
    return out;
}

const std::string& Scenario::step() {
    // With eight steps, position 7 goes to 0. The first call gives the second snapshot, as
    // current() already gave the first.
    position_ = (position_ + 1) % steps_.size();
    return steps_[position_];
}

} // namespace morrowlamp::devhub
