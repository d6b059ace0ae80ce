/*
 * Turns JSON bytes into a simdjson element tree and checks the type of each value a reader takes
 * from it. Parsing reports failure as a returned DecodeError, while the checks on single values
 * throw Invalid, which decode catches and turns into the same kind of error. One parser per thread
 * sits behind all of it and owns the memory that elements, arrays and strings point into. Results
 * must therefore be copied out before that thread parses again or drops its buffers.
 */
#include "core/model/json_object.h"

namespace morrowlamp {

namespace {

using simdjson::dom::element_type;

// Being thread_local, the parser needs no lock, but a second parse started inside a reader would
// overwrite the document still being read.
simdjson::dom::parser& threadParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

} // namespace

namespace {

// simdjson 3.12 says BIGINT_ERROR of an integer beyond 64 bits, where 3.0, which has no
// such code, says NUMBER_ERROR: the one this version has.
template <class Code> constexpr auto bigIntegerCode(int) -> decltype(Code::BIGINT_ERROR) {
    return Code::BIGINT_ERROR;
}
// The ellipsis ranks below the int parameter, so the argument 0 picks this overload only where
// BIGINT_ERROR doesn't exist.
template <class Code> constexpr Code bigIntegerCode(...) {
    return Code::NUMBER_ERROR;
}

} // namespace

Expected<simdjson::dom::element, DecodeError> JsonObject::parse(std::string_view bytes,
                                                                bool padded) {
    simdjson::dom::element root;
    // The third argument asks simdjson to copy the text into a padded buffer of its own, needed
    // unless the caller vouches for the padding.
    auto error = threadParser().parse(bytes.data(), bytes.size(), !padded).get(root);
    // Folded into NUMBER_ERROR before the switch, since a case label naming BIGINT_ERROR would not
    // compile with a simdjson that lacks it.
    if (error == bigIntegerCode<simdjson::error_code>(0)) {
        error = simdjson::NUMBER_ERROR;
    }
    switch (error) {
    case simdjson::SUCCESS:
        return root;
    case simdjson::UTF8_ERROR:
        return failure(DecodeError{"the document is not valid UTF-8 text"});
    case simdjson::EMPTY:
        return failure(DecodeError{"the document is empty"});
    case simdjson::DEPTH_ERROR:
        return failure(DecodeError{"the document is nested too deeply to be read"});
    case simdjson::NUMBER_ERROR:
        return failure(DecodeError{"the document holds a number that is malformed or too large "
                                   "to be read"});
    case simdjson::MEMALLOC:
    case simdjson::CAPACITY:
        return failure(DecodeError{"the document is too large to be read"});
    default:
        return failure(DecodeError{std::string("the document is not valid JSON (") +
                                   simdjson::error_message(error) + ")"});
    }
}

void JsonObject::releaseBuffers() noexcept {
    threadParser() = simdjson::dom::parser{};
}

// decode calls this only once the reader has returned or thrown, because replacing the parser
// frees the document. Capacity counts document bytes, so exactly 64 MiB is still kept.
void JsonObject::releaseIfLarge() {
    auto& parser = threadParser();
    if (parser.capacity() > keptCapacity) {
        parser = simdjson::dom::parser{};
    }
}

const char* JsonObject::typeName(simdjson::dom::element element) {
    switch (element.type()) {
    case element_type::ARRAY:
        return "an array";
    case element_type::OBJECT:
        return "an object";
    case element_type::INT64:
    case element_type::UINT64:
        return "a whole number";
    case element_type::DOUBLE:
        return "a number with a fraction or an exponent";
    case element_type::STRING:
        return "a string";
    case element_type::BOOL:
        return "true or false";
    case element_type::NULL_VALUE:
        return "null";
    }
    return "an unknown value";
}

void JsonObject::fail(const JsonPath& where, const std::string& what) {
    throw Invalid(DecodeError{where.text() + " " + what});
}

// Bit i of `absent` stands for keys[i], and the lowest one set is reported: 0b0110 names keys[1].
void JsonObject::missing(const JsonPath& path, const std::string_view* keys, std::size_t count,
                         std::uint32_t absent) {
    for (std::size_t i = 0; i < count; ++i) {
        if ((absent & (std::uint32_t{1} << i)) != 0) {
            fail(path, "lacks the required member \"" + std::string(keys[i]) + "\"");
        }
    }
    fail(path, "lacks a required member");
}

void JsonObject::wrongType(const JsonPath& path, std::string_view key, simdjson::dom::element found,
                           const char* wanted) {
    fail(path.member(key), std::string("must be ") + wanted + ", not " + typeName(found));
}

bool JsonObject::boolean(simdjson::dom::element value, const JsonPath& path, std::string_view key) {
    bool flag = false;
    if (value.get_bool().get(flag) != simdjson::SUCCESS) {
        wrongType(path, key, value, "true or false");
    }
    return flag;
}

// simdjson gives UINT64 only to integers above the signed maximum, so 9223372036854775808 is out
// of range here, while 1.0 is a DOUBLE and a wrong type.
std::int64_t JsonObject::int64(simdjson::dom::element value, const JsonPath& path,
                               std::string_view key) {
    switch (value.type()) {
    case element_type::INT64:
        return value.get_int64().value_unsafe();
    case element_type::UINT64:
        fail(path.member(key), "is out of the range of a signed 64-bit whole number");
    default:
        wrongType(path, key, value, "a whole number");
    }
}

std::uint64_t JsonObject::uint64(simdjson::dom::element value, const JsonPath& path,
                                 std::string_view key) {
    switch (value.type()) {
    case element_type::UINT64:
        return value.get_uint64().value_unsafe();
    // Ordinary values such as 5 arrive as INT64; the sign is tested before the cast, which would
    // turn -1 into 18446744073709551615.
    case element_type::INT64: {
        const auto number = value.get_int64().value_unsafe();
        if (number < 0) {
            fail(path.member(key), "must not be negative");
        }
        return static_cast<std::uint64_t>(number);
    }
    default:
        wrongType(path, key, value, "a whole number");
    }
}

simdjson::dom::array JsonObject::array(simdjson::dom::element value, const JsonPath& path,
                                       std::string_view key) {
    simdjson::dom::array items;
    if (value.get_array().get(items) != simdjson::SUCCESS) {
        wrongType(path, key, value, "an array");
    }
    return items;
}

} // namespace morrowlamp
