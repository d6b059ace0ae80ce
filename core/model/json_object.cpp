#include "core/model/json_object.h"

#include <cassert>

namespace morrowlamp {

namespace {

using simdjson::dom::element_type;

// A parser keeps the buffers of the largest document it has read; past this size
// they are given back rather than held for the life of the thread.
constexpr std::size_t keptCapacity = std::size_t{64} << 20;

simdjson::dom::parser& threadParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

std::string quoted(std::string_view key) {
    std::string out;
    out.reserve(key.size() + 2);
    out += '"';
    out += key;
    out += '"';
    return out;
}

} // namespace

Expected<simdjson::dom::element, DecodeError> JsonObject::parse(std::string_view bytes) {
    simdjson::dom::element root;
    const auto error = threadParser().parse(bytes.data(), bytes.size()).get(root);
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

void JsonObject::releaseIfLarge() {
    auto& parser = threadParser();
    if (parser.capacity() > keptCapacity) {
        parser = simdjson::dom::parser{};
    }
}

JsonObject::JsonObject(simdjson::dom::element element, const JsonPath& path,
                       std::initializer_list<std::string_view> keys)
    : path_(path) {
    assert(keys.size() <= maxKeys);
    for (const auto key : keys) {
        keys_[count_++] = key;
    }
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) {
        fail(path, std::string("must be an object, not ") + typeName(element));
    }
    std::size_t left = count_;
    for (const auto field : object) {
        for (std::size_t i = 0; i < count_; ++i) {
            if (!found_[i] && keys_[i] == field.key) {
                found_[i] = true;
                values_[i] = field.value;
                --left;
                break;
            }
        }
        if (left == 0) {
            break;
        }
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

std::optional<simdjson::dom::element> JsonObject::find(std::string_view key) const {
    for (std::size_t i = 0; i < count_; ++i) {
        if (keys_[i] == key) {
            if (!found_[i] || values_[i].is_null()) {
                return std::nullopt;
            }
            return values_[i];
        }
    }
    assert(false && "key not announced to the constructor");
    return std::nullopt;
}

simdjson::dom::element JsonObject::required(std::string_view key) const {
    auto value = find(key);
    if (!value) {
        fail(path_, "lacks the required member " + quoted(key));
    }
    return *value;
}

void JsonObject::wrongType(std::string_view key, simdjson::dom::element found,
                           const char* wanted) const {
    fail(path_.member(key), std::string("must be ") + wanted + ", not " + typeName(found));
}

std::string JsonObject::string(std::string_view key) const {
    const auto value = required(key);
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        wrongType(key, value, "a string");
    }
    return std::string(text);
}

std::optional<std::string> JsonObject::optionalString(std::string_view key) const {
    if (!find(key)) {
        return std::nullopt;
    }
    return string(key);
}

bool JsonObject::boolean(std::string_view key) const {
    const auto value = required(key);
    bool flag = false;
    if (value.get_bool().get(flag) != simdjson::SUCCESS) {
        wrongType(key, value, "true or false");
    }
    return flag;
}

std::optional<bool> JsonObject::optionalBoolean(std::string_view key) const {
    if (!find(key)) {
        return std::nullopt;
    }
    return boolean(key);
}

std::int64_t JsonObject::int64(std::string_view key) const {
    const auto value = required(key);
    switch (value.type()) {
    case element_type::INT64:
        return value.get_int64().value_unsafe();
    case element_type::UINT64:
        fail(path_.member(key), "is out of the range of a signed 64-bit whole number");
    default:
        wrongType(key, value, "a whole number");
    }
}

std::uint64_t JsonObject::uint64(std::string_view key) const {
    const auto value = required(key);
    switch (value.type()) {
    case element_type::UINT64:
        return value.get_uint64().value_unsafe();
    case element_type::INT64: {
        const auto number = value.get_int64().value_unsafe();
        if (number < 0) {
            fail(path_.member(key), "must not be negative");
        }
        return static_cast<std::uint64_t>(number);
    }
    default:
        wrongType(key, value, "a whole number");
    }
}

simdjson::dom::array JsonObject::array(std::string_view key) const {
    const auto value = required(key);
    simdjson::dom::array items;
    if (value.get_array().get(items) != simdjson::SUCCESS) {
        wrongType(key, value, "an array");
    }
    return items;
}

std::optional<simdjson::dom::array> JsonObject::optionalArray(std::string_view key) const {
    if (!find(key)) {
        return std::nullopt;
    }
    return array(key);
}

simdjson::dom::element JsonObject::object(std::string_view key) const {
    const auto value = required(key);
    if (!value.is_object()) {
        wrongType(key, value, "an object");
    }
    return value;
}

std::optional<simdjson::dom::element> JsonObject::optionalObject(std::string_view key) const {
    if (!find(key)) {
        return std::nullopt;
    }
    return object(key);
}

} // namespace morrowlamp
