// morrowlamp-devhub: a hub for development and tests, over real HTTPS on loopback.
//
//   morrowlamp-devhub [--port N] [--state DIR] [--scenario builtin|FOLDER]
//                     [--step SECONDS] [--hold SECONDS] [--manifest FILE]
//                     [--certificate-name NAME] [--self-signed]
//
// --certificate-name makes the hub's certificate out to NAME alone, as a hub with a
// certificate for another name would present. --self-signed serves a certificate no
// authority signed (made once per state folder), as many hubs at home do.
//
// With --manifest it also plays the product site, serving FILE as the update
// manifest (at the path the application asks for).
//
// Standard output, one line per event, flushed at once (scripts read it):
//   listening: https://127.0.0.1:N
//   ca: PATH-OF-THE-AUTHORITY-CERTIFICATE   (not when self-signed)
//   fingerprint: AB:CD:…   (the certificate's SHA-256 fingerprint)
//   code: XXXX-XXXX        (each new one-time pairing code)
//
// Standard input takes control commands, one per line, each answered "ok: COMMAND"
// or "error: REASON":
//   step                        play the scenario's next snapshot
//   set FILE                    serve FILE's bytes as the snapshot (a new generation)
//   revoke                      forget every token
//   code                        print a new pairing code
//   wait-status N [BODY]        answer the wait call with status N and BODY
//   fleet-status N [BODY]       answer the fleet call with status N and BODY
//   manifest-status N [BODY]    answer the update manifest with status N and BODY
//   fleet-bytes N               answer the fleet call with a body of N bytes
//   fleet-mode MODE             answer the fleet call badly: "drip" (the snapshot one
//                               byte a second), "cut" (the connection closed halfway),
//                               "short" (the whole snapshot, then the connection closed
//                               1,000 bytes short of the length it announced),
//                               "redirect-http" (to the same path over http),
//                               "redirect-loop" (to itself, for ever)
//   wait-mode churn             answer every wait call at once with a new generation,
//                               as a hub whose fleet changes all the time
//   redirect-to BASE            answer every API call with a 307 to the same path
//                               under BASE (another origin)
//   requests PATH               say how many requests for PATH came in, and how many
//                               of them carried an Authorization header:
//                               "ok: requests PATH TOTAL WITH-AUTHORIZATION"
//   delay MILLISECONDS          hold every answer that long first
//   normal                      drop the chosen answers and the delay
#include "core/build_config.h"
#include "core/model/json_writer.h"
#include "core/updates/updates.h"
#include "tools/devhub/certificates.h"
#include "tools/devhub/hub_state.h"
#include "tools/devhub/scenario.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <simdjson.h>
#include <sstream>
#include <string>
#include <thread>

namespace {

using morrowlamp::JsonWriter;
using morrowlamp::devhub::Certificates;
using morrowlamp::devhub::HubState;
using morrowlamp::devhub::Scenario;

std::mutex outputMutex;

void say(const std::string& line) {
    const std::lock_guard lock(outputMutex);
    std::cout << line << std::endl;
}

struct Options {
    int port = 8490;
    std::filesystem::path state;
    std::string scenario = "builtin";
    int stepSeconds = 5;
    int holdSeconds = 30;
    std::optional<std::filesystem::path> manifest;
    std::string certificateName;
    bool selfSigned = false;
};

constexpr const char* synopsis =
    "usage: morrowlamp-devhub [--port N] [--state DIR] [--scenario builtin|FOLDER] "
    "[--step SECONDS] [--hold SECONDS] [--manifest FILE] [--certificate-name NAME] "
    "[--self-signed]\n";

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
           "  -h, --help              show this help and exit\n"
           "  -v, --version           show the version and exit\n\n"
           "Commands on standard input are listed in morrowlamp-devhub(1).\n";
    std::exit(0);
}

int number(const std::string& text, const std::string& option) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used == text.size() && value >= 0) {
            return value;
        }
    } catch (const std::exception&) {
    }
    usage(option + " takes a whole number, not " + text);
}

