/*
 * Turns one line of text into calls on the shared hub state. The first word picks a branch, which
 * checks its arguments before calling any setter, so a rejected line returns its error early.
 * Branches that succeed fall through to the common "ok:" echo, except the request count, which
 * returns its own answer. Locking is left to HubState, apart from the scenario, which needs the
 * mutex it shares with the clock thread.
 */
#include "tools/devhub/control.h"

#include "tools/devhub/hub_state.h"
#include "tools/devhub/misbehaviour.h"
#include "tools/devhub/scenario.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace morrowlamp::devhub {

namespace {

// Reads a status and takes the rest of the line as the body: "404 not here" gives 404 and "not
// here". A missing body stays empty; a missing or out-of-range status gives nullopt.
std::optional<HubState::Override> overrideFrom(std::istringstream& words) {
    int status = 0;
    if (!(words >> status) || status < 0 || status > 999) {
        return std::nullopt;
    }
    std::string body;
    std::getline(words >> std::ws, body);
    return HubState::Override{status, body};
}

} // namespace

// Words a command does not read are ignored but still echoed: "step now" plays a step and answers
// "ok: step now".
std::string Control::run(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "step") {
        // The lock is held through setFleet, so snapshots are published in the order they were
        // played even when the clock steps at the same moment. HubState's own mutex is taken
        // inside this one; keep that order.
        const std::lock_guard lock(scenarioMutex_);
        state_.setFleet(scenario_.step());
    } else if (command == "set") {
        std::string path;
        // The path is the rest of the line, so it may contain spaces.
        std::getline(words >> std::ws, path);
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return "error: cannot read " + path;
        }
        state_.setFleet(std::string(std::istreambuf_iterator<char>(file), {}));
    } else if (command == "revoke") {
        state_.revokeAll();
    } else if (command == "code") {
        // The code goes out through say_ as its own event line, before the caller gets the "ok:
        // code" answer.
        say_("code: " + state_.newCode());
    } else if (command == "wait-status" || command == "fleet-status" ||
               command == "manifest-status") {
        const auto chosen = overrideFrom(words);
        if (!chosen) {
            return "error: " + command + " takes a status from 0 to 999";
        }
        if (command == "wait-status") {
            state_.setWaitOverride(chosen);
        } else if (command == "fleet-status") {
            state_.setFleetOverride(chosen);
        } else {
            state_.setManifest(chosen);
        }
    } else if (command == "busy") {
        // Both calls answer 503 with a Retry-After, as a hub under load does.
        int seconds = -1;
        if (!(words >> seconds) || seconds < 0) {
            return "error: busy takes the seconds of its Retry-After";
        }
        const HubState::Override busy{503, "The hub is busy.", seconds};
        state_.setWaitOverride(busy);
        state_.setFleetOverride(busy);
    } else if (command == "fleet-bytes") {
        long long bytes = -1;
        if (!(words >> bytes) || bytes < 2) {
            return "error: fleet-bytes takes a size of at least 2";
        }
        // The body is an empty JSON array padded to the exact size: 5 gives "[", three spaces and
        // "]". The two brackets are why 2 is the least size.
        std::string body(static_cast<std::size_t>(bytes), ' ');
        body.front() = '[';
        body.back() = ']';
        state_.setFleetOverride(HubState::Override{200, std::move(body)});
    } else if (command == "fleet-mode") {
        std::string mode;
        words >> mode;
        if (!Misbehaviour::known(mode)) {
            return "error: fleet-mode takes drip, cut, short, redirect-http or redirect-loop";
        }
        state_.setFleetMode(mode);
    } else if (command == "token-mode") {
        std::string mode;
        words >> mode;
        if (!Misbehaviour::knownTokenMode(mode)) {
            return "error: token-mode takes crlf, nul, empty, huge or spaces";
        }
        state_.setTokenMode(mode);
    } else if (command == "wait-mode") {
        std::string mode;
        words >> mode;
        // This command only switches churning on; "normal" switches it off.
        if (mode != "churn") {
            return "error: wait-mode takes churn";
        }
        state_.setChurning(true);
    } else if (command == "endless-headers") {
        state_.setEndlessHeaders(true);
    } else if (command == "redirect-to") {
        std::string base;
        words >> base;
        // rfind with position 0 matches only at the start, so this is a prefix test. Nothing after
        // the scheme is checked.
        if (base.rfind("https://", 0) != 0 && base.rfind("http://", 0) != 0) {
            return "error: redirect-to takes a base address such as https://127.0.0.1:8491";
        }
        state_.setRedirectTo(base);
    } else if (command == "requests") {
        std::string path;
        words >> path;
        // A path nobody has asked for answers with two zeros, not an error.
        const auto seen = state_.seen(path);
        return "ok: requests " + path + " " + std::to_string(seen.total) + " " +
               std::to_string(seen.withAuthorization);
    } else if (command == "delay") {
        long long milliseconds = -1;
        if (!(words >> milliseconds) || milliseconds < 0) {
            return "error: delay takes milliseconds";
        }
        state_.setDelay(std::chrono::milliseconds(milliseconds));
    } else if (command == "normal") {
        // Tokens, pairing codes, the snapshot and the request counts are left alone. So is the
        // manifest: manifest-status writes to the same slot as the file loaded at startup, so
        // clearing it here would also stop that file being served.
        state_.setWaitOverride(std::nullopt);
        state_.setFleetOverride(std::nullopt);
        state_.setFleetMode({});
        state_.setTokenMode({});
        state_.setChurning(false);
        state_.setRedirectTo({});
        state_.setEndlessHeaders(false);
        state_.setDelay(std::chrono::milliseconds(0));
    } else {
        return "error: unknown command " + command;
    }
    return "ok: " + line;
}

} // namespace morrowlamp::devhub
