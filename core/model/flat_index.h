#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace morrowlamp {

// A hash map for one comparison, filled once and then only looked up, from keys to
// positions in a list the caller holds. Each slot is eight bytes (part of the hash
// and the position), so a large fleet's index stays in cache, and building it costs
// one allocation rather than one per entry. The hash is mixed so that keys chosen by
// a hub (sequential or patterned ids) still spread evenly. When two entries share a
// key, the first one added stays.
template <class Key, class Hash = std::hash<Key>> class FlatIndex {
public:
    explicit FlatIndex(std::size_t expected) {
        std::size_t capacity = 8;
        while (capacity < expected * 2) {
            capacity *= 2;
        }
        slots_.assign(capacity, 0);
        mask_ = capacity - 1;
    }

    // `keyAt(position)` gives the key of an entry already added. False when the key
    // was there already.
    template <class KeyAt> bool tryAdd(const Key& key, std::uint32_t position, KeyAt&& keyAt) {
        const std::uint64_t hash = mix(key);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) {
                slots_[i] = (hash & highHalf) | (std::uint64_t{position} + 1);
                return true;
            }
            if ((slot & highHalf) == (hash & highHalf) && keyAt(positionOf(slot)) == key) {
                return false;
            }
        }
    }

    template <class KeyAt> std::optional<std::uint32_t> find(const Key& key, KeyAt&& keyAt) const {
        const std::uint64_t hash = mix(key);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) {
                return std::nullopt;
            }
            if ((slot & highHalf) == (hash & highHalf) && keyAt(positionOf(slot)) == key) {
                return positionOf(slot);
            }
        }
    }

private:
    static constexpr std::uint64_t highHalf = 0xFFFFFFFF00000000ULL;

    static std::uint32_t positionOf(std::uint64_t slot) {
        return static_cast<std::uint32_t>(slot & 0xFFFFFFFFULL) - 1;
    }

    // The low bits pick the slot, the high half is kept in it to skip most key reads.
    static std::uint64_t mix(const Key& key) {
        const std::uint64_t mixed = static_cast<std::uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ULL;
        return mixed ^ (mixed >> 29);
    }

    std::vector<std::uint64_t> slots_;
    std::size_t mask_ = 0;
};

} // namespace morrowlamp
