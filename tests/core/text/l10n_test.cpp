/*
 * Checks the translation table, whose rows are found by their English text, and the lookups built
 * on it. The TextTable tests read the shared keys and table directly, for missing translations,
 * placeholders that differ and rows out of place. The L10n tests make an object per language with
 * init() and check the language chosen, the filling of placeholders, the count forms and the
 * addresses and locale lists that follow from the language. Several checks name rows by their
 * position, so a row added in the middle moves the numbers here too.
 */
#include "core/build_config.h"
#include "core/text/l10n.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <thread>

namespace morrowlamp {
namespace {

// A multiset, so that a placeholder used twice in the key must be there twice in the translation,
// while its place in the sentence is free. Only lowercase letters between braces count: "{n}" is
// found, "{N}" and "{n1}" are not.
std::multiset<std::string> placeholders(const std::string& text) {
    static const std::regex name(R"(\{[a-z]+\})");
    std::multiset<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name);
         it != std::sregex_iterator(); ++it) {
        out.insert(it->str());
    }
    return out;
}

TEST(TextTable, HasEveryRowOnceWithBothTranslationsAndTheSamePlaceholders) {
    const auto& keys = L10n::keys();
    const auto& table = L10n::table();
    // The list would keep a repeated key and the table would not: 134 keys with one repeated leave
    // 133 rows. Both numbers change with each row added or removed. The first check is an ASSERT
    // because the indexes below need the rows to be there.
    ASSERT_EQ(keys.size(), 134U);
    EXPECT_EQ(table.size(), 134U) << "a key is there twice";
    for (const auto& key : keys) {
        // An ASSERT, since at() on the next line would throw for a key the table lacks.
        ASSERT_TRUE(table.contains(key)) << key;
        const auto& row = table.at(key);
        EXPECT_FALSE(key.empty());
        EXPECT_FALSE(row.pl.empty()) << key;
        EXPECT_FALSE(row.it.empty()) << key;
        EXPECT_EQ(placeholders(row.pl), placeholders(key)) << key;
        EXPECT_EQ(placeholders(row.it), placeholders(key)) << key;
        const auto& counted = row.counted;
        // An English singular marks a row that is counted. From there each of the other forms must
        // be filled in too: an empty one has no "{n}" and fails the comparison with the key.
        if (!counted.enOne.empty()) {
            EXPECT_TRUE(placeholders(key).contains("{n}")) << key;
            for (const auto& form : {counted.enOne, counted.plOne, counted.plFew, counted.itOne}) {
                EXPECT_EQ(placeholders(form), placeholders(key)) << key << ": " << form;
            }
        }
    }
    const std::string site = build::siteHost;
    // Indexes count from 0, the rows of the placeholder test below from 1: keys[25], with its
    // "{why}", is row 26 there.
    EXPECT_EQ(keys[0], "Everything works");
    EXPECT_EQ(keys[2], "Legal:");
    EXPECT_EQ(keys[3], "By pairing, you accept the");
    EXPECT_EQ(keys[25], "{site} did not answer: {why}");
    EXPECT_EQ(keys[60], "Paired with {hub} at {address} as {user}.");
    EXPECT_EQ(keys[61], "The hub's certificate has changed: pair again to trust the new one");
    EXPECT_EQ(keys[67], "Trust and Pair");
}

// On Linux the eye sits on the panel: no text may send the user to a menu bar.
TEST(TextTable, SpeaksOfThePanelNotAMenuBar) {
    for (const auto& key : L10n::keys()) {
        const auto& row = L10n::table().at(key);
        // find() looks for a piece of text and minds case, so a longer word that holds the piece
        // fails as well.
        EXPECT_EQ(key.find("menu bar"), std::string::npos) << key;
        EXPECT_EQ(row.pl.find("pasku"), std::string::npos) << row.pl;
        EXPECT_EQ(row.it.find("barra"), std::string::npos) << row.it;
    }
    const auto pl = L10n::init("pl", {});
    EXPECT_EQ(pl.t("Open the panel icon to see them."),
              "Otwórz ikonę na panelu, żeby je zobaczyć.");
}

