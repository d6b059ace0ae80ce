#pragma once

#include "core/model/unicode_text.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace morrowlamp {

// A word of the hub's vocabulary, read once where the hub's answer is decoded: one the
// program knows, as its enum, or any other, kept as the hub spelled it so that it
// still compares, hashes and prints as before. `Kind`'s first case, value 0, is
// `other`; `hubWords(Kind{})` (found by argument-dependent look-up) lists the known
// spellings by the enum's value, the first one empty.
template <class Kind> class HubWord {
public:
    HubWord() = default;
    // A known word, as the code names it.
    HubWord(Kind kind) noexcept : kind_(kind) {} // NOLINT(google-explicit-constructor)

    // Exact and case-sensitive, as the hub writes them: any other spelling, the empty
    // one included, is `other`.
    static HubWord read(std::string_view spelled) {
        HubWord word(known(spelled));
        if (word.kind_ == Kind{}) {
            word.other_.assign(spelled);
        }
        return word;
    }
    // The known word so spelled, or `other`; keeps nothing, allocates nothing.
    static Kind known(std::string_view spelled) noexcept {
        const auto words = hubWords(Kind{});
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i] == spelled) {
                return static_cast<Kind>(i);
            }
        }
        return Kind{};
    }

    Kind kind() const noexcept { return kind_; }
    // The hub's spelling.
    std::string_view text() const noexcept {
        return kind_ == Kind{} ? std::string_view(other_)
                               : hubWords(Kind{})[static_cast<std::size_t>(kind_)];
    }

    friend bool operator==(const HubWord& word, Kind kind) noexcept { return word.kind_ == kind; }
    // Other words compare under canonical equivalence, as every text of the hub does.
    friend bool operator==(const HubWord& a, const HubWord& b) {
        return a.kind_ == b.kind_ && (a.kind_ != Kind{} || UnicodeText::equal(a.other_, b.other_));
    }

    // Equal words hash alike.
    std::size_t hash() const {
        return kind_ == Kind{} ? UnicodeText::hash(other_)
                               : std::hash<std::size_t>{}(static_cast<std::size_t>(kind_));
    }

private:
    Kind kind_{};
    std::string other_;
};

} // namespace morrowlamp
