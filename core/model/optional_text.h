#pragma once

#include "core/model/text.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace morrowlamp {

// A text of a decoded snapshot that may be absent, in the eight bytes of a Text, read
// as a std::optional<std::string_view> is. A present empty text carries a tag.
class OptionalText {
public:
    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}

    bool has_value() const noexcept { return text_.isTagged() || !text_.empty(); }
    explicit operator bool() const noexcept { return has_value(); }
    // Present, as with std::optional.
    const Text& operator*() const noexcept { return text_; }
    const Text* operator->() const noexcept { return &text_; }
    const Text& value() const {
        if (!has_value()) {
            throw std::bad_optional_access();
        }
        return text_;
    }
    // A view, as std::optional<std::string_view> gives: of the snapshot's text, or of
    // `otherwise`.
    std::string_view value_or(std::string_view otherwise) const noexcept {
        return has_value() ? text_.view() : otherwise;
    }

    friend bool operator==(const OptionalText& a, const OptionalText& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OptionalText& a, const std::optional<std::string>& b) {
        if (!b) {
            return !a.has_value();
        }
        return a.has_value() && *a == *b;
    }
    friend bool operator==(const OptionalText& a, std::nullopt_t) noexcept {
        return !a.has_value();
    }

private:
    friend class SnapshotArena;

    static constexpr unsigned presentEmpty = 1;

    Text text_; // empty with no tag: absent
};

static_assert(std::is_trivially_copyable_v<OptionalText>);

} // namespace morrowlamp
