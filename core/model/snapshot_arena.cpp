#include "core/model/snapshot_arena.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace morrowlamp {

namespace {

// A block holds about a sixteenth of the JSON it comes from, so that the unused end
// of the last one stays small beside the snapshot; a request over a quarter of a
// block gets a block of its own.
constexpr std::size_t smallestBlock = std::size_t{4} << 10;
constexpr std::size_t largestBlock = std::size_t{1} << 20;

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
    if (void* cut = std::realloc(block.get(), sizeof(std::uint64_t) + bytes)) {
        (void)block.release();
        block.reset(static_cast<std::byte*>(cut));
    }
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
    if (const auto found = words_.find(word); found != words_.end()) {
        return found->second;
    }
    const std::uintptr_t stored = store(word);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the bits hold a pointer
    words_.emplace(Text::entry(reinterpret_cast<const unsigned char*>(stored)), stored);
    return stored;
}

void SnapshotArena::finish() noexcept {
    words_ = {};
}

} // namespace morrowlamp
