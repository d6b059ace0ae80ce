#include "core/model/snapshot_arena.h"

#include "core/model/json_object.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace morrowlamp {

namespace {

// A block holds about a sixteenth of the JSON it comes from, so that the unused end
// of the last one stays small beside the snapshot; a request over a quarter of a
// block gets a block of its own.
constexpr std::size_t smallestBlock = std::size_t{4} << 10;
constexpr std::size_t largestBlock = std::size_t{1} << 20;

// Words are short: a few loads of eight or four bytes, each within the word, mixed.
std::uint64_t hashOf(std::string_view word) noexcept {
    const auto load = [&]<class Chunk>(Chunk, std::size_t at) {
        Chunk chunk;
        std::memcpy(&chunk, word.data() + at, sizeof chunk);
        return std::uint64_t{chunk};
    };
    constexpr std::uint64_t odd = 0x9E3779B97F4A7C15ULL;
    const std::size_t n = word.size();
    std::uint64_t hash = n * odd;
    if (n >= 8) {
        for (std::size_t at = 0; at + 8 < n; at += 8) {
            hash = (hash ^ load(std::uint64_t{}, at)) * odd;
        }
        hash ^= load(std::uint64_t{}, n - 8);
    } else if (n >= 4) {
        hash ^= load(std::uint32_t{}, 0) | load(std::uint32_t{}, n - 4) << 32;
    } else if (n > 0) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(word.data());
        hash ^= bytes[0] | std::uint64_t{bytes[n / 2]} << 8 | std::uint64_t{bytes[n - 1]} << 16;
    }
    hash *= odd;
    return hash ^ (hash >> 29);
}

} // namespace

SnapshotArena::SnapshotArena(std::size_t expected)
    : blockSize_(std::clamp(expected / 16, smallestBlock, largestBlock)) {}

SnapshotArena::Block SnapshotArena::newBlock(std::size_t size) {
    // Aligned for any of the snapshot's records, and left unwritten until used.
    Block block(static_cast<std::byte*>(std::malloc(size)));
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

void* SnapshotArena::allocateInNewBlock(std::size_t size) {
    if (size > blockSize_ / 4) {
        blocks_.push_back(newBlock(size));
        return blocks_.back().get();
    }
    blocks_.push_back(newBlock(blockSize_));
    next_ = blocks_.back().get() + size;
    end_ = blocks_.back().get() + blockSize_;
    return blocks_.back().get();
}

void* SnapshotArena::beginListBlock(std::size_t bytes) {
    // The count goes first, as in every list's block; malloc's alignment suits the records.
    blocks_.push_back(newBlock(sizeof(std::uint64_t) + bytes));
    openList_ = blocks_.size() - 1;
    return blocks_.back().get() + sizeof(std::uint64_t);
}

const std::uint64_t* SnapshotArena::endListBlock(std::size_t count, std::size_t bytes) {
    Block& block = blocks_[openList_];
    if (count == 0) {
        block.reset();
        return nullptr;
    }
    // Cutting a block shorter leaves it where it is (a large one is given back to the
    // system page by page), so no record is copied; should realloc move it after all,
    // it carries the records along, and nothing points into them yet.
    std::byte* held = block.release();
    if (void* cut = std::realloc(held, sizeof(std::uint64_t) + bytes)) {
        held = static_cast<std::byte*>(cut);
    }
    block.reset(held); // the block cut shorter, or where it was if realloc could not
    auto* header = reinterpret_cast<std::uint64_t*>(block.get());
    *header = count;
    return header;
}

std::uintptr_t SnapshotArena::storeLong(std::string_view text) {
    unsigned char length[10];
    std::size_t digits = 0;
    for (std::size_t rest = text.size();; rest >>= 7) {
        length[digits++] = static_cast<unsigned char>((rest & 0x7F) | (rest > 0x7F ? 0x80 : 0));
        if (rest <= 0x7F) {
            break;
        }
    }
    auto* at = static_cast<std::byte*>(allocate(digits + text.size(), 1));
    std::memcpy(at, length, digits);
    std::memcpy(at + digits, text.data(), text.size());
    return reinterpret_cast<std::uintptr_t>(at);
}

std::uintptr_t SnapshotArena::intern(std::string_view word) {
    if (word.empty()) {
        return 0;
    }
    if (2 * (wordCount_ + 1) > words_.size()) {
        growWords();
    }
    const std::uint64_t hash = hashOf(word);
    const std::size_t mask = words_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Word& slot = words_[i];
        if (slot.stored == 0) {
            slot = {hash, store(word)};
            ++wordCount_;
            return slot.stored;
        }
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the bits hold a pointer
        const auto* entry = reinterpret_cast<const unsigned char*>(slot.stored);
        if (slot.hash == hash && JsonObject::sameKey(Text::entry(entry), word)) {
            return slot.stored;
        }
    }
}

void SnapshotArena::growWords() {
    std::vector<Word> grown(words_.empty() ? 64 : 2 * words_.size());
    const std::size_t mask = grown.size() - 1;
    for (const Word& word : words_) {
        if (word.stored != 0) {
            std::size_t i = word.hash & mask;
            while (grown[i].stored != 0) {
                i = (i + 1) & mask;
            }
            grown[i] = word;
        }
    }
    words_ = std::move(grown);
}

void SnapshotArena::finish() noexcept {
    words_ = {};
    wordCount_ = 0;
}

} // namespace morrowlamp