std::filesystem::path defaultState() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
        return std::filesystem::path(state) / "morrowlamp-devhub";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / ".local/state/morrowlamp-devhub";
}

Options parse(int argc, char** argv) {
    Options options;
    options.state = defaultState();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
    if (options.port > 65535) {
        usage("no such port");
    }
    return options;
}

std::string bearer(const httplib::Request& request) {
    const auto header = request.get_header_value("Authorization");
    return header.rfind("Bearer ", 0) == 0 ? header.substr(7) : std::string();
}

// With a charset named, httplib does not compress the answer: at its default
// strength, brotli would spend seconds on a large fleet.
constexpr const char* json = "application/json; charset=utf-8";

void answer(httplib::Response& response, int status, const std::string& body, const char* type) {
    response.status = status;
    response.set_content(body, type);
}

std::string page(const std::string& title, const std::string& text) {
    const auto escape = [](const std::string& raw) {
        std::string out;
        for (const char c : raw) {
            switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
            }
        }
        return out;
    };
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + escape(title) +
           "</title></head><body><h1>" + escape(title) + "</h1><p>" + escape(text) +
           "</p></body></html>\n";
}

// The fleet answered as a broken or hostile hub would.
void misbehave(const std::string& mode, std::string fleet, const httplib::Request& request,
               httplib::Response& response, int port) {
    if (mode == "redirect-http") {
        response.set_redirect("http://127.0.0.1:" + std::to_string(port) + request.target);
    } else if (mode == "redirect-loop") {
        response.set_redirect(request.target);
    } else if (mode == "short") {
        auto body = std::make_shared<std::string>(std::move(fleet));
        response.set_content_provider(
            body->size() + 1000, json,
            [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return offset < body->size() &&
                       sink.write(body->data() + offset, body->size() - offset);
            });
    } else if (mode == "drip") {
        auto body = std::make_shared<std::string>(std::move(fleet));
        response.set_content_provider(
            body->size(), json, [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                return sink.is_writable() && sink.write(body->data() + offset, 1);
            });
    } else {
        // Half the snapshot, then the connection closes under the declared length.
        auto body = std::make_shared<std::string>(std::move(fleet));
        response.set_content_provider(
            body->size(), json, [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset >= body->size() / 2) {
                    return false;
                }
                return sink.write(body->data() + offset, body->size() / 2 - offset);
            });
    }
}

std::optional<HubState::Override> overrideFrom(std::istringstream& words) {
    int status = 0;
    if (!(words >> status) || status < 0 || status > 999) {
        return std::nullopt;
    }
    std::string body;
    std::getline(words >> std::ws, body);
    return HubState::Override{status, body};
}

