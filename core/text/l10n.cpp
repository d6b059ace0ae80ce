/*
 * Picks a language and turns keys into text in it. init narrows the choice to en, pl or it, from
 * an explicit code or the first preferred language, a list that fromEnvironment can build from
 * locale settings. t looks the key up in table(), lets a whole-number value named n choose a
 * counted form, and fills placeholders last, so that the chosen form gets its values too. A key
 * without a row serves as its own text.
 */
#include "core/text/l10n.h"

#include "core/build_config.h"

#include <charconv>
#include <cstdint>
#include <sstream>

namespace morrowlamp {

L10n L10n::init(const std::optional<std::string>& lang,
                const std::vector<std::string>& preferredLanguages) {
    std::string code;
    if (lang) {
        code = *lang;
    } else if (!preferredLanguages.empty()) {
        code = preferredLanguages.front().substr(0, 2);
    } else {
        code = "en";
    }
    // t reads the Italian column for whatever is neither en nor pl, so no other code may pass. An
    // explicit code must match exactly, while a preferred "pl-PL" was cut to "pl" above.
    if (code != "pl" && code != "it") {
        code = "en";
    }
    return L10n(code);
}

namespace {

// The count a text is given, when it is a whole number.
std::optional<std::uint64_t> countOf(const L10n::Values& values) {
    for (const auto& [name, value] : values) {
        std::uint64_t n = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The end check refuses trailing characters, as in "3 MB"; a minus sign, an empty value or
        // one too large for 64 bits also gives no count.
        if (name == "n" && error == std::errc() && end == value.data() + value.size()) {
            return n;
        }
    }
    return std::nullopt;
}

// The form a count takes, or empty for the row's own.
const std::string& formFor(const std::string& lang, std::uint64_t n, const L10n::Counted& forms) {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string own;
    if (n == 1) {
        return lang == "pl" ? forms.plOne : lang == "it" ? forms.itOne : forms.enOne;
    }
    const auto ones = n % 10;
    const auto tens = n % 100;
    // Polish 2 to 4, 22 and 104 take the few form; 12 to 14 do not, and neither do 5 or 21, which
    // keep the row's own text.
    if (lang == "pl" && ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) {
        return forms.plFew;
    }
    return own;
}

} // namespace

std::string L10n::t(std::string_view key, const Values& values) const {
    std::string text(key);
    const auto& rows = table();
    if (const auto row = rows.find(text); row != rows.end()) {
        if (lang_ != "en") {
            text = lang_ == "pl" ? row->second.pl : row->second.it;
        }
        if (const auto n = countOf(values)) {
            if (const auto& form = formFor(lang_, *n, row->second.counted); !form.empty()) {
                text = form;
            }
        }
    }
    for (const auto& [name, value] : values) {
        const std::string placeholder = "{" + name + "}";
        // Replaced left to right, never inside a value already put in.
        for (std::size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size())) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

std::string L10n::termsURL() const {
    std::string out = "https://" + std::string(build::siteHost) + "/";
    if (lang_ != "en") {
        out += lang_ + "/";
    }
    return out + "terms.html";
}

std::vector<std::string> L10n::fromEnvironment(const char* language, const char* lcAll,
                                               const char* lcMessages, const char* lang) {
    // "pl_PL.UTF-8@euro" becomes "pl-PL".
    const auto identifier = [](std::string locale) {
        locale = locale.substr(0, locale.find_first_of(".@"));
        for (char& c : locale) {
            if (c == '_') {
                c = '-';
            }
        }
        return locale;
    };
    const auto usable = [](const std::string& locale) {
        return !locale.empty() && locale != "C" && locale != "POSIX";
    };
    std::vector<std::string> out;
    if (language != nullptr) {
        std::istringstream list(language);
        for (std::string entry; std::getline(list, entry, ':');) {
            if (usable(entry)) {
                out.push_back(identifier(entry));
            }
        }
    }
    // These follow the entries of language because init looks only at the front of the list. A
    // null pointer counts as unset.
    for (const char* single : {lcAll, lcMessages, lang}) {
        if (single != nullptr && usable(single)) {
            out.push_back(identifier(single));
        }
    }
    return out;
}

} // namespace morrowlamp
