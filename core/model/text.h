#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace morrowlamp {

class SnapshotArena;

// A text of a snapshot, in eight bytes. A decoded snapshot's texts borrow from its
// arena, where each is stored once; a text made anywhere else owns a string of its
// own. Copying or moving a borrowed text on its own makes an owning copy, so a text
// never outlives what it points into; only a whole Fleet hands its texts over as
// they are, along with its arena.
//
// It reads as a std::string_view, and compares and orders as its bytes do, as a
// std::string would. (The snapshot's own comparisons use canonical equivalence.)
class Text {
public:
    // Made from any string, implicitly, as a std::string is.
    Text() noexcept = default;
    Text(std::string_view text) : bits_(text.empty() ? 0 : own(std::string(text))) {}
    Text(const char* text) : Text(std::string_view(text)) {}
    Text(const std::string& text) : Text(std::string_view(text)) {}
    Text(std::string&& text) : bits_(text.empty() ? 0 : own(std::move(text))) {}

    Text(const Text& other) : bits_(copyOf(other.bits_)) {}
    // A borrowed text moved on its own is copied, which may throw.
    Text(Text&& other) // NOLINT(performance-noexcept-move-constructor)
        : bits_(other.owned() ? std::exchange(other.bits_, 0) : copyOf(other.bits_)) {}
    Text& operator=(Text other) noexcept {
        std::swap(bits_, other.bits_);
        return *this;
    }
    ~Text() { release(bits_); }

    std::string_view view() const noexcept {
        if (owned()) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the bits hold a pointer
            return *reinterpret_cast<const std::string*>(bits_ & ~std::uintptr_t{1});
        }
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
    friend bool operator==(const Text& a, const Other& b) noexcept {
        return a.view() == std::string_view(b);
    }
    template <class Other>
    requires std::is_convertible_v<const Other&, std::string_view>
    friend std::strong_ordering operator<=>(const Text& a, const Other& b) noexcept {
        return a.view() <=> std::string_view(b);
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

    // Takes the other's text as it is, borrowed or owned, leaving it empty: for the
    // owner of the storage it borrows from, which moves along.
    void takeOver(Text& other) noexcept { std::swap(bits_, other.bits_); }

private:
    friend class SnapshotArena;

    // Below this, the bits are empty or a tag; an arena's entries start on even
    // addresses, an owned string's pointer has its lowest bit set.
    static constexpr std::uintptr_t tagStep = 4;
    static constexpr std::uintptr_t firstAddress = tagStep * tagLimit;

    bool owned() const noexcept { return (bits_ & 1) != 0; }

    static std::uintptr_t own(std::string text) {
        return reinterpret_cast<std::uintptr_t>(new std::string(std::move(text))) | 1;
    }
    static std::uintptr_t copyOf(std::uintptr_t bits) {
        if (bits < firstAddress) {
            return bits;
        }
        if ((bits & 1) != 0) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the bits hold a pointer
            return own(*reinterpret_cast<const std::string*>(bits & ~std::uintptr_t{1}));
        }
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the bits hold a pointer
        return own(std::string(entry(reinterpret_cast<const unsigned char*>(bits))));
    }
    static void release(std::uintptr_t bits) noexcept {
        if ((bits & 1) != 0) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the bits hold a pointer
            delete reinterpret_cast<std::string*>(bits & ~std::uintptr_t{1});
        }
    }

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

} // namespace morrowlamp
