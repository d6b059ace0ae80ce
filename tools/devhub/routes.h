#pragma once

#include <chrono>
#include <functional>
#include <httplib.h>
#include <string>

namespace morrowlamp::devhub {

class HubState;

namespace Routes {
// With a charset named, httplib does not compress the answer: at its default
// strength, brotli would spend seconds on a large fleet.
inline constexpr const char* json = "application/json; charset=utf-8";

// The hub's API (pairing, the fleet, the long poll), the update manifest and the pages
// for people, on `server`, answering from `state`. A wait is held up to `hold`; `port`
// is read when a redirect names it, once the server is bound. `say` prints an event
// line (a new pairing code). `name` is the hub's own, as pairings and pages give it.
void install(httplib::Server& server, HubState& state, std::chrono::seconds hold, const int& port,
             const std::string& name, const std::function<void(const std::string&)>& say);
} // namespace Routes

} // namespace morrowlamp::devhub
