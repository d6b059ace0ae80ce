#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morrowlamp {

// Writes one JSON document front to back, with every string escaped as JSON
// requires. Compact by default; `spaced` puts a space after each ',' and ':'.
class JsonWriter {
public:
    explicit JsonWriter(bool spaced = false) : spaced_(spaced) {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);
    JsonWriter& string(std::string_view text);
    JsonWriter& number(std::int64_t value);
    JsonWriter& unsignedNumber(std::uint64_t value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();

    const std::string& text() const noexcept { return out_; }

    // `text` as a JSON string literal, quotes included.
    static std::string quote(std::string_view text);

private:
    void beforeValue();
    static void appendQuoted(std::string& out, std::string_view text);

    std::string out_;
    std::vector<bool> empty_; // per open container: nothing written in it yet
    bool afterKey_ = false;
    bool spaced_;
};

} // namespace morrowlamp
