#pragma once

#include "core/model/text.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace morrowlamp {

// A text that may be absent, in the eight bytes of a Text, used as a
// std::optional<std::string> is. A present empty text carries a tag.
class OptionalText {
public:
    // Made from a text, nothing or a std::optional<std::string>, implicitly.
    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    OptionalText(Text text) : text_(text.empty() ? Text::tagged(presentEmpty) : std::move(text)) {}
    OptionalText(std::string_view text) : OptionalText(Text(text)) {}
    OptionalText(const char* text) : OptionalText(Text(text)) {}
    OptionalText(const std::string& text) : OptionalText(Text(text)) {}
    OptionalText(std::string&& text) : OptionalText(Text(std::move(text))) {}
    OptionalText(const std::optional<std::string>& text) {
        if (text) {
            *this = OptionalText(*text);
        }
    }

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
    std::string value_or(std::string_view otherwise) const {
        return std::string(has_value() ? text_.view() : otherwise);
    }
    void reset() noexcept { text_ = Text(); }
    template <class... Args> Text& emplace(Args&&... args) {
        *this = OptionalText(Text(std::forward<Args>(args)...));
        return text_;
    }

    friend bool operator==(const OptionalText& a, const OptionalText& b) noexcept {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OptionalText& a, const std::optional<std::string>& b) noexcept {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OptionalText& a, std::nullopt_t) noexcept {
        return !a.has_value();
    }

    // As Text::takeOver.
    void takeOver(OptionalText& other) noexcept { text_.takeOver(other.text_); }

private:
    friend class SnapshotArena;

    static constexpr unsigned presentEmpty = 1;

    Text text_; // empty with no tag: absent
};

} // namespace morrowlamp
