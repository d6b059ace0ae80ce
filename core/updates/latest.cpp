/*
 * Turns the JSON text of an update manifest into a version, an address and optional notes by
 * language code, and picks the notes to show. Decoding goes through the root's three known members
 * one by one, and a value it rejects is reported with its path. Picking works on the decoded value
 * alone and falls back to English.
 */
#include "core/updates/latest.h"

#include "core/hub/uri_reference.h"
#include "core/model/json_object.h"

#include <array>

namespace morrowlamp {

std::optional<std::string> Latest::notesFor(std::string_view lang) const {
    if (!notes || notes->empty()) {
        return std::nullopt;
    }
    if (const auto found = notes->find(std::string(lang)); found != notes->end()) {
        return found->second;
    }
    // With notes in "en" and "pl", asking for "it" gives the English text; with "pl" alone it
    // gives nothing.
    if (const auto english = notes->find("en"); english != notes->end()) {
        return english->second;
    }
    return std::nullopt;
}

Expected<Latest, DecodeError> Latest::decode(std::string_view body) {
    return JsonObject::decode<Latest>(body, false, [](simdjson::dom::element root) {
        enum class Field { version, url, notes };
        using Need = JsonObject::Need;
        static constexpr JsonObject::Members<Field, 3> members{{{
            {Field::version, "version", Need::required},
            {Field::url, "url", Need::required},
            {Field::notes, "notes", Need::optional},
        }}};
        const JsonPath top;
        Latest latest;
        JsonObject::read(root, top, members, [&](Field field, simdjson::dom::element value) {
            const auto key = members.key(field);
            if (field == Field::version) {
                latest.version.assign(JsonObject::text(value, top, key));
            } else if (field == Field::url) {
                latest.url.assign(JsonObject::text(value, top, key));
                // Checks only that the text parses as an address. Its scheme and host are judged
                // later, in Updates::evaluate().
                if (!UriReference::parse(latest.url)) {
                    JsonObject::fail(top.member(key), "is not a valid address");
                }
            } else {
                const JsonPath notesPath = top.member(key);
                simdjson::dom::object object;
                if (value.get_object().get(object) != simdjson::SUCCESS) {
                    JsonObject::fail(notesPath, std::string("must be an object, not ") +
                                                    JsonObject::typeName(value));
                }
                // Done before the loop, so {} gives an empty map rather than no map; notesFor()
                // treats both alike.
                auto& byLanguage = latest.notes.emplace();
                for (const auto note : object) {
                    // If a language code is repeated, the first text stays.
                    byLanguage.emplace(
                        std::string(note.key),
                        std::string(JsonObject::text(note.value, notesPath, note.key)));
                }
            }
        });
        return latest;
    });
}

} // namespace morrowlamp
