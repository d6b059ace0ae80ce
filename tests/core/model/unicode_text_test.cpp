#include "core/model/unicode_text.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

struct Equivalent {
    const char* label;
    std::string a;
    std::string b;

    friend void PrintTo(const Equivalent& value, std::ostream* out) { *out << value.label; }
};

class CanonicallyEqual : public ::testing::TestWithParam<Equivalent> {};

TEST_P(CanonicallyEqual, CompareAlike) {
    const auto& [label, a, b] = GetParam();
    EXPECT_TRUE(UnicodeText::equal(a, b)) << label;
    EXPECT_EQ(UnicodeText::compare(a, b), 0) << label;
    EXPECT_EQ(UnicodeText::nfc(a), UnicodeText::nfc(b)) << label;
}

// The reordered marks are a dot below (U+0323) and a dot above (U+0307): canonical order puts the
// one below first, so both spellings normalise alike. The jamo U+1100 and U+1161 compose to the
// single syllable U+AC00.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicallyEqual,
    ::testing::Values(Equivalent{"same bytes", "web1", "web1"},
                      Equivalent{"e and combining acute", "caf\xC3\xA9", "cafe\xCC\x81"},
                      Equivalent{"angstrom sign", "\xE2\x84\xAB", "\xC3\x85"},
                      Equivalent{"combining marks reordered", "a\xCC\xA3\xCC\x87",
                                 "a\xCC\x87\xCC\xA3"},
                      Equivalent{"hangul jamo", "\xE1\x84\x80\xE1\x85\xA1", "\xEA\xB0\x80"}));

TEST(UnicodeText, DistinctTextsStayDistinct) {
    EXPECT_FALSE(UnicodeText::equal("web1", "Web1"));
    EXPECT_FALSE(UnicodeText::equal("caf\xC3\xA9", "cafe"));
    // Compatibility forms are not canonical ones: the "fi" ligature is not "fi".
    EXPECT_FALSE(UnicodeText::equal("\xEF\xAC\x81", "fi"));
}

// Capitals come first since Z is 0x5A and a is 0x61, and a text sorts before any longer one that
// it begins.
TEST(UnicodeText, OrdersByScalarValuesOfTheCanonicalForm) {
    EXPECT_LT(UnicodeText::compare("Zeta", "alpha"), 0);
    EXPECT_LT(UnicodeText::compare("web", "web1"), 0);
    EXPECT_GT(UnicodeText::compare("web1", "web"), 0);
    // U+212B normalises to U+00C5, which sorts before U+00C6 although its own bytes do not.
    EXPECT_LT(UnicodeText::compare("\xE2\x84\xAB", "\xC3\x86"), 0);
    // A four-byte scalar sorts after every three-byte one, as scalar values do.
    EXPECT_GT(UnicodeText::compare("\xF0\x9F\x98\x80", "\xEF\xBF\xBD"), 0);
}

TEST(UnicodeText, QuickCheckCoversAsciiAndLatinOnly) {
    EXPECT_TRUE(UnicodeText::isQuickNFC(""));
    EXPECT_TRUE(UnicodeText::isQuickNFC("web-01.example.lan"));
    EXPECT_TRUE(UnicodeText::isQuickNFC("za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87")); // zażółć
    EXPECT_FALSE(UnicodeText::isQuickNFC("e\xCC\x81"));
    // False means undecided, not "needs normalising": this character is already in NFC, but lies
    // outside the range the quick check covers.
    EXPECT_FALSE(UnicodeText::isQuickNFC("\xE6\x97\xA5")); // 日
}

TEST(UnicodeText, InvalidUtf8ComesBackUnchanged) {
    // 0xCC opens a two-byte sequence that 0xFF cannot continue.
    const std::string broken = "a\xCC\xFF";
    EXPECT_EQ(UnicodeText::nfc(broken), broken);
    EXPECT_TRUE(UnicodeText::equal(broken, broken));
}

// What a hub sends, as every view shows it.
TEST(UnicodeText, ShownTextsAreOnOneLineWithNothingHiddenOrReordered) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"web1: load 6.2", "web1: load 6.2"},
        {"bra\nvo: disk\n99%\tfull\r\x07now", "bra vo: disk 99% full  now"},
        {"a\x7f"
         "b\u0085c\u009fd",
         "a b c d"}, // DEL and C1, two bytes each in UTF-8
        {"line\u2028next\u2029par", "line next par"},
        {"evil\nhome \u00b7 all in order", "evil home \u00b7 all in order"},
        {"z\u00fcrich \u2603 \u6771\u4eac", "z\u00fcrich \u2603 \u6771\u4eac"},
        {std::string("x\0y", 3), "x y"},
        {"bad \xff\xfe bytes", "bad \ufffd\ufffd bytes"},
        {"cut \xe2\x82", "cut \ufffd\ufffd"}, // a scalar that ends short
        // Overrides, embeddings, isolates and marks reorder what follows them.
        {"db\u202egnp.exe", "dbgnp.exe"},
        {"a\u202ab\u202bc\u202cd\u202de", "abcde"},
        {"\u2066x\u2067y\u2068z\u2069", "xyz"},
        {"l\u200er\u200fa\u061c", "lra"},
        // Zero-width characters hide what a name holds.
        {"ho\u200bme", "home"},
        {"ho\u200c\u200dme\u2060\ufeff\u180e", "home"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(UnicodeText::shown(text), shown) << text;
    }
}

TEST(UnicodeText, ShownTextsAreCutToTheirLengthInCharacters) {
    const std::string ellipsis = "\u2026";
    const std::string ascii(130, 'a');
    EXPECT_EQ(UnicodeText::shown(ascii, 120), std::string(119, 'a') + ellipsis);
    EXPECT_EQ(UnicodeText::shown(std::string(120, 'a'), 120), std::string(120, 'a'));
    EXPECT_EQ(UnicodeText::shown(std::string(121, 'a'), 120), std::string(119, 'a') + ellipsis);
    // Characters, not bytes: a cluster of a letter and its accent counts once and is
    // never split.
    std::string accented;
    for (int i = 0; i < 6; ++i) {
        accented += "e\u0301";
    }
    EXPECT_EQ(UnicodeText::shown(accented, 6), accented);
    EXPECT_EQ(UnicodeText::shown(accented, 4), "e\u0301e\u0301e\u0301" + ellipsis);
    EXPECT_EQ(UnicodeText::shown("\u6771\u4eac\u90fd\u5e81", 3), "\u6771\u4eac" + ellipsis);
    // What is removed does not count.
    EXPECT_EQ(UnicodeText::shown("a\u200bb\u200bc", 3), "abc");
    // Millions of characters cost no more than the cut.
    const std::string huge(6'000'000, 'x');
    EXPECT_EQ(UnicodeText::shown(huge, UnicodeText::shownLength).size(),
              UnicodeText::shownLength - 1 + ellipsis.size());
}

TEST(UnicodeTextKeys, AreTheTextItselfWhenAlreadyCanonical) {
    UnicodeText::Keys keys;
    const std::string ascii = "web1";
    const std::string latin = "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87";
    const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC";
    for (const auto* text : {&ascii, &latin, &cjk}) {
        // Equal addresses prove that the key is a view of the caller's text, valid only while that
        // text lives. The CJK text gets this too, although the quick check does not cover it.
        EXPECT_EQ(keys.key(*text).data(), text->data());
    }
    const std::string decomposed = "cafe\xCC\x81";
    const auto key = keys.key(decomposed);
    EXPECT_NE(key.data(), decomposed.data());
    EXPECT_EQ(key, "caf\xC3\xA9");
}

} // namespace
} // namespace morrowlamp
