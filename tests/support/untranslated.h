#pragma once

#include "core/text/l10n.h"

#include <optional>
#include <string>

namespace morrowlamp::testing {

// The English text of the table that `shown` still carries although `text`'s language
// says it otherwise, if any: the whole text, or one of its pieces between placeholders
// with eight letters or more. The product's name, and words the language keeps as they
// are (the translation holds them too), do not count.
std::optional<std::string> untranslated(const std::string& shown, const L10n& text);

} // namespace morrowlamp::testing