TEST(TextTable, PlaceholdersStandWhereTheRowsSay) {
    // Rows are numbered from 1, and one row may stand under several placeholders: row 61 has both
    // "{hub}" and "{user}".
    const std::map<std::string, std::vector<int>> rowsOf{
        {"{n}", {6, 7, 13, 51}},
        {"{server}", {8, 9, 10, 11, 12, 38, 39, 40, 41}},
        {"{version}", {20, 21, 22, 23}},
        {"{why}", {26}},
        {"{time}", {50}},
        {"{hub}", {61}},
        {"{user}", {61}},
        {"{name}", {66}},
        {"{from}", {66}},
        {"{until}", {66}}};
    for (const auto& [placeholder, rows] : rowsOf) {
        // Positions are held for the first 68 rows; those after them may move without failing
        // here.
        for (int row = 1; row <= 68; ++row) {
            const bool has =
                placeholders(L10n::keys()[static_cast<std::size_t>(row - 1)]).contains(placeholder);
            // Compared both ways: a listed row without the placeholder fails, and so does an
            // unlisted row that has it. For "{why}", row 26 must have it and row 27 must not.
            EXPECT_EQ(has, std::find(rows.begin(), rows.end(), row) != rows.end())
                << placeholder << " in row " << row;
        }
    }
}

TEST(TextTable, IsBuiltOnceWhicheverThreadAsksFirst) {
    std::vector<std::thread> threads;
    // Sized before the threads start and not resized after, so each thread writes its own slot and
    // needs no lock.
    std::vector<const void*> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &L10n::table(); });
    }
    // Joined before the slots are read, which makes the writes visible here; a thread destroyed
    // while still joinable would end the program.
    for (auto& thread : threads) {
        thread.join();
    }
    // Addresses are compared, not contents: two equal tables would still fail.
    for (const auto* table : seen) {
        EXPECT_EQ(table, &L10n::table());
    }
}

TEST(L10n, ChoosesTheLanguage) {
    // A given language goes before the preferred ones, and an unknown one gives English. Of the
    // preferred ones the first alone decides: "de-DE" before "pl-PL" gives "en", not "pl". Case
    // counts, so "PL" and "PL-pl" are not Polish.
    const struct {
        std::optional<std::string> given;
        std::vector<std::string> preferred;
        const char* lang;
    } cases[] = {
        {std::nullopt, {"pl-PL", "en-US"}, "pl"},
        {std::nullopt, {"it"}, "it"},
        {std::nullopt, {"de-DE", "pl-PL"}, "en"},
        {std::nullopt, {}, "en"},
        {std::nullopt, {"PL-pl"}, "en"},
        {"pl", {"it"}, "pl"},
        {"en", {"pl"}, "en"},
        {"fr", {}, "en"},
        {"PL", {}, "en"},
    };
    for (const auto& [given, preferred, lang] : cases) {
        EXPECT_EQ(L10n::init(given, preferred).lang(), lang) << given.value_or("-");
    }
}

TEST(L10n, LooksUpAndFillsPlaceholders) {
    const auto pl = L10n::init("pl", {});
    const auto it = L10n::init("it", {});
    const auto en = L10n::init("en", {});
    EXPECT_EQ(it.t("Last read {time}", {{"time", "14:05"}}), "Letto alle 14:05");
    EXPECT_EQ(pl.t("{n} servers, all in order", {{"n", "12"}}), "12 serwerów, wszystko w porządku");
    // A text that is no key comes back as it is, with its placeholders still filled.
    EXPECT_EQ(pl.t("Not a key {x} here", {{"x", "1"}}), "Not a key 1 here");
    EXPECT_EQ(en.t("Paired with {hub} at {address} as {user}.",
                   {{"hub", "box"}, {"address", "https://box.lan"}, {"user", "ana"}}),
              "Paired with box at https://box.lan as ana.");
    // A placeholder with no value stays visible in the text.
    EXPECT_EQ(en.t("Paired with {hub} at {address} as {user}."),
              "Paired with {hub} at {address} as {user}.");
    // A value that looks like a placeholder stays as plain text, and an argument the text has no
    // place for is ignored.
    EXPECT_EQ(en.t("{server}: bad", {{"server", "{server}"}, {"other", "x"}}), "{server}: bad");
    EXPECT_EQ(en.t("{n} and {n}", {{"n", "7"}}), "7 and 7");
    EXPECT_EQ(it.t("Paired with {hub} at {address} as {user}.",
                   {{"hub", "box"}, {"address", "https://box.lan"}, {"user", "ana"}}),
              "Associata a box all'indirizzo https://box.lan come ana.");
    EXPECT_EQ(pl.t("{site} did not answer: {why}", {{"site", "example.org"}, {"why", "timeout"}}),
              "example.org nie odpowiedział: timeout");
    EXPECT_EQ(pl.t("Could not check for updates"), "Nie udało się sprawdzić aktualizacji");
}

