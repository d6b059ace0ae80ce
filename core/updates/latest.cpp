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
    if (const auto english = notes->find("en"); english != notes->end()) {
        return english->second;
    }
    return std::nullopt;
}

Expected<Latest, DecodeError> Latest::decode(std::string_view body) {
    return JsonObject::decode<Latest>(body, false, [](simdjson::dom::element root) {
        static constexpr std::array<std::string_view, 3> keys{"version", "url", "notes"};
        const JsonPath top;
        Latest latest;
        JsonObject::read(root, top, keys, 0b011, [&](std::size_t i, simdjson::dom::element value) {
            if (i == 0) {
                latest.version.assign(JsonObject::text(value, top, keys[i]));
            } else if (i == 1) {
                latest.url.assign(JsonObject::text(value, top, keys[i]));
                if (!UriReference::parse(latest.url)) {
                    JsonObject::fail(top.member(keys[i]), "is not a valid address");
                }
            } else {
                const JsonPath notesPath = top.member(keys[i]);
                simdjson::dom::object object;
                if (value.get_object().get(object) != simdjson::SUCCESS) {
                    JsonObject::fail(notesPath, std::string("must be an object, not ") +
                                                    JsonObject::typeName(value));
                }
                auto& byLanguage = latest.notes.emplace();
                for (const auto field : object) {
                    byLanguage.emplace(
                        std::string(field.key),
                        std::string(JsonObject::text(field.value, notesPath, field.key)));
                }
            }
        });
        return latest;
    });
}

} // namespace morrowlamp
