#pragma once

#include "core/model/decode_error.h"
#include "core/model/expected.h"
#include "core/model/json_path.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <utility>

namespace morrowlamp {

// Strict reading of JSON objects in one pass over their members: the first of two
// equal keys wins, unknown keys are ignored, a null counts as missing, and every
// present value must have exactly the JSON type asked for. A mismatch throws
// `Invalid`, which `decode` turns into a DecodeError naming the member and the element.
class JsonObject {
public:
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
    // `padded` says that SIMDJSON_PADDING readable bytes follow the text, which
    // spares the parser a copy of it.
    template <class T, class Read>
    static Expected<T, DecodeError> decode(std::string_view bytes, bool padded, Read&& read) {
        auto root = parse(bytes, padded);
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

    enum class Need { optional, required };
    // One member of an object: the enum case that names it in the code, its key, and
    // whether it must be there.
    template <class Field> struct Member {
        Field field;
        std::string_view key;
        Need need;
    };
    // An object's members, listed in the order of their `Field` enum (0, 1, 2…), which
    // the compiler checks: the decoders switch on names, never on positions.
    template <class Field, std::size_t N> struct Members {
        static_assert(N <= 32);
        std::array<std::string_view, N> keys{};
        std::uint32_t required = 0;

        consteval Members(const std::array<Member<Field>, N>& list) { // NOLINT: a table
            for (std::size_t i = 0; i < N; ++i) {
                if (static_cast<std::size_t>(list[i].field) != i) {
                    throw "members must be listed in the order of their enum";
                }
                keys[i] = list[i].key;
                if (list[i].need == Need::required) {
                    required |= std::uint32_t{1} << i;
                }
            }
        }
        std::string_view key(Field field) const noexcept {
            return keys[static_cast<std::size_t>(field)];
        }
    };

    // Calls visit(field, value) for the first occurrence of each member whose value is
    // not null, then fails if a required member was not seen so.
    template <class Field, std::size_t N, class Visit>
    static void read(simdjson::dom::element element, const JsonPath& path,
                     const Members<Field, N>& members, Visit&& visit) {
        read(element, path, members.keys, members.required,
             [&](std::size_t i, simdjson::dom::element value) {
                 visit(static_cast<Field>(i), value);
             });
    }

private:
    template <std::size_t N, class Visit>
    static void read(simdjson::dom::element element, const JsonPath& path,
                     const std::array<std::string_view, N>& keys, std::uint32_t required,
                     Visit&& visit) {
        static_assert(N <= 32);
        simdjson::dom::object object;
        if (element.get_object().get(object) != simdjson::SUCCESS) {
            fail(path, std::string("must be an object, not ") + typeName(element));
        }
        std::uint32_t seen = 0;
        std::uint32_t present = 0;
        std::size_t next = 0; // hubs send members in a steady order: try the one after the last
        for (const auto field : object) {
            for (std::size_t tried = 0, i = next; tried < N; ++tried, i = i + 1 == N ? 0 : i + 1) {
                const std::uint32_t bit = std::uint32_t{1} << i;
                if ((seen & bit) == 0 && sameKey(keys[i], field.key)) {
                    seen |= bit;
                    if (!field.value.is_null()) {
                        present |= bit;
                        visit(i, field.value);
                    }
                    next = i + 1 == N ? 0 : i + 1;
                    break;
                }
            }
        }
        if ((required & ~present) != 0) {
            missing(path, keys.data(), N, required & ~present);
        }
    }

public:
    // A string member, as a view into the parser's buffer: valid until the next parse.
    static std::string_view text(simdjson::dom::element value, const JsonPath& path,
                                 std::string_view key) {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS) {
            wrongType(path, key, value, "a string");
        }
        return text;
    }
    static bool boolean(simdjson::dom::element value, const JsonPath& path, std::string_view key);
    // A whole number within the signed 64-bit range.
    static std::int64_t int64(simdjson::dom::element value, const JsonPath& path,
                              std::string_view key);
    // A whole number from 0 to the largest unsigned 64-bit value.
    static std::uint64_t uint64(simdjson::dom::element value, const JsonPath& path,
                                std::string_view key);
    static simdjson::dom::array array(simdjson::dom::element value, const JsonPath& path,
                                      std::string_view key);

    // Gives back the buffers this thread's parser keeps for the next document.
    static void releaseBuffers() noexcept;
    // A parser keeps the buffers of the largest document it has read, several times its
    // size, for the next; past this size they are given back rather than held for the
    // life of the thread. (A reader that knows it will not read again soon gives them
    // back at once: releaseBuffers.) Every parser of snapshots keeps to it.
    static constexpr std::size_t keptCapacity = std::size_t{64} << 20;

    // Whether a string's own buffer holds the padding the parser reads past the text.
    static bool hasPadding(const std::string& bytes) noexcept {
        return bytes.capacity() - bytes.size() >= simdjson::SIMDJSON_PADDING;
    }

    // "a string", "an array", …: how a mismatch names what it found.
    static const char* typeName(simdjson::dom::element element);
    [[noreturn]] static void fail(const JsonPath& where, const std::string& what);

    // Keys are short: two overlapping loads of each, eight or four bytes wide, beat a
    // call to memcmp, and read nothing past either key.
    static bool sameKey(std::string_view a, std::string_view b) noexcept {
        const std::size_t n = a.size();
        if (n != b.size()) {
            return false;
        }
        if (n >= 8 && n <= 16) {
            return load<std::uint64_t>(a, 0) == load<std::uint64_t>(b, 0) &&
                   load<std::uint64_t>(a, n - 8) == load<std::uint64_t>(b, n - 8);
        }
        if (n >= 4 && n < 8) {
            return load<std::uint32_t>(a, 0) == load<std::uint32_t>(b, 0) &&
                   load<std::uint32_t>(a, n - 4) == load<std::uint32_t>(b, n - 4);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }

private:
    template <class Word> static Word load(std::string_view text, std::size_t at) noexcept {
        Word word;
        std::memcpy(&word, text.data() + at, sizeof word);
        return word;
    }

    static Expected<simdjson::dom::element, DecodeError> parse(std::string_view bytes, bool padded);
    static void releaseIfLarge();
    [[noreturn]] static void missing(const JsonPath& path, const std::string_view* keys,
                                     std::size_t count, std::uint32_t absent);
    [[noreturn]] static void wrongType(const JsonPath& path, std::string_view key,
                                       simdjson::dom::element found, const char* wanted);
};

} // namespace morrowlamp
