#pragma once

#include "core/model/text.h"
#include "core/model/unicode_text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace morrowlamp {

// Words of the hub's vocabulary, read once where the hub's answer is decoded: one the
// program knows, as its enum, or any other, kept as the hub spelled it so that it still
// compares and prints as before. `Kind`'s first case, value 0, is `other`;
// `hubWords(Kind{})` (found by argument-dependent look-up) lists the known spellings by
// the enum's value, the first one empty.
//
// The known word so spelled, or `other`: exact and case-sensitive, as the hub writes
// them, so any other spelling, the empty one included, is `other`. Allocates nothing.
template <class Kind> Kind knownHubWord(std::string_view spelled) noexcept {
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

// A word as a decoded snapshot holds it, in the eight bytes of a Text: a known word
// takes no storage, its Text carrying the enum's value as a tag; another is a view of
// its spelling in the snapshot's arena. Only the arena makes another word.
template <class Kind> class HubWordView {
public:
    HubWordView() noexcept = default;
    // A known word, as the code names it.
    HubWordView(Kind kind) noexcept // NOLINT(google-explicit-constructor)
        : word_(kind == Kind{} ? Text() : Text::tagged(static_cast<unsigned>(kind))) {}

    Kind kind() const noexcept { return static_cast<Kind>(word_.tag()); }
    // The hub's spelling.
    std::string_view text() const noexcept {
        const Kind kind = this->kind();
        return kind == Kind{} ? word_.view() : hubWords(Kind{})[static_cast<std::size_t>(kind)];
    }

    friend bool operator==(const HubWordView& word, Kind kind) noexcept {
        return word.kind() == kind;
    }
    // Other words compare under canonical equivalence, as every text of the hub does.
    friend bool operator==(const HubWordView& a, const HubWordView& b) {
        return a.kind() == b.kind() && (a.kind() != Kind{} || a.word_ == b.word_);
    }

private:
    friend class SnapshotArena;

    static_assert(hubWords(Kind{}).size() <= Text::tagLimit);

    Text word_; // a known word's tag, or another word's spelling
};

// A word that owns its spelling, for what outlives a snapshot (a change) and for
// snapshots made by hand; used as the view is.
template <class Kind> class HubWord {
public:
    HubWord() = default;
    // A known word, as the code names it.
    HubWord(Kind kind) noexcept : kind_(kind) {} // NOLINT(google-explicit-constructor)
    // The word a snapshot holds, copied out of it.
    explicit HubWord(const HubWordView<Kind>& word)
        : kind_(word.kind()), other_(kind_ == Kind{} ? word.text() : std::string_view()) {}

    static HubWord read(std::string_view spelled) {
        HubWord word(knownHubWord<Kind>(spelled));
        if (word.kind_ == Kind{}) {
            word.other_ = spelled;
        }
        return word;
    }
    static Kind known(std::string_view spelled) noexcept { return knownHubWord<Kind>(spelled); }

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

private:
    Kind kind_{};
    std::string other_; // another word's spelling
};

} // namespace morrowlamp
