#pragma once

#include "core/model/boxed.h"
#include "core/model/hub_word.h"
#include "core/model/optional_text.h"
#include "core/model/records.h"
#include "core/model/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace morrowlamp {

// The storage of one decoded snapshot: its texts, its lists and its rare records, in a
// few large blocks freed together with the snapshot. The decoder writes each value
// straight into its place in the snapshot, borrowed from here, so that nothing is
// copied twice. Words that repeat from server to server (pack and check names, rare
// verdicts, reasons, action names, errors) are stored once.
//
// Nothing stored here is ever destroyed one by one: it holds only records that need no
// destruction, whose texts and lists are views into this same arena.
class SnapshotArena {
public:
    // `expected`: about how many bytes the snapshot's JSON has, which sizes the blocks.
    explicit SnapshotArena(std::size_t expected);
    SnapshotArena(const SnapshotArena&) = delete;
    SnapshotArena& operator=(const SnapshotArena&) = delete;

    // The text, copied here.
    void put(Text& into, std::string_view text) { into.bits_ = store(text); }
    // The text, stored once however often it comes.
    void putWord(Text& into, std::string_view word) { into.bits_ = intern(word); }
    void put(OptionalText& into, std::string_view text) {
        text.empty() ? setPresentEmpty(into) : put(into.text_, text);
    }
    void putWord(OptionalText& into, std::string_view word) {
        word.empty() ? setPresentEmpty(into) : putWord(into.text_, word);
    }
    template <class Kind> void putWord(HubWordView<Kind>& into, std::string_view word) {
        const Kind kind = knownHubWord<Kind>(word);
        if (kind != Kind{}) {
            into.word_ = Text::tagged(static_cast<unsigned>(kind));
        } else {
            putWord(into.word_, word);
        }
    }

    // Room for `count` records here, for the caller to make each in its place, in order,
    // as it reads them (one pass over the memory). A snapshot whose reading fails
    // halfway is dropped unread, with its arena.
    template <class T> T* put(Records<T>& into, std::size_t count) {
        static_assert(alignof(T) <= alignof(std::uint64_t));
        static_assert(std::is_trivially_destructible_v<T>);
        if (count == 0) {
            into.block_ = nullptr;
            return nullptr;
        }
        auto* block = static_cast<std::uint64_t*>(
            allocate(sizeof(std::uint64_t) + count * sizeof(T), alignof(std::uint64_t)));
        *block = count;
        into.block_ = block;
        return reinterpret_cast<T*>(block + 1);
    }
    // Room for a list whose count comes only at its end, as a snapshot's servers do in a
    // single pass: up to `capacity` records, for the caller to make in place one after
    // another, in a block of their own that endList then cuts to the count where it
    // stands. Neither a scratch copy nor a second copy of the records, and the pages past
    // the count are never touched. One such list at a time.
    template <class T> T* beginList(std::size_t capacity) {
        static_assert(alignof(T) <= alignof(std::uint64_t));
        static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);
        return static_cast<T*>(beginListBlock(capacity * sizeof(T)));
    }
    // Ends the list begun last, with the first `count` of its records.
    template <class T> void endList(Records<T>& into, std::size_t count) {
        into.block_ = endListBlock(count, count * sizeof(T));
    }

    // One record, made here, for the caller to fill in place.
    template <class T> T& put(Boxed<T>& into) {
        static_assert(std::is_trivially_destructible_v<T>);
        T* made = new (allocate(sizeof(T), alignof(T))) T();
        into.item_ = made;
        return *made;
    }

    // Gives back what only decoding needed (the index of stored words).
    void finish() noexcept;

private:
    static void setPresentEmpty(OptionalText& into) {
        into.text_ = Text::tagged(OptionalText::presentEmpty);
    }

    // Most texts are short: one byte of length, then the bytes, inline.
    std::uintptr_t store(std::string_view text) {
        if (text.empty() || text.size() > 0x7F) {
            return text.empty() ? 0 : storeLong(text);
        }
        auto* at = static_cast<unsigned char*>(allocate(1 + text.size(), 1));
        at[0] = static_cast<unsigned char>(text.size());
        std::memcpy(at + 1, text.data(), text.size());
        return reinterpret_cast<std::uintptr_t>(at);
    }
    std::uintptr_t storeLong(std::string_view text);
    std::uintptr_t intern(std::string_view word);
    // `alignment`: a power of two.
    void* allocate(std::size_t size, std::size_t alignment) {
        const std::size_t skip = -reinterpret_cast<std::uintptr_t>(next_) & (alignment - 1);
        if (skip + size <= static_cast<std::size_t>(end_ - next_)) {
            std::byte* out = next_ + skip;
            next_ = out + size;
            return out;
        }
        return allocateInNewBlock(size);
    }
    void* allocateInNewBlock(std::size_t size);
    void* beginListBlock(std::size_t bytes);
    const std::uint64_t* endListBlock(std::size_t count, std::size_t bytes);

    // Blocks come from malloc, so that a list's block can be cut to size where it stands.
    struct Free {
        void operator()(std::byte* block) const noexcept { std::free(block); }
    };
    using Block = std::unique_ptr<std::byte, Free>;
    static Block newBlock(std::size_t size);

    std::size_t blockSize_;
    std::vector<Block> blocks_;
    std::size_t openList_ = 0; // the index in blocks_ of the list begun last
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
    // The stored words, by their hash: open addressing, at most half full. A map of
    // strings would chase a pointer and call memcmp for each of the snapshot's words.
    struct Word {
        std::uint64_t hash = 0;
        std::uintptr_t stored = 0; // 0: an empty slot
    };
    void growWords();
    std::vector<Word> words_;
    std::size_t wordCount_ = 0;
};

} // namespace morrowlamp
