/*
 * Compares two changes and gives each kind its word; names and texts are compared through
 * UnicodeText, while kind and state use their own equality.
 */
#include "core/model/change.h"

#include "core/model/unicode_text.h"

#include <array>
#include <utility>

namespace morrowlamp {

namespace {

constexpr std::array<std::pair<Change::Kind, std::string_view>, 6> rawKinds{{
    {Change::Kind::down, "down"},
    {Change::Kind::back, "back"},
    {Change::Kind::bad, "bad"},
    {Change::Kind::warn, "warn"},
    {Change::Kind::resolved, "resolved"},
    {Change::Kind::automatic, "auto"},
}};

} // namespace

bool operator==(const Change& a, const Change& b) {
    return a.kind == b.kind && UnicodeText::equal(a.server, b.server) &&
           UnicodeText::equal(a.text, b.text) && a.state == b.state &&
           UnicodeText::equal(a.action, b.action);
}

std::string_view Change::raw(Kind kind) noexcept {
    for (const auto& [each, text] : rawKinds) {
        if (each == kind) {
            return text;
        }
    }
    // Reached only by a value outside the enumeration, as the table holds all six kinds; the
    // result is an empty view.
    return {};
}

} // namespace morrowlamp
