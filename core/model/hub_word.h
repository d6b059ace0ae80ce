#pragma once

#include "core/model/text.h"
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
// spellings by the enum's value, the first one empty. A known word takes no storage:
// its Text carries the enum's value as a tag.
template <class Kind> class HubWord {
public:
    HubWord() = default;
    // A known word, as the code names it.
    HubWord(Kind kind) noexcept // NOLINT(google-explicit-constructor)
        : word_(kind == Kind{} ? Text() : Text::tagged(static_cast<unsigned>(kind))) {}

    // Exact and case-sensitive, as the hub writes them: any other spelling, the empty
    // one included, is `other`.
    static HubWord read(std::string_view spelled) {
        const Kind kind = known(spelled);
        HubWord word(kind);
        if (kind == Kind{}) {
            word.word_ = Text(spelled);
        }
        return word;
    }
    // The known word so spelled, or `other`; keeps nothing, allocates nothing.
    static Kind known(std::string_view spelled) noexcept {
        // Words are short: a byte loop beats a call to memcmp.
        const auto words = hubWords(Kind{});
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i].size() != spelled.size()) {
                continue;
            }
            std::size_t at = 0;
            while (at < spelled.size() && words[i][at] == spelled[at]) {
                ++at;
            }
            if (at == spelled.size()) {
                return static_cast<Kind>(i);
            }
        }
        return Kind{};
    }

    Kind kind() const noexcept { return static_cast<Kind>(word_.tag()); }
    // The hub's spelling.
    std::string_view text() const noexcept {
        const Kind kind = this->kind();
        return kind == Kind{} ? word_.view() : hubWords(Kind{})[static_cast<std::size_t>(kind)];
    }

    friend bool operator==(const HubWord& word, Kind kind) noexcept { return word.kind() == kind; }
    // Other words compare under canonical equivalence, as every text of the hub does.
    friend bool operator==(const HubWord& a, const HubWord& b) {
        return a.kind() == b.kind() &&
               (a.kind() != Kind{} || UnicodeText::equal(a.word_.view(), b.word_.view()));
    }

private:
    friend class SnapshotArena;

    static_assert(hubWords(Kind{}).size() <= Text::tagLimit);

    Text word_; // a known word's tag, or another word's spelling
};

} // namespace morrowlamp
