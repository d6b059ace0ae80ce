#pragma once

#include <string_view>

namespace morrowlamp {

// The hub's API as this program calls it: the client builds its requests on these
// paths, the development hub serves them.
namespace HubPaths {
inline constexpr std::string_view api = "/api/"; // everything under it wants a token
inline constexpr std::string_view fleet = "/api/v1/fleet";
inline constexpr std::string_view fleetWait = "/api/v1/fleet/wait";
inline constexpr std::string_view pair = "/api/v1/apps/pair";
// A server's page for people: agents/NAME/ on the hub's address.
inline constexpr std::string_view serverPages = "/agents/";
} // namespace HubPaths

} // namespace morrowlamp
