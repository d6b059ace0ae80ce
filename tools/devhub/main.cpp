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
//   busy SECONDS                answer the wait and the fleet calls 503, Retry-After SECONDS
//   fleet-bytes N               answer the fleet call with a body of N bytes
//   fleet-mode MODE             answer the fleet call badly: "drip" (the snapshot one
//                               byte a second), "cut" (the connection closed halfway),
//                               "short" (the whole snapshot, then the connection closed
//                               1,000 bytes short of the length it announced),
//                               "redirect-http" (to the same path over http),
//                               "redirect-loop" (to itself, for ever)
//   token-mode MODE             pair with a token no client should keep: "crlf" (a
//                               header line after it), "nul" (a NUL inside), "empty",
//                               "huge" (over a megabyte), "spaces" (a space inside)
//   wait-mode churn             answer every wait call at once with a new generation,
//                               as a hub whose fleet changes all the time
//   endless-headers             answer every API call with a header field that never
//                               ends (after an interim 100 answer)
//   redirect-to BASE            answer every API call with a 307 to the same path
//                               under BASE (another origin)
//   requests PATH               say how many requests for PATH came in, and how many
//                               of them carried an Authorization header:
//                               "ok: requests PATH TOTAL WITH-AUTHORIZATION"
//   delay MILLISECONDS          hold every answer that long first
//   normal                      drop the chosen answers and the delay
#include "tools/devhub/certificates.h"
#include "tools/devhub/control.h"
#include "tools/devhub/hub_state.h"
#include "tools/devhub/options.h"
#include "tools/devhub/routes.h"
#include "tools/devhub/scenario.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <iterator>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <string>
#include <thread>

using namespace morrowlamp::devhub;

namespace {

std::mutex outputMutex;

void say(const std::string& line) {
    const std::lock_guard lock(outputMutex);
    std::cout << line << '\n' << std::flush; // whoever reads the output, reads it now
}

} // namespace

int main(int argc, char** argv) {
    const Options options = Options::parse(argc, argv);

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
        scenario.emplace(options.scenario == "builtin" ? Scenario::builtin(options.name)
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

    Routes::install(server, state, hold, port, options.name, say);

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
        Control control(state, *scenario, scenarioMutex, say);
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty()) {
                say(control.run(line));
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
