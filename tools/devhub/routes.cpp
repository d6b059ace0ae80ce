/*
 * Wires the hub's addresses to `HubState`. A request first meets the pre-routing handler, which
 * counts it and may answer it outright; otherwise it reaches its route, where the API and the
 * manifest wait out any configured delay first. The fleet routes also pass through `guarded`,
 * which wants a bearer token, and pairing is where a client gets one. The handlers run after
 * `install` has returned, possibly on several threads at once, and hold `state` and `port` by
 * reference, so both must outlive the server.
 */
#include "tools/devhub/routes.h"

#include "core/hub/hub_paths.h"
#include "core/model/json_writer.h"
#include "core/updates/updates.h"
#include "tools/devhub/hub_state.h"
#include "tools/devhub/misbehaviour.h"

#include <simdjson.h>
#include <thread>

namespace morrowlamp::devhub {

namespace {

using Routes::json;

// "Bearer abc" gives "abc". A missing header, another scheme or a lower-case "bearer" gives an
// empty string, which `guarded` hands to the state like any other token.
std::string bearer(const httplib::Request& request) {
    const auto header = request.get_header_value("Authorization");
    return header.rfind("Bearer ", 0) == 0 ? header.substr(7) : std::string();
}

void answer(httplib::Response& response, int status, const std::string& body, const char* type) {
    response.status = status;
    response.set_content(body, type);
}

std::string page(const std::string& title, const std::string& text) {
    // Working character by character keeps the ampersands it adds from being escaped again: "a<b"
    // becomes "a&lt;b". The text may come from the request's address, so it must not reach the
    // page as markup.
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

} // namespace

void Routes::install(httplib::Server& server, HubState& state, std::chrono::seconds hold,
                     const int& port, const std::string& name,
                     const std::function<void(const std::string&)>& say) {
    // The handlers below copy this closure, and the copy refers to `state` itself, not to anything
    // local to `install`. The sleep holds up the thread that serves the request.
    const auto delayed = [&state] {
        if (const auto delay = state.delay(); delay.count() > 0) {
            std::this_thread::sleep_for(delay);
        }
    };

    // Every request is counted, and the API sent elsewhere when asked, before routing.
    server.set_pre_routing_handler(
        [&state](const httplib::Request& request, httplib::Response& response) {
            // Counted before either early answer, so requests that never reach a route are
            // included. When both are switched on, the endless header wins over the redirect.
            state.noteRequest(request.path, request.has_header("Authorization"));
            if (state.endlessHeaders() && request.path.rfind(HubPaths::api, 0) == 0) {
                Misbehaviour::endlessHeader(response);
                return httplib::Server::HandlerResponse::Handled;
            }
            if (const auto base = state.redirectTo();
                !base.empty() && request.path.rfind(HubPaths::api, 0) == 0) {
                // Status 307 makes the client repeat the same method and body, so a pairing POST
                // stays a POST. The target begins with a slash and carries the query.
                response.set_redirect(base + request.target, 307);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

    server.Post(std::string(HubPaths::pair), [&state, delayed, say,
                                              name](const httplib::Request& request,
                                                    httplib::Response& response) {
        delayed();
        // `code` is a view into memory the parser owns, so the parser must live until the code has
        // been copied for `pair`.
        simdjson::dom::parser parser;
        simdjson::dom::object body;
        std::string_view code;
        // Text that is not JSON, a value other than an object, and a missing or non-string code
        // all end here.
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
        out.key("hub").string(name).endObject();
        answer(response, 200, out.text(), json);
        // Only a successful pairing gets this far, so a wrong code leaves the printed one as it
        // was.
        say("code: " + state.newCode());
    });

    // Wraps a handler so that it runs only for an authorized token. The delay comes before the
    // check, so refusals are slowed as well.
    const auto guarded = [&state, delayed](auto handler) {
        return [&state, delayed, handler](const httplib::Request& request,
                                          httplib::Response& response) {
            delayed();
            if (!state.authorized(bearer(request))) {
                answer(response, 401, "This app is not paired with the hub.", "text/plain");
                return;
            }
            handler(request, response);
        };
    };

    server.Get(
        std::string(HubPaths::fleet),
        guarded([&state, &port](const httplib::Request& request, httplib::Response& response) {
            // A misbehaviour mode takes precedence over a chosen answer, and the ordinary snapshot
            // is served only when neither is set.
            if (const auto mode = state.fleetMode(); !mode.empty()) {
                Misbehaviour::answer(mode, state.fleet(), request, response, port);
                return;
            }
            if (const auto chosen = state.fleetOverride()) {
                answer(response, chosen->status, chosen->body, json);
                if (chosen->retryAfter) {
                    response.set_header("Retry-After", std::to_string(*chosen->retryAfter));
                }
                return;
            }
            answer(response, 200, state.fleet(), json);
        }));

    server.Get(
        std::string(HubPaths::fleetWait),
        guarded([&state, hold](const httplib::Request& request, httplib::Response& response) {
            if (const auto chosen = state.waitOverride()) {
                answer(response, chosen->status, chosen->body, json);
                if (chosen->retryAfter) {
                    response.set_header("Retry-After", std::to_string(*chosen->retryAfter));
                }
                return;
            }
            // A missing parameter reads as an empty string, on which `stoull` throws, as it does
            // on a number too large for it; both become a 400.
            std::uint64_t since = 0;
            try {
                since = std::stoull(request.get_param_value("since"));
            } catch (const std::exception&) {
                answer(response, 400, "since must be a generation number", "text/plain");
                return;
            }
            // Blocks this request's thread for as long as the state holds the call, on top of any
            // delay. The answer carries the generation alone, so a client fetches the fleet
            // separately.
            const auto gen = state.waitForChange(since, hold);
            JsonWriter out;
            out.beginObject().key("gen").unsignedNumber(gen).endObject();
            answer(response, 200, out.text(), json);
        }));

    // The path constant has no leading slash, which httplib needs to match it. Not wrapped in
    // `guarded`: the manifest is served without a token.
    server.Get("/" + std::string(morrowlamp::Updates::manifestPath),
               [&state, delayed](const httplib::Request&, httplib::Response& response) {
                   delayed();
                   const auto manifest = state.manifest();
                   if (!manifest) {
                       answer(response, 404, "No update manifest here.", "text/plain");
                       return;
                   }
                   answer(response, manifest->status, manifest->body, json);
               });

    server.Get("/", [name](const httplib::Request&, httplib::Response& response) {
        answer(response, 200, page(name, "The Morrowlamp development hub."), "text/html");
    });
    // The group takes one path segment, and the closing slash is required.
    server.Get(std::string(HubPaths::serverPages) + "([^/]+)/",
               [name](const httplib::Request& request, httplib::Response& response) {
                   // With false, a plus sign stays a plus sign and only percent escapes are
                   // decoded. The result may hold markup characters, which `page` escapes.
                   const std::string agent = httplib::detail::decode_url(request.matches[1], false);
                   answer(response, 200, page(agent, "Server " + agent + " on " + name + "."),
                          "text/html");
               });
}

} // namespace morrowlamp::devhub
