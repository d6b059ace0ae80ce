/*
 * Turns the command line into an `Options` in one pass from left to right, starting from the
 * defaults, so a repeated option takes its last value. Whatever cannot be used ends the program
 * inside `usage` with status 2, while help and version end it with 0 as soon as they are reached.
 * A caller therefore only ever gets back options that passed the checks here; whether files and
 * folders exist is not among them.
 */
#include "tools/devhub/options.h"

#include "core/build_config.h"

#include <charconv>
#include <cstdlib>
#include <iostream>

namespace morrowlamp::devhub {

namespace {

constexpr const char* synopsis =
    "usage: morrowlamp-devhub [--port N] [--state DIR] [--scenario builtin|FOLDER] "
    "[--step SECONDS] [--hold SECONDS] [--manifest FILE] [--certificate-name NAME] "
    "[--self-signed] [--name NAME]\n";

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "morrowlamp-devhub: " << problem << "\n" << synopsis;
    std::exit(2);
}

[[noreturn]] void help() {
    std::cout
        << synopsis
        << "\nA hub for developing and testing Morrowlamp, over HTTPS on 127.0.0.1.\n\n"
           "  --port N                the port to listen on (8490); 0 takes any free one\n"
           "  --state DIR             where its certificates live\n"
           "  --scenario builtin|DIR  the fleet to play: built in, or a folder's .json files\n"
           "  --step SECONDS          how often the scenario moves on (5; 0: on command)\n"
           "  --hold SECONDS          how long a wait call is held (30)\n"
           "  --manifest FILE         also serve FILE as the update manifest\n"
           "  --certificate-name NAME make the certificate out to NAME alone\n"
           "  --self-signed           serve a certificate no authority signed\n"
           "  --name NAME             the hub's own name, for several side by side (devhub)\n"
           "  -h, --help              show this help and exit\n"
           "  -v, --version           show the version and exit\n\n"
           "Commands on standard input are listed in morrowlamp-devhub(1).\n";
    std::exit(0);
}

// The whole text must be the number. "5s" stops the conversion at the "s" and is refused,
// "99999999999" overflows an int and sets the error, and "-1" converts but fails the sign check.
// Zero passes, as the port, step and hold options need.
int number(const std::string& text, const std::string& option) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size() && !text.empty() && value >= 0) {
        return value;
    }
    // No return follows because `usage` never comes back.
    usage(option + " takes a whole number, not " + text);
}

std::filesystem::path defaultState() {
    // A variable that is set but empty counts as unset; otherwise the state folder would become
    // relative to the working directory.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
        return std::filesystem::path(state) / "morrowlamp-devhub";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / ".local/state/morrowlamp-devhub";
}

} // namespace

Options Options::parse(int argc, char** argv) {
    Options options;
    // Set before the loop, so that `--state` replaces it.
    options.state = defaultState();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each call moves `i` on to the value it returns, so a branch must call it once only. The
        // next argument is taken whatever it looks like: `--name --port` names the hub "--port".
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            help();
        } else if (arg == "--version" || arg == "-v") {
            std::cout << "morrowlamp-devhub " << morrowlamp::build::version << "\n";
            std::exit(0);
        } else if (arg == "--name") {
            options.name = value();
            if (options.name.empty()) {
                usage("--name needs a name");
            }
        } else if (arg == "--port") {
            options.port = number(value(), arg);
        } else if (arg == "--state") {
            options.state = value();
        } else if (arg == "--scenario") {
            options.scenario = value();
        } else if (arg == "--step") {
            options.stepSeconds = number(value(), arg);
        } else if (arg == "--hold") {
            options.holdSeconds = number(value(), arg);
        } else if (arg == "--manifest") {
            options.manifest = value();
        } else if (arg == "--certificate-name") {
            options.certificateName = value();
        } else if (arg == "--self-signed") {
            options.selfSigned = true;
        } else {
            usage("unknown option " + arg);
        }
    }
    // Only the upper bound is left to check, as `number` refuses negatives. It looks at the final
    // value, so `--port 70000 --port 80` is accepted.
    if (options.port > 65535) {
        usage("no such port");
    }
    return options;
}

} // namespace morrowlamp::devhub
