#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morrowlamp {

// Every text the user sees: the English text is the key, the table gives its Polish
// and Italian forms, and {name} placeholders are filled by the caller.
class L10n {
public:
    using Values = std::vector<std::pair<std::string, std::string>>;

    // A count's other forms, for texts whose {n} is a number of things: English and
    // Italian have one form for 1 and one (the row's) for every other number; Polish
    // has one for 1, one for 2-4, 22-24, 32-34… (not 12-14), and the row's for the rest.
    struct Counted {
        std::string enOne;
        std::string plOne;
        std::string plFew;
        std::string itOne;
    };

    struct Translations {
        std::string pl;
        std::string it;
        Counted counted; // empty for texts without a count
    };

    // The given code as it is, or else the first preferred language's first two
    // letters; then "pl" and "it" stay and everything else becomes "en".
    static L10n init(const std::optional<std::string>& lang,
                     const std::vector<std::string>& preferredLanguages);

    const std::string& lang() const noexcept { return lang_; }

    // The text for the key in this language (the key itself when there is none), with
    // every {name} of `values` replaced by its value. A counted text takes the form its
    // {n} asks for.
    std::string t(std::string_view key, const Values& values = {}) const;

    // The product site's terms page in this language.
    std::string termsURL() const;

    // Built once, on first use, from any thread.
    static const std::unordered_map<std::string, Translations>& table();
    // The keys in table order.
    static const std::vector<std::string>& keys();

    // The user's preferred languages from the locale variables, most preferred first,
    // as identifiers such as pl-PL: LANGUAGE (a colon-separated list), then LC_ALL,
    // LC_MESSAGES and LANG. Unset, empty, "C" and "POSIX" values are passed over.
    static std::vector<std::string> fromEnvironment(const char* language, const char* lcAll,
                                                    const char* lcMessages, const char* lang);

private:
    explicit L10n(std::string lang) : lang_(std::move(lang)) {}

    std::string lang_;
};

} // namespace morrowlamp
