#pragma once

#include "core/text/l10n.h"

#include <optional>
#include <string>

namespace morrowlamp {

// The secret store keeping the token from the program: locked, or not running.
enum class KeyringTrouble { locked, absent };

// What the menu says of a keyring that keeps the tokens of `hubs` (their names) from the
// program; with no hub paired, of the pairing to come.
std::string keyringTroubleText(KeyringTrouble trouble, const std::optional<std::string>& hubs,
                               const L10n& text);

} // namespace morrowlamp
