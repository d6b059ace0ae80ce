#pragma once

#include "core/hub/hub_error.h"
#include "core/text/l10n.h"

#include <string>

namespace morrowlamp {

// What the pairing window says when the hub did not pair: a few lines of the hub's own
// plain text where it gave some, otherwise a line of ours with the HTTP status. Never
// an empty line, never markup: a proxy's error page is named, not shown.
std::string pairFailureText(const HubError& error, const L10n& text);

} // namespace morrowlamp
