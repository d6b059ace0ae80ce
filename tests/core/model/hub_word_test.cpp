/*
 * Checks the words a hub sends for verdicts and action states, which are held as a kind to branch
 * on together with the spelling received. A table runs verdict words through reading, and the
 * tests after it cover equality of unrecognised words, words made from enum values, and the step
 * from verdict to health. An unrecognised word gets the kind other but keeps its text.
 */
#include "core/model/action_state.h"
#include "core/model/verdict.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace morrowlamp {
namespace {

struct WordCase {
    // A std::string rather than a C string, so that the row with a zero byte inside keeps all
    // three of its bytes.
    std::string spelled;
    Verdict kind;
};

class VerdictWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(VerdictWords, ReadOnceAndSpelledAsTheHubWroteThem) {
    const auto& [spelled, kind] = GetParam();
    const auto word = VerdictWord::read(spelled);
    EXPECT_EQ(word.kind(), kind);
    EXPECT_EQ(word.text(), spelled);
    EXPECT_EQ(word, VerdictWord::read(spelled));
}

INSTANTIATE_TEST_SUITE_P(
    All, VerdictWords,
    ::testing::Values(WordCase{"ok", Verdict::ok}, WordCase{"unknown", Verdict::unknown},
                      WordCase{"warn", Verdict::warn}, WordCase{"bad", Verdict::bad},
                      WordCase{"down", Verdict::down}, WordCase{"", Verdict::other},
                      WordCase{"Bad", Verdict::other}, WordCase{"bad ", Verdict::other},
                      WordCase{"critical", Verdict::other},
                      WordCase{std::string("b\0d", 3), Verdict::other}));

TEST(HubWord, OtherWordsCompareUnderCanonicalEquivalence) {
    const auto composed = ActionStateWord::read("caf\xC3\xA9");
    const auto decomposed = ActionStateWord::read("cafe\xCC\x81");
    EXPECT_EQ(composed, decomposed);
    // Equality ignores how the accent is encoded, but the text is still the decomposed spelling
    // that was read, not a normalised one.
    EXPECT_EQ(decomposed.text(), "cafe\xCC\x81");
    EXPECT_NE(composed, ActionStateWord::read("cafe"));
    EXPECT_NE(composed, ActionStateWord(ActionState::done));
}

TEST(HubWord, KnownWordsFromTheCodeSpellAsTheHubDoes) {
    EXPECT_EQ(ActionStateWord(ActionState::running).text(), "running");
    EXPECT_EQ(ActionStateWord(ActionState::off), ActionStateWord::read("off"));
    EXPECT_EQ(VerdictWord(Verdict::down).text(), "down");
    // A default word is the same as one read from an empty string: kind other, no text.
    EXPECT_EQ(VerdictWord().kind(), Verdict::other);
    EXPECT_EQ(VerdictWord().text(), "");
}

TEST(HubWord, EveryVerdictButTheKnownFourReadsAsOk) {
    EXPECT_EQ(healthOf(Verdict::bad), Health::bad);
    EXPECT_EQ(healthOf(Verdict::warn), Health::warn);
    EXPECT_EQ(healthOf(Verdict::down), Health::down);
    EXPECT_EQ(healthOf(Verdict::unknown), Health::unknown);
    EXPECT_EQ(healthOf(Verdict::ok), Health::ok);
    // This is how "critical" ends up as ok: it reads as other, and other maps here.
    EXPECT_EQ(healthOf(Verdict::other), Health::ok);
}

} // namespace
} // namespace morrowlamp
