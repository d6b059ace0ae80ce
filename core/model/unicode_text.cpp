/*
 * Cleans, shortens and compares UTF-8 text, one scalar at a time where it has to decode. trimmed
 * and shown both read through leading, which gives 0 for bytes that are not valid: trimmed stops
 * there, while shown puts in U+FFFD and moves on by one byte. equal and compare turn to nfc only
 * when a byte of 0xCC or above rules out the quick answer. Keys is the one part that keeps state
 * between calls, the copies its views point into.
 */
#include "core/model/unicode_text.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utf8proc.h>

namespace morrowlamp {

namespace {

bool isSpace(char32_t c) noexcept {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The scalar at the start of the text and its length in bytes; 0 for no valid one.
std::size_t leading(std::string_view text, char32_t& scalar) noexcept {
    utf8proc_int32_t c = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                    static_cast<utf8proc_ssize_t>(text.size()), &c);
    // Zero means empty input and a negative number a malformed or cut sequence; both leave the
    // caller's scalar as it was.
    if (n <= 0) {
        return 0;
    }
    scalar = static_cast<char32_t>(c);
    return static_cast<std::size_t>(n);
}

} // namespace

std::string_view UnicodeText::trimmed(std::string_view text) noexcept {
    char32_t c = 0;
    while (!text.empty()) {
        const auto n = leading(text, c);
        if (n == 0 || !isSpace(c)) {
            break;
        }
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        // Step back over continuation bytes to the start of the last scalar.
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const auto n = leading(text.substr(start), c);
        // The scalar must fill the whole tail. For a space followed by a stray 0x80, the step back
        // reaches the space, but leading gives 1 and not 2, so both bytes stay.
        if (n != text.size() - start || !isSpace(c)) {
            break;
        }
        text.remove_suffix(n);
    }
    return text;
}

std::string UnicodeText::shown(std::string_view text, std::size_t longest) {
    std::string out;
    out.reserve(std::min(text.size(), longest == unbounded ? text.size() : longest * 4 + 3));
    // Where each cluster kept so far began in `out`, up to the one past the limit.
    std::size_t clusters = 0;
    std::size_t cut = 0; // where the cluster numbered `longest` - 1 began
    utf8proc_int32_t state = 0;
    char32_t previous = 0;
    while (!text.empty()) {
        char32_t c = 0;
        auto n = leading(text, c);
        if (n == 0) {
            c = 0xFFFD;
            n = 1;
        }
        text.remove_prefix(n);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            c = ' ';
        } else if (c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
                   (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || c == 0x180E) {
            continue;
        }
        const bool starts = out.empty() || utf8proc_grapheme_break_stateful(
                                               static_cast<utf8proc_int32_t>(previous),
                                               static_cast<utf8proc_int32_t>(c), &state);
        previous = c;
        if (starts) {
            ++clusters;
            // With `longest` 3 and "abcd", c sets cut to 2; d is the fourth cluster, so `out` goes
            // back to "ab" and gains the ellipsis. "abc" has no fourth cluster and stays whole.
            if (clusters == longest) {
                cut = out.size();
            } else if (longest != unbounded && clusters > longest) {
                out.resize(cut);
                out += "\u2026";
                return out;
            }
        }
        utf8proc_uint8_t bytes[4];
        const auto written = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
        out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(written));
    }
    return out;
}

std::string UnicodeText::nfc(std::string_view text) {
    if (isQuickNFC(text)) {
        return std::string(text);
    }
    utf8proc_uint8_t* out = nullptr;
    const auto length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &out,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    // utf8proc allocates the result with malloc, so free releases it. Taking ownership before the
    // length check covers the failure path too, where the pointer is null.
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
    // Both are in NFC already and their bytes differ, so they cannot be equivalent.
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

std::string_view UnicodeText::Keys::normalised(std::string_view text) {
    std::string normal = nfc(text);
    if (normal == text) {
        return text;
    }
    // List nodes do not move, so earlier views hold even for short strings stored inside the
    // string object itself.
    return copies_.emplace_front(std::move(normal));
}

} // namespace morrowlamp
