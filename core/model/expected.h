#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace morrowlamp {

// The failure side of an Expected, spelled out at the return site.
template <class E> struct Failure {
    E error; // what went wrong
};

template <class E> Failure<std::decay_t<E>> failure(E&& error) {
    return Failure<std::decay_t<E>>{std::forward<E>(error)};
}

// A value or the reason there is none: the result of every decoder and of every
// operation that can fail without throwing.
template <class T, class E> class Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Failure<E> failed) : state_(std::in_place_index<1>, std::move(failed.error)) {}

    bool has_value() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const E& error() const { return std::get<1>(state_); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, E> state_;
};

} // namespace morrowlamp
