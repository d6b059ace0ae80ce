/*
 * Texts compare by NFC form through UnicodeText; a tagged or absent text streams as empty.
 */
#include "core/model/text.h"

#include "core/model/unicode_text.h"

#include <ostream>

namespace morrowlamp {

bool Text::equal(std::string_view a, std::string_view b) {
    return UnicodeText::equal(a, b);
}

std::ostream& operator<<(std::ostream& out, const Text& text) {
    return out << text.view();
}

} // namespace morrowlamp
