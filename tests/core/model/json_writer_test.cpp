/*
 * Checks the JSON that JsonWriter produces in two ways. Quoted strings are parsed back with
 * simdjson, so that the writer is not judged by its own rules, and whole documents are compared
 * character by character with the expected text.
 */
#include "core/model/json_writer.h"

#include <gtest/gtest.h>
#include <simdjson.h>

namespace morrowlamp {
namespace {

std::string readBack(const std::string& json) {
    simdjson::dom::parser parser;
    std::string_view text;
    EXPECT_EQ(parser.parse(json).get_string().get(text), simdjson::SUCCESS) << json;
    // The view points into memory owned by the parser, which ends with this function, so the text
    // is copied out.
    return std::string(text);
}

TEST(JsonWriter, EveryStringReadsBackAsItself) {
    std::string controls;
    // Starts at 1 because zero has its own row below, built with an explicit length of 10 so that
    // it does not end at the zero byte.
    for (int c = 1; c < 0x20; ++c) {
        controls += static_cast<char>(c);
    }
    const std::string cases[] = {
        "",
        "plain",
        "quote \" and backslash \\ and slash /",
        controls,
        std::string("nul\0inside", 10),
        "Zu\xCC\x88rich \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
        "\x7F delete and \xE2\x80\xA8 line separator",
    };
    for (const auto& text : cases) {
        const std::string quoted = JsonWriter::quote(text);
        EXPECT_EQ(readBack(quoted), text) << quoted;
        for (const char c : quoted) {
            // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fail the
            // comparison without the cast.
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw control character in " << quoted;
        }
    }
}

TEST(JsonWriter, WritesCompactOrSpacedDocuments) {
    JsonWriter compact;
    compact.beginObject().key("code").string("AB12-CD34").key("list").beginArray();
    // The second number is the largest 64-bit unsigned value, which the signed call could not
    // take.
    compact.number(-1).unsignedNumber(18446744073709551615ULL).boolean(true).null();
    compact.beginObject().endObject().endArray().endObject();
    EXPECT_EQ(compact.text(),
              R"({"code":"AB12-CD34","list":[-1,18446744073709551615,true,null,{}]})");

    JsonWriter spaced(true);
    spaced.beginObject().key("a").number(1).key("b").beginArray().string("x").string("y");
    spaced.endArray().endObject();
    EXPECT_EQ(spaced.text(), R"({"a": 1, "b": ["x", "y"]})");
}

} // namespace
} // namespace morrowlamp
