#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <forward_list>
#include <string>
#include <string_view>

namespace morrowlamp {

// Texts from the hub are compared under Unicode canonical equivalence: two texts are
// equal when their NFC forms are, and ordered by the scalar values of those forms,
// which for UTF-8 is plain byte order. Texts that are already NFC (every ASCII text,
// and most Latin ones) are compared in place, without a copy.
class UnicodeText {
public:
    // True when every scalar of the text lies below U+0300; no such scalar
    // decomposes or combines, so the text is in NFC as it stands.
    static bool isQuickNFC(std::string_view text) noexcept {
        // U+0300 is the first scalar whose UTF-8 lead byte is 0xCC; continuation
        // bytes are all below it, so a byte scan decides. ASCII goes eight at a time.
        std::size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
        }
        for (; i < text.size(); ++i) {
            if (static_cast<unsigned char>(text[i]) >= 0xCC) {
                return false;
            }
        }
        return true;
    }

    // The NFC form of the text; a text that is not valid UTF-8 comes back unchanged.
    static std::string nfc(std::string_view text);

    static bool equal(std::string_view a, std::string_view b);
    // Negative, zero or positive as a sorts before, with, or after b.
    static int compare(std::string_view a, std::string_view b);

    // The text without white space and line breaks at either end: the Unicode space
    // separators, tab, line feed, vertical tab, form feed, carriage return and U+0085.
    static std::string_view trimmed(std::string_view text) noexcept;
    // A text from a hub as every view shows it: on one line, every control character
    // (C0, DEL, C1) and the line and paragraph separators a space; without the
    // bidirectional marks, embeddings, overrides and isolates and the zero-width
    // characters, which could reorder or hide what follows; a byte that is not UTF-8
    // U+FFFD. Longer than `longest` characters (grapheme clusters), it is cut to that
    // many, the last being "…": by default, what views allow a hub's name and every
    // other text of a hub; `unbounded` for a whole line of a view.
    static constexpr std::size_t shownLength = 120;
    static constexpr std::size_t unbounded = static_cast<std::size_t>(-1);
    static std::string shown(std::string_view text, std::size_t longest = shownLength);

    // Canonical keys for hash maps: the text itself when it is NFC already, else a
    // view of an NFC copy that lives as long as this object.
    class Keys {
    public:
        std::string_view key(std::string_view text) {
            return isQuickNFC(text) ? text : normalised(text);
        }

    private:
        std::string_view normalised(std::string_view text);

        std::forward_list<std::string> copies_; // stable, and free while empty
    };
};

} // namespace morrowlamp
