#include "core/model/unicode_text.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <utf8proc.h>

namespace morrowlamp {

std::string UnicodeText::nfc(std::string_view text) {
    if (isQuickNFC(text)) {
        return std::string(text);
    }
    utf8proc_uint8_t* out = nullptr;
    const auto length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &out,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
    if (length < 0) {
        return std::string(text);
    }
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

bool UnicodeText::equal(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    if (isQuickNFC(a) && isQuickNFC(b)) {
        return false;
    }
    return nfc(a) == nfc(b);
}

int UnicodeText::compare(std::string_view a, std::string_view b) {
    if (isQuickNFC(a) && isQuickNFC(b)) {
        return a.compare(b);
    }
    return std::string_view(nfc(a)).compare(nfc(b));
}

std::size_t UnicodeText::hash(std::string_view text) {
    if (isQuickNFC(text)) {
        return std::hash<std::string_view>{}(text);
    }
    return std::hash<std::string>{}(nfc(text));
}

std::string_view UnicodeText::Keys::normalised(std::string_view text) {
    std::string normal = nfc(text);
    if (normal == text) {
        return text;
    }
    return copies_.emplace_front(std::move(normal));
}

} // namespace morrowlamp
