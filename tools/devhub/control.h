#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace morrowlamp::devhub {

class HubState;
class Scenario;

// The control commands the development hub reads on standard input, one per line
// (listed in main.cpp and morrowlamp-devhub(1)): each changes the state and is
// answered "ok: COMMAND", or "error: REASON" and changes nothing.
class Control {
public:
    // `scenarioMutex` guards `scenario` against the scenario's own clock; `say` prints
    // an event line (a new pairing code).
    Control(HubState& state, Scenario& scenario, std::mutex& scenarioMutex,
            std::function<void(const std::string&)> say)
        : state_(state), scenario_(scenario), scenarioMutex_(scenarioMutex), say_(std::move(say)) {}

    std::string run(const std::string& line);

private:
    HubState& state_;
    Scenario& scenario_;
    std::mutex& scenarioMutex_;
    std::function<void(const std::string&)> say_;
};

} // namespace morrowlamp::devhub
