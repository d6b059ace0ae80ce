#pragma once

#include <httplib.h>
#include <string>

namespace morrowlamp::devhub {

// The fleet answered as a broken or hostile hub would, by the control command
// "fleet-mode MODE": "drip", "cut", "short", "redirect-http" or "redirect-loop".
namespace Misbehaviour {
bool known(const std::string& mode);
void answer(const std::string& mode, std::string fleet, const httplib::Request& request,
            httplib::Response& response, int port);
} // namespace Misbehaviour

} // namespace morrowlamp::devhub
