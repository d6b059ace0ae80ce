#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace morrowlamp {

class SnapshotArena;

// A record that may be absent, kept apart in eight bytes, used as a std::optional is:
// for what few servers have. A decoded snapshot's records borrow from its arena; one
// made anywhere else is owned. Copying or moving a borrowed record on its own makes an
// owned copy.
template <class T> class Boxed {
public:
    // Made from a record or nothing, implicitly, as a std::optional is.
    Boxed() noexcept = default;
    Boxed(std::nullopt_t) noexcept {}
    Boxed(T value) : bits_(own(std::move(value))) {}
    Boxed(const std::optional<T>& value) : bits_(value ? own(*value) : 0) {}

    Boxed(const Boxed& other) : bits_(other ? own(*other) : 0) {}
    // A borrowed record moved on its own is copied, which may throw.
    Boxed(Boxed&& other) // NOLINT(performance-noexcept-move-constructor)
        : bits_(other.owned() ? std::exchange(other.bits_, 0) : (other ? own(*other) : 0)) {}
    Boxed& operator=(Boxed other) noexcept {
        std::swap(bits_, other.bits_);
        return *this;
    }
    ~Boxed() {
        if (owned()) {
            delete pointer();
        }
    }

    bool has_value() const noexcept { return bits_ != 0; }
    explicit operator bool() const noexcept { return has_value(); }
    const T& operator*() const noexcept { return *pointer(); }
    const T* operator->() const noexcept { return pointer(); }
    void reset() noexcept { *this = Boxed(); }

    friend bool operator==(const Boxed& a, const Boxed& b) {
        return a.has_value() == b.has_value() && (!a || *a == *b);
    }
    friend bool operator==(const Boxed& a, std::nullopt_t) noexcept { return !a; }

    // As Records::takeOver.
    void takeOver(Boxed& other) noexcept { std::swap(bits_, other.bits_); }

private:
    friend class SnapshotArena;

    bool owned() const noexcept { return (bits_ & 1) != 0; }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the bits hold a pointer
    T* pointer() const noexcept { return reinterpret_cast<T*>(bits_ & ~std::uintptr_t{1}); }
    static std::uintptr_t own(T value) {
        return reinterpret_cast<std::uintptr_t>(new T(std::move(value))) | 1;
    }

    std::uintptr_t bits_ = 0;
};

} // namespace morrowlamp