// Counts read as each language says them: English and Italian with one form for 1,
// Polish with its three (1; 2-4, 22-24, 32-34… but not 12-14; the rest).
TEST(L10n, CountsTakeTheFormTheirNumberAsks) {
    const auto en = L10n::init("en", {});
    const auto pl = L10n::init("pl", {});
    const auto it = L10n::init("it", {});
    const auto problems = [](const L10n& text, int n) {
        return text.t("{n} problems", {{"n", std::to_string(n)}});
    };
    // The number, then the English, Polish and Italian texts. The larger numbers try the last two
    // digits: 112 ends in 12 and takes "problemów" although its last digit is 2, while 122 ends in
    // 22 and takes "problemy". 21 and 101 end in 1 but are not 1, so they take the last form too.
    const std::vector<std::tuple<int, std::string, std::string, std::string>> cases{
        {0, "0 problems", "0 problemów", "0 problemi"},
        {1, "1 problem", "1 problem", "1 problema"},
        {2, "2 problems", "2 problemy", "2 problemi"},
        {4, "4 problems", "4 problemy", "4 problemi"},
        {5, "5 problems", "5 problemów", "5 problemi"},
        {11, "11 problems", "11 problemów", "11 problemi"},
        {12, "12 problems", "12 problemów", "12 problemi"},
        {14, "14 problems", "14 problemów", "14 problemi"},
        {21, "21 problems", "21 problemów", "21 problemi"},
        {22, "22 problems", "22 problemy", "22 problemi"},
        {34, "34 problems", "34 problemy", "34 problemi"},
        {101, "101 problems", "101 problemów", "101 problemi"},
        {112, "112 problems", "112 problemów", "112 problemi"},
        {122, "122 problems", "122 problemy", "122 problemi"},
    };
    for (const auto& [n, english, polish, italian] : cases) {
        EXPECT_EQ(problems(en, n), english);
        EXPECT_EQ(problems(pl, n), polish);
        EXPECT_EQ(problems(it, n), italian);
    }
    EXPECT_EQ(en.t("{n} servers, all in order", {{"n", "1"}}), "1 server, all in order");
    EXPECT_EQ(pl.t("{n} changes on the fleet", {{"n", "3"}}), "3 zmiany we flocie");
    // After "w ciągu" Polish wants the genitive, so 1 reads "sekundy" here: the forms belong to
    // each row's sentence, not to the noun alone.
    EXPECT_EQ(pl.t("No answer within {n} seconds.", {{"n", "1"}}),
              "Brak odpowiedzi w ciągu 1 sekundy.");
    EXPECT_EQ(it.t("No answer within {n} seconds.", {{"n", "45"}}),
              "Nessuna risposta entro 45 secondi.");
    // Not a count: the row's own form.
    EXPECT_EQ(pl.t("{n} problems", {{"n", "x"}}), "x problemów");
    // Without a number there is nothing to choose by, so the key's own plural stays.
    EXPECT_EQ(en.t("{n} problems"), "{n} problems");
}

TEST(L10n, TermsPagePerLanguage) {
    // Built from the configured host, so the test holds for whichever host the build names.
    // English pages sit at the root, the others in a folder named by the language.
    const std::string base = "https://" + std::string(build::siteHost) + "/";
    EXPECT_EQ(L10n::init("en", {}).termsURL(), base + "terms.html");
    EXPECT_EQ(L10n::init("pl", {}).termsURL(), base + "pl/terms.html");
    EXPECT_EQ(L10n::init("it", {}).termsURL(), base + "it/terms.html");
}

TEST(L10n, PreferredLanguagesFromTheLocaleVariables) {
    using List = std::vector<std::string>;
    // The first argument may list several locales between colons, and every argument adds to the
    // result in order. Null and empty ones add nothing, nor do "C" and "POSIX". The encoding and
    // the modifier are dropped and the underscore becomes a hyphen: "pl_PL.UTF-8@euro" gives
    // "pl-PL".
    EXPECT_EQ(L10n::fromEnvironment("it:pl_PL", "de_DE.UTF-8", nullptr, "en_US.UTF-8"),
              (List{"it", "pl-PL", "de-DE", "en-US"}));
    EXPECT_EQ(L10n::fromEnvironment(nullptr, nullptr, "pl_PL.UTF-8@euro", "C"), (List{"pl-PL"}));
    EXPECT_EQ(L10n::fromEnvironment("", "POSIX", "", nullptr), List{});
    // The two steps together: "it_IT.UTF-8" becomes "it-IT", which init() reads as "it".
    EXPECT_EQ(
        L10n::init(std::nullopt, L10n::fromEnvironment(nullptr, nullptr, nullptr, "it_IT.UTF-8"))
            .lang(),
        "it");
}

} // namespace
} // namespace morrowlamp
