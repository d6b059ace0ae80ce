#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace morrowlamp {

class SnapshotArena;

// A list of a snapshot's records, in eight bytes, used as a std::vector is. A decoded
// snapshot's lists borrow from its arena, count and records in one block; a list made
// anywhere else owns a vector. A borrowed list is never written to: changing it, or
// copying or moving it on its own, first makes an owning copy.
template <class T> class Records {
public:
    // Made from a vector or a list of records, implicitly, as a vector is assigned.
    Records() noexcept = default;
    Records(std::initializer_list<T> items) : bits_(own(std::vector<T>(items))) {}
    Records(const std::vector<T>& items) : bits_(own(std::vector<T>(items))) {}
    Records(std::vector<T>&& items) : bits_(own(std::move(items))) {}

    Records(const Records& other) : bits_(other.empty() ? 0 : own(other.copy())) {}
    // A borrowed list moved on its own is copied, which may throw.
    Records(Records&& other) // NOLINT(performance-noexcept-move-constructor)
        : bits_(other.owned() ? std::exchange(other.bits_, 0)
                              : (other.empty() ? 0 : own(other.copy()))) {}
    Records& operator=(Records other) noexcept {
        std::swap(bits_, other.bits_);
        return *this;
    }
    ~Records() {
        if (owned()) {
            delete vector();
        }
    }

    std::size_t size() const noexcept {
        if (bits_ == 0) {
            return 0;
        }
        return owned() ? vector()->size() : static_cast<std::size_t>(*block());
    }
    bool empty() const noexcept { return size() == 0; }

    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + size(); }
    const T& operator[](std::size_t i) const noexcept { return data()[i]; }
    const T& front() const noexcept { return data()[0]; }
    const T& back() const noexcept { return data()[size() - 1]; }
    const T* data() const noexcept {
        if (bits_ == 0) {
            return nullptr;
        }
        return owned() ? vector()->data() : reinterpret_cast<const T*>(block() + 1);
    }

    // Writing: the owned vector, made first if need be.
    std::vector<T>& items() {
        if (!owned()) {
            bits_ = own(copy());
        }
        return *vector();
    }
    T* begin() { return items().data(); }
    T* end() { return items().data() + items().size(); }
    T& operator[](std::size_t i) { return items()[i]; }
    T& front() { return items().front(); }
    T& back() { return items().back(); }
    void push_back(const T& item) { items().push_back(item); }
    void push_back(T&& item) { items().push_back(std::move(item)); }
    template <class... Args> T& emplace_back(Args&&... args) {
        return items().emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() { items().pop_back(); }
    void reserve(std::size_t count) { items().reserve(count); }
    void clear() { *this = Records(); }

    // Takes the other's records as they are, borrowed or owned, leaving it empty: for
    // the owner of the storage they borrow from, which moves along.
    void takeOver(Records& other) noexcept { std::swap(bits_, other.bits_); }

private:
    friend class SnapshotArena;

    bool owned() const noexcept { return (bits_ & 1) != 0; }
    std::vector<T>* vector() const noexcept {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the bits hold a pointer
        return reinterpret_cast<std::vector<T>*>(bits_ & ~std::uintptr_t{1});
    }
    // A borrowed block: the count, then the records.
    const std::uint64_t* block() const noexcept {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the bits hold a pointer
        return reinterpret_cast<const std::uint64_t*>(bits_);
    }
    std::vector<T> copy() const {
        const T* first = data();
        return std::vector<T>(first, first + size());
    }
    static std::uintptr_t own(std::vector<T> items) {
        return reinterpret_cast<std::uintptr_t>(new std::vector<T>(std::move(items))) | 1;
    }

    std::uintptr_t bits_ = 0;
};

} // namespace morrowlamp
