/*
 * Checks the translation table and the L10n lookups built on it: first that the rows are complete
 * and stand at fixed positions, then how a language is chosen, how placeholders are filled and
 * which terms page goes with each language. Positions matter because the tests address rows by
 * number, so inserting or moving a row means updating the indexes and row lists here. Keys are the
 * English texts themselves, which is why a lookup in English needs no separate column.
 */
#include "core/build_config.h"
#include "core/text/l10n.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <thread>

namespace morrowlamp {
namespace {

std::multiset<std::string> placeholders(const std::string& text) {
    // A multiset keeps repeats, so a translation that drops one of two equal placeholders differs,
    // while one that only reorders them still matches. Only lowercase names in braces are
    // recognised.
    static const std::regex name(R"(\{[a-z]+\})");
    std::multiset<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name);
         it != std::sregex_iterator(); ++it) {
        out.insert(it->str());
    }
    return out;
}

TEST(TextTable, HasEverySeventyEightRowsOnceWithBothTranslationsAndTheSamePlaceholders) {
    const auto& keys = L10n::keys();
    const auto& table = L10n::table();
    // Fatal, because the fixed indexes below would read past the end of a shorter list.
    ASSERT_EQ(keys.size(), 78U);
    EXPECT_EQ(table.size(), 78U) << "a key is there twice";
    for (const auto& key : keys) {
        // Fatal as well: at() on the next line would throw for a key without a row.
        ASSERT_TRUE(table.contains(key)) << key;
        const auto& row = table.at(key);
        EXPECT_FALSE(key.empty());
        EXPECT_FALSE(row.pl.empty()) << key;
        EXPECT_FALSE(row.it.empty()) << key;
        EXPECT_EQ(placeholders(row.pl), placeholders(key)) << key;
        EXPECT_EQ(placeholders(row.it), placeholders(key)) << key;
    }
    const std::string site = build::siteHost;
    EXPECT_EQ(keys[0], "Everything works");
    EXPECT_EQ(keys[2], "Legal:");
    EXPECT_EQ(keys[3], "By pairing, you accept the");
    EXPECT_EQ(keys[25], site + " did not answer: {why}");
    EXPECT_EQ(keys[60], "Paired with {hub} as {user}.");
    EXPECT_EQ(keys[61], "The hub's certificate has changed: pair again to trust the new one");
    EXPECT_EQ(keys[67], "Trust and Pair");
}

TEST(TextTable, PlaceholdersStandWhereTheRowsSay) {
    // Rows are numbered from one and keys() from zero, so {why} in row 26 is keys()[25].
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
    // Both directions are checked: a listed row must have the placeholder, and an unlisted one in
    // the range must not.
    for (const auto& [placeholder, rows] : rowsOf) {
        for (int row = 1; row <= 68; ++row) {
            const bool has =
                placeholders(L10n::keys()[static_cast<std::size_t>(row - 1)]).contains(placeholder);
            EXPECT_EQ(has, std::find(rows.begin(), rows.end(), row) != rows.end())
                << placeholder << " in row " << row;
        }
    }
}

TEST(TextTable, IsBuiltOnceWhicheverThreadAsksFirst) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element without the vector moving
    // under it.
    std::vector<const void*> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &L10n::table(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Equal addresses mean that every thread was given the same table, not an equal copy.
    for (const auto* table : seen) {
        EXPECT_EQ(table, &L10n::table());
    }
}

// A given language wins over the preferred ones. Of those only the first counts: "de-DE" before
// "pl-PL" gives English, not Polish. Matching is case-sensitive, and whatever is not recognised
// falls back to English.
TEST(L10n, ChoosesTheLanguage) {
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
    EXPECT_EQ(pl.t("{n} servers, all in order", {{"n", "12"}}),
              "Serwerów: 12, wszystko w porządku");
    // A text without a row comes back as it is, yet its placeholders are still filled.
    EXPECT_EQ(pl.t("Not a key {x} here", {{"x", "1"}}), "Not a key 1 here");
    EXPECT_EQ(en.t("Paired with {hub} as {user}.", {{"hub", "box"}, {"user", "ana"}}),
              "Paired with box as ana.");
    // A placeholder without a value stays visible instead of becoming empty.
    EXPECT_EQ(en.t("Paired with {hub} as {user}."), "Paired with {hub} as {user}.");
    // A value that looks like a placeholder is put in literally and not filled again, and a value
    // that no placeholder asks for is ignored.
    EXPECT_EQ(en.t("{server}: bad", {{"server", "{server}"}, {"other", "x"}}), "{server}: bad");
    EXPECT_EQ(en.t("{n} and {n}", {{"n", "7"}}), "7 and 7");
    EXPECT_EQ(it.t("Paired with {hub} as {user}.", {{"hub", "box"}, {"user", "ana"}}),
              "Associata a box come ana.");
    const std::string site = build::siteHost;
    EXPECT_EQ(pl.t(site + " did not answer: {why}", {{"why", "timeout"}}),
              site + " nie odpowiedział: timeout");
    EXPECT_EQ(pl.t("Could not check for updates"), "Nie udało się sprawdzić aktualizacji");
}

// English is at the root of the site, the other two languages in a folder named by their code.
TEST(L10n, TermsPagePerLanguage) {
    const std::string base = "https://" + std::string(build::siteHost) + "/";
    EXPECT_EQ(L10n::init("en", {}).termsURL(), base + "terms.html");
    EXPECT_EQ(L10n::init("pl", {}).termsURL(), base + "pl/terms.html");
    EXPECT_EQ(L10n::init("it", {}).termsURL(), base + "it/terms.html");
}

TEST(L10n, PreferredLanguagesFromTheLocaleVariables) {
    using List = std::vector<std::string>;
    // The first argument is a colon-separated list and its entries come first; the others follow
    // in argument order. "de_DE.UTF-8" loses its encoding and takes a hyphen, giving "de-DE".
    EXPECT_EQ(L10n::fromEnvironment("it:pl_PL", "de_DE.UTF-8", nullptr, "en_US.UTF-8"),
              (List{"it", "pl-PL", "de-DE", "en-US"}));
    EXPECT_EQ(L10n::fromEnvironment(nullptr, nullptr, "pl_PL.UTF-8@euro", "C"), (List{"pl-PL"}));
    // Null, empty, "C" and "POSIX" name no language and add nothing to the list.
    EXPECT_EQ(L10n::fromEnvironment("", "POSIX", "", nullptr), List{});
    EXPECT_EQ(
        L10n::init(std::nullopt, L10n::fromEnvironment(nullptr, nullptr, nullptr, "it_IT.UTF-8"))
            .lang(),
        "it");
}

} // namespace
} // namespace morrowlamp
