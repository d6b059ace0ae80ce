#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

namespace morrowlamp {

class SnapshotArena;

// A text of a decoded snapshot, in eight bytes: a view of an entry in the snapshot's
// arena, where each text is stored once. Only the arena makes one; it is copied as a
// pointer is and lives as long as the arena it views, which the snapshot holds.
//
// It reads as a std::string_view. Texts compare as the hub means them, under canonical
// equivalence (the same NFC form), with each other and with strings.
class Text {
public:
    Text() noexcept = default;

    std::string_view view() const noexcept {
        if (bits_ < firstAddress) {
            return {};
        }
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the bits hold a pointer
        return entry(reinterpret_cast<const unsigned char*>(bits_));
    }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    explicit operator std::string() const { return str(); }

    std::size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return view().empty(); }
    const char* data() const noexcept { return view().data(); }

    // With anything that reads as a std::string_view: texts, strings, literals.
    template <class Other>
        requires std::is_convertible_v<const Other&, std::string_view>
    friend bool operator==(const Text& a, const Other& b) {
        return equal(a.view(), std::string_view(b));
    }
    friend std::ostream& operator<<(std::ostream& out, const Text& text);
    // Joined into a string, as a std::string joins.
    friend std::string operator+(std::string a, const Text& b) { return a.append(b.view()); }
    friend std::string operator+(const Text& a, std::string_view b) {
        return std::string(a.view()).append(b);
    }

    // A small number carried instead of a text, which reads as empty: how an optional
    // text says it is present but empty, and how a word of the hub's vocabulary says
    // which known word it is. From 1 to `tagLimit - 1`.
    static constexpr unsigned tagLimit = 16;
    static Text tagged(unsigned tag) noexcept {
        Text out;
        out.bits_ = std::uintptr_t{tag} * tagStep;
        return out;
    }
    // The tag carried, or 0 for a text.
    unsigned tag() const noexcept {
        return bits_ < firstAddress && bits_ % tagStep == 0 ? static_cast<unsigned>(bits_ / tagStep)
                                                            : 0;
    }
    bool isTagged() const noexcept { return tag() != 0; }

private:
    friend class SnapshotArena;

    // Below this, the bits are empty or a tag; above, the address of an arena's entry.
    static constexpr std::uintptr_t tagStep = 4;
    static constexpr std::uintptr_t firstAddress = tagStep * tagLimit;

    static bool equal(std::string_view a, std::string_view b);

    // An arena's entry: the length in base-128 digits, lowest first, then the bytes.
    static std::string_view entry(const unsigned char* at) noexcept {
        std::size_t length = 0;
        unsigned shift = 0;
        while ((*at & 0x80) != 0) {
            length |= std::size_t{*at++ & 0x7Fu} << shift;
            shift += 7;
        }
        length |= std::size_t{*at++} << shift;
        return {reinterpret_cast<const char*>(at), length};
    }

    std::uintptr_t bits_ = 0;
};

static_assert(std::is_trivially_copyable_v<Text> && sizeof(Text) == sizeof(void*));

} // namespace morrowlamp
