#pragma once

#include "core/model/decode_error.h"
#include "core/model/expected.h"
#include "core/model/json_path.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <utility>

namespace morrowlamp {

// Strict reading of one JSON object: each wanted key is looked up once (the first of
// two equal keys wins, unknown keys are ignored), a null counts as missing, and every
// present value must have exactly the JSON type asked for. A mismatch throws
// `Invalid`, which `decode` turns into a DecodeError naming the key and the element.
class JsonObject {
public:
    static constexpr std::size_t maxKeys = 8;

    class Invalid : public std::exception {
    public:
        explicit Invalid(DecodeError error) : error_(std::move(error)) {}
        const char* what() const noexcept override { return error_.reason.c_str(); }
        const DecodeError& error() const noexcept { return error_; }

    private:
        DecodeError error_;
    };

    // Parses the bytes with this thread's parser (its buffers are reused across reads)
    // and gives its root element to `read`, whose result or failure comes back.
    template <class T, class Read>
    static Expected<T, DecodeError> decode(std::string_view bytes, Read&& read) {
        auto root = parse(bytes);
        if (!root) {
            return failure(root.error());
        }
        try {
            T value = std::forward<Read>(read)(*root);
            releaseIfLarge();
            return value;
        } catch (const Invalid& invalid) {
            releaseIfLarge();
            return failure(invalid.error());
        }
    }

    // The element must be an object; `keys` are the keys the reader will ask for.
    JsonObject(simdjson::dom::element element, const JsonPath& path,
               std::initializer_list<std::string_view> keys);

    std::string string(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    std::int64_t int64(std::string_view key) const;
    std::uint64_t uint64(std::string_view key) const;
    simdjson::dom::array array(std::string_view key) const;
    std::optional<simdjson::dom::array> optionalArray(std::string_view key) const;
    simdjson::dom::element object(std::string_view key) const;
    std::optional<simdjson::dom::element> optionalObject(std::string_view key) const;

    const JsonPath& path() const noexcept { return path_; }

    // "a string", "an array", …: how a mismatch names what it found.
    static const char* typeName(simdjson::dom::element element);
    [[noreturn]] static void fail(const JsonPath& where, const std::string& what);

private:
    static Expected<simdjson::dom::element, DecodeError> parse(std::string_view bytes);
    static void releaseIfLarge();

    // The value of a wanted key, or nothing when it is missing or null.
    std::optional<simdjson::dom::element> find(std::string_view key) const;
    simdjson::dom::element required(std::string_view key) const;
    [[noreturn]] void wrongType(std::string_view key, simdjson::dom::element found,
                                const char* wanted) const;

    JsonPath path_;
    std::array<std::string_view, maxKeys> keys_{};
    std::array<simdjson::dom::element, maxKeys> values_{};
    std::array<bool, maxKeys> found_{};
    std::size_t count_ = 0;
};

} // namespace morrowlamp
