#pragma once

#include <httplib.h>
#include <string>

namespace morrowlamp::devhub {

// The fleet answered as a broken or hostile hub would, by the control command
// "fleet-mode MODE": "drip", "cut", "short", "redirect-http" or "redirect-loop"; and
// pairings answered with a token no client should keep, by "token-mode MODE": "crlf",
// "nul", "empty", "huge" or "spaces"; and every API call answered with a header that
// never ends, by "endless-headers".
namespace Misbehaviour {
bool known(const std::string& mode);
void answer(const std::string& mode, std::string fleet, const httplib::Request& request,
            httplib::Response& response, int port);
bool knownTokenMode(const std::string& mode);
std::string spoilt(const std::string& mode, std::string token);
void endlessHeader(httplib::Response& response);
} // namespace Misbehaviour

} // namespace morrowlamp::devhub