// One control command; what to say back.
std::string control(const std::string& line, HubState& state, Scenario& scenario,
                    std::mutex& scenarioMutex) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "step") {
        const std::lock_guard lock(scenarioMutex);
        state.setFleet(scenario.step());
    } else if (command == "set") {
        std::string path;
        std::getline(words >> std::ws, path);
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return "error: cannot read " + path;
        }
        state.setFleet(std::string(std::istreambuf_iterator<char>(file), {}));
    } else if (command == "revoke") {
        state.revokeAll();
    } else if (command == "code") {
        say("code: " + state.newCode());
    } else if (command == "wait-status" || command == "fleet-status" ||
               command == "manifest-status") {
        const auto chosen = overrideFrom(words);
        if (!chosen) {
            return "error: " + command + " takes a status from 0 to 999";
        }
        if (command == "wait-status") {
            state.setWaitOverride(chosen);
        } else if (command == "fleet-status") {
            state.setFleetOverride(chosen);
        } else {
            state.setManifest(chosen);
        }
    } else if (command == "fleet-bytes") {
        long long bytes = -1;
        if (!(words >> bytes) || bytes < 2) {
            return "error: fleet-bytes takes a size of at least 2";
        }
        std::string body(static_cast<std::size_t>(bytes), ' ');
        body.front() = '[';
        body.back() = ']';
        state.setFleetOverride(HubState::Override{200, std::move(body)});
    } else if (command == "fleet-mode") {
        std::string mode;
        words >> mode;
        if (mode != "drip" && mode != "cut" && mode != "short" && mode != "redirect-http" &&
            mode != "redirect-loop") {
            return "error: fleet-mode takes drip, cut, short, redirect-http or redirect-loop";
        }
        state.setFleetMode(mode);
    } else if (command == "wait-mode") {
        std::string mode;
        words >> mode;
        if (mode != "churn") {
            return "error: wait-mode takes churn";
        }
        state.setChurning(true);
    } else if (command == "redirect-to") {
        std::string base;
        words >> base;
        if (base.rfind("https://", 0) != 0 && base.rfind("http://", 0) != 0) {
            return "error: redirect-to takes a base address such as https://127.0.0.1:8491";
        }
        state.setRedirectTo(base);
    } else if (command == "requests") {
        std::string path;
        words >> path;
        const auto seen = state.seen(path);
        return "ok: requests " + path + " " + std::to_string(seen.total) + " " +
               std::to_string(seen.withAuthorization);
    } else if (command == "delay") {
        long long milliseconds = -1;
        if (!(words >> milliseconds) || milliseconds < 0) {
            return "error: delay takes milliseconds";
        }
        state.setDelay(std::chrono::milliseconds(milliseconds));
    } else if (command == "normal") {
        state.setWaitOverride(std::nullopt);
        state.setFleetOverride(std::nullopt);
        state.setFleetMode({});
        state.setChurning(false);
        state.setRedirectTo({});
        state.setDelay(std::chrono::milliseconds(0));
    } else {
        return "error: unknown command " + command;
    }
    return "ok: " + line;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);

    // Signals are taken by one thread with sigwait, so that stopping is orderly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::optional<Certificates> certificates;
    std::optional<Scenario> scenario;
    std::string fingerprint;
    try {
        certificates.emplace(options.state, options.certificateName, options.selfSigned);
        fingerprint = certificates->fingerprint();
        scenario.emplace(options.scenario == "builtin" ? Scenario::builtin()
                                                       : Scenario::folder(options.scenario));
    } catch (const std::exception& error) {
        std::cerr << "morrowlamp-devhub: " << error.what() << "\n";
        return 1;
    }

    HubState state;
    std::mutex scenarioMutex;
    state.setFleet(scenario->current());
    if (options.manifest) {
        std::ifstream file(*options.manifest, std::ios::binary);
        if (!file) {
            std::cerr << "morrowlamp-devhub: cannot read " << options.manifest->string() << "\n";
            return 1;
        }
        state.setManifest(
            HubState::Override{200, std::string(std::istreambuf_iterator<char>(file), {})});
    }

    httplib::SSLServer server(certificates->certificate().c_str(), certificates->key().c_str());
    if (!server.is_valid()) {
        std::cerr << "morrowlamp-devhub: cannot load the certificate in " << options.state << "\n";
        return 1;
    }
    // Answers go out at once: with Nagle's algorithm and delayed acknowledgements a
    // small answer can sit for 40 ms, which is most of what a read should take.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    const auto hold = std::chrono::seconds(options.holdSeconds);
    int port = -1; // known once bound; the redirects name it
    const auto delayed = [&state] {
        if (const auto delay = state.delay(); delay.count() > 0) {
            std::this_thread::sleep_for(delay);
        }
    };

    // Every request is counted, and the API sent elsewhere when asked, before routing.
    server.set_pre_routing_handler(
        [&state](const httplib::Request& request, httplib::Response& response) {
            state.noteRequest(request.path, request.has_header("Authorization"));
            if (const auto base = state.redirectTo();
                !base.empty() && request.path.rfind("/api/", 0) == 0) {
                response.set_redirect(base + request.target, 307);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

    server.Post("/api/v1/apps/pair", [&](const httplib::Request& request,
                                         httplib::Response& response) {
        delayed();
        simdjson::dom::parser parser;
        simdjson::dom::object body;
        std::string_view code;
        if (parser.parse(request.body).get_object().get(body) != simdjson::SUCCESS ||
            body["code"].get_string().get(code) != simdjson::SUCCESS) {
            answer(response, 400, "The request needs a JSON object with a code.", "text/plain");
            return;
        }
        const auto token = state.pair(std::string(code));
        if (!token) {
            answer(response, 403, "This code is wrong or has expired. Ask the hub for a new one.",
                   "text/plain");
            return;
        }
        JsonWriter out;
        out.beginObject().key("token").string(*token).key("user").string("developer");
        out.key("hub").string("devhub").endObject();
        answer(response, 200, out.text(), json);
        say("code: " + state.newCode());
    });

    const auto guarded = [&](auto handler) {
        return [&state, &delayed, handler](const httplib::Request& request,
                                           httplib::Response& response) {
            delayed();
            if (!state.authorized(bearer(request))) {
                answer(response, 401, "This app is not paired with the hub.", "text/plain");
                return;
            }
            handler(request, response);
        };
    };

    server.Get("/api/v1/fleet",
               guarded([&](const httplib::Request& request, httplib::Response& response) {
                   if (const auto mode = state.fleetMode(); !mode.empty()) {
                       misbehave(mode, state.fleet(), request, response, port);
                       return;
                   }
                   if (const auto chosen = state.fleetOverride()) {
                       answer(response, chosen->status, chosen->body, json);
                       return;
                   }
                   answer(response, 200, state.fleet(), json);
               }));

    server.Get("/api/v1/fleet/wait",
               guarded([&](const httplib::Request& request, httplib::Response& response) {
                   if (const auto chosen = state.waitOverride()) {
                       answer(response, chosen->status, chosen->body, json);
                       return;
                   }
                   std::uint64_t since = 0;
                   try {
                       since = std::stoull(request.get_param_value("since"));
                   } catch (const std::exception&) {
                       answer(response, 400, "since must be a generation number", "text/plain");
                       return;
                   }
                   const auto gen = state.waitForChange(since, hold);
                   JsonWriter out;
                   out.beginObject().key("gen").unsignedNumber(gen).endObject();
                   answer(response, 200, out.text(), json);
               }));

    server.Get("/" + std::string(morrowlamp::Updates::manifestPath),
               [&](const httplib::Request&, httplib::Response& response) {
                   delayed();
                   const auto manifest = state.manifest();
                   if (!manifest) {
                       answer(response, 404, "No update manifest here.", "text/plain");
                       return;
                   }
                   answer(response, manifest->status, manifest->body, json);
               });

    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        answer(response, 200, page("devhub", "The Morrowlamp development hub."), "text/html");
    });
    server.Get(R"(/agents/([^/]+)/)",
               [](const httplib::Request& request, httplib::Response& response) {
                   const std::string name = httplib::detail::decode_url(request.matches[1], false);
                   answer(response, 200, page(name, "Server " + name + " on devhub."), "text/html");
               });

    port = options.port == 0 ? server.bind_to_any_port("127.0.0.1")
                             : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port < 0) {
        std::cerr << "morrowlamp-devhub: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }

    std::atomic<bool> stopping = false;
    std::thread signalWatcher([&] {
        int received = 0;
        while (sigwait(&signals, &received) == 0 && received == SIGPIPE) {
        }
        stopping = true;
        state.shutDown();
        server.stop();
    });
    signalWatcher.detach();

    std::thread clock([&] {
        while (!stopping && options.stepSeconds > 0) {
            std::this_thread::sleep_for(std::chrono::seconds(options.stepSeconds));
            if (!stopping) {
                const std::lock_guard lock(scenarioMutex);
                state.setFleet(scenario->step());
            }
        }
    });
    clock.detach();

    std::thread commands([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty()) {
                say(control(line, state, *scenario, scenarioMutex));
            }
        }
    });
    commands.detach();

    say("listening: https://127.0.0.1:" + std::to_string(port));
    if (!certificates->authority().empty()) {
        say("ca: " + std::filesystem::absolute(certificates->authority()).string());
    }
    say("fingerprint: " + fingerprint);
    say("code: " + state.newCode());
    server.listen_after_bind();
    return 0;
}
