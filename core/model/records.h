#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace morrowlamp {

class SnapshotArena;

// A list of a decoded snapshot's records, in eight bytes, read as a std::span of const
// records is: a view of one block of its arena, the count and then the records. Only
// the arena makes one; it is copied as a pointer is and never written through.
template <class T> class Records {
public:
    Records() noexcept = default;

    std::size_t size() const noexcept {
        return block_ == nullptr ? 0 : static_cast<std::size_t>(*block_);
    }
    bool empty() const noexcept { return size() == 0; }

    const T* data() const noexcept {
        return block_ == nullptr ? nullptr : reinterpret_cast<const T*>(block_ + 1);
    }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + size(); }
    const T& operator[](std::size_t i) const noexcept { return data()[i]; }
    const T& front() const noexcept { return data()[0]; }
    const T& back() const noexcept { return data()[size() - 1]; }

    // Record by record, as vectors compare.
    friend bool operator==(const Records& a, const Records& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!(a[i] == b[i])) {
                return false;
            }
        }
        return true;
    }

private:
    friend class SnapshotArena;

    const std::uint64_t* block_ = nullptr;
};

} // namespace morrowlamp
