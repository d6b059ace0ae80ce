#pragma once

#include <optional>

namespace morrowlamp {

class SnapshotArena;

// A record of a decoded snapshot that may be absent, kept apart in eight bytes and read
// as a std::optional is: for what few servers have. Only the arena makes one; it is
// copied as a pointer is and never written through.
template <class T> class Boxed {
public:
    Boxed() noexcept = default;
    Boxed(std::nullopt_t) noexcept {}

    bool has_value() const noexcept { return item_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    const T& operator*() const noexcept { return *item_; }
    const T* operator->() const noexcept { return item_; }

    friend bool operator==(const Boxed& a, const Boxed& b) {
        return a.has_value() == b.has_value() && (!a || *a == *b);
    }
    friend bool operator==(const Boxed& a, std::nullopt_t) noexcept { return !a; }

private:
    friend class SnapshotArena;

    const T* item_ = nullptr;
};

} // namespace morrowlamp
