/*
 * Finds English left in a translated text by walking the rows of L10n::table() and searching the
 * shown string for each row's English, first whole, then in pieces between placeholders. A hit
 * counts only when no translated form of the same row contains the same words, so words that both
 * languages share pass. The key of the first offending row is the result, and with English chosen
 * nothing is searched.
 */
#include "tests/support/untranslated.h"

#include <vector>

namespace morrowlamp::testing {

namespace {

// The pieces of a key between its {placeholders}.
std::vector<std::string> pieces(const std::string& key) {
    std::vector<std::string> out;
    std::string piece;
    bool inside = false;
    for (const char c : key) {
        if (c == '{') {
            inside = true;
            // An opening brace ends a piece even when it is empty: "{n} servers, all in order"
            // gives "" and " servers, all in order". Empty pieces have no letters, so the caller's
            // threshold drops them.
            out.push_back(std::move(piece));
            piece.clear();
        } else if (c == '}') {
            inside = false;
        } else if (!inside) {
            piece += c;
        }
    }
    out.push_back(std::move(piece));
    return out;
}

// How much of a piece is words of the language: its letters, without the product's
// name, which no language translates.
std::size_t words(std::string piece) {
    for (auto at = piece.find("Morrowlamp"); at != std::string::npos;
         at = piece.find("Morrowlamp")) {
        piece.erase(at, 10);
    }
    std::size_t letters = 0;
    for (const char c : piece) {
        letters += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? 1 : 0;
    }
    return letters;
}

} // namespace

std::optional<std::string> untranslated(const std::string& shown, const L10n& text) {
    if (text.lang() == "en") {
        return std::nullopt;
    }
    // A language other than English and Polish is checked against the Italian texts.
    const bool polish = text.lang() == "pl";
    for (const auto& [key, row] : L10n::table()) {
        std::vector<std::string> forms{polish ? row.pl : row.it};
        for (const auto& form : polish ? std::vector{row.counted.plOne, row.counted.plFew}
                                       : std::vector{row.counted.itOne}) {
            if (!form.empty()) {
                forms.push_back(form);
            }
        }
        const auto inForms = [&forms](const std::string& piece) {
            for (const auto& form : forms) {
                if (form.find(piece) != std::string::npos) {
                    return true;
                }
            }
            return false;
        };
        // Catches short keys too: "Legal:" has five letters, below the eight that a piece needs
        // further down.
        if (shown == key && !inForms(key)) {
            return key;
        }
        std::vector<std::string> english = pieces(key);
        // The singular wording is a text of its own, so its pieces are searched as well.
        if (!row.counted.enOne.empty()) {
            const auto one = pieces(row.counted.enOne);
            english.insert(english.end(), one.begin(), one.end());
        }
        for (const auto& piece : english) {
            if (words(piece) >= 8 && shown.find(piece) != std::string::npos && !inForms(piece)) {
                return key;
            }
        }
    }
    return std::nullopt;
}

} // namespace morrowlamp::testing
