// Which edits of a pasted text are learnable corrections.
#include <gtest/gtest.h>

#include "learn/derive.hpp"

namespace {

using learn::Suggestion;

TEST(DeriveSuggestionTest, EditsAfterAPaste) {
  // The before and after texts are the whole field, and pasted is the part of it that is watched.
  // An empty expectation means the edit teaches nothing.
  struct Case {
    std::string name;
    std::string before;
    std::string after;
    std::string pasted;
    std::optional<Suggestion> expected;
  };
  // Longer than the 12 characters allowed for a Thai run, so changing its last letter gives no
  // suggestion.
  const std::string thai = "ฉันชอบกินข้าวผัด";  // 16 Thai characters, no blanks
  // The difference is widened to whole words: changing k to c in "kat" gives kat and cat. Edits
  // that only add text, change letter case or reach outside the paste give nothing, and a paste
  // found twice is ambiguous. The limits are inclusive: 40 characters and 4 words a side, 12
  // characters for a Thai run. Widening also stops at the edge of the paste, even where Thai
  // letters continue in front of it.
  const std::vector<Case> cases{
      {"word fixed", "Note: I saw the kat today", "Note: I saw the cat today", "I saw the kat today",
       Suggestion{"kat", "cat"}},
      {"letter case only", "I saw the Kat today", "I saw the kat today", "I saw the Kat today", std::nullopt},
      {"plural added", "I saw the cat today", "I saw the cats today", "I saw the cat today", std::nullopt},
      {"word added in front", "I saw the cat today", "I saw the black cat today", "I saw the cat today", std::nullopt},
      {"words removed", "I saw the black cat today", "I saw the cat today", "I saw the black cat today",
       Suggestion{"black cat", "cat"}},
      {"nothing left on one side", "Hello, kat.", "Hello, .", "Hello, kat.", std::nullopt},
      {"whole paste replaced", "x kat y", "x dog y", "kat", std::nullopt},
      {"whole paste rewritten", "see the kat", "look at it", "see the kat", std::nullopt},
      {"edit in front of the paste", "Note: the kat", "Nole: the cat", "the kat", std::nullopt},
      {"edit behind the paste", "the kat. End", "the cat. Ends", "the kat.", std::nullopt},
      {"pasted twice", "the kat the kat", "the cat the kat", "the kat", std::nullopt},
      {"punctuation kept outside", "well, kat, fine", "well, cat, fine", "well, kat, fine", Suggestion{"kat", "cat"}},
      {"full stop only", "It is a cat", "It is a cat.", "It is a cat", std::nullopt},
      {"digits only", "room 1 please", "room 2 please", "room 1 please", std::nullopt},
      {"40 characters", "say a now", "say " + std::string(40, 'b') + " now", "say a now",
       Suggestion{"a", std::string(40, 'b')}},
      {"41 characters", "say a now", "say " + std::string(41, 'b') + " now", "say a now", std::nullopt},
      {"4 words", "say a now", "say b c d e now", "say a now", Suggestion{"a", "b c d e"}},
      {"5 words", "say a now", "say b c d e f now", "say a now", std::nullopt},
      {"Latin word between Thai letters", "ก kat ข", "ก cat ข", "ก kat ข", Suggestion{"kat", "cat"}},
      {"Latin word touching Thai letters", "กkatข", "กcatข", "กkatข", Suggestion{"kat", "cat"}},
      {"Thai letter inside a run", "ok ฉันชอบแมว ok", "ok ฉันชอบแมง ok", "ok ฉันชอบแมว ok",
       Suggestion{"ฉันชอบแมว", "ฉันชอบแมง"}},
      {"Thai run of 12 characters", "ok กกกกกกกกกกกข ok", "ok กกกกกกกกกกกค ok", "ok กกกกกกกกกกกข ok",
       Suggestion{"กกกกกกกกกกกข", "กกกกกกกกกกกค"}},
      {"Thai run of 13 characters", "ok กกกกกกกกกกกกข ok", "ok กกกกกกกกกกกกค ok", "ok กกกกกกกกกกกกข ok",
       std::nullopt},
      {"Thai paste without blanks", thai, "ฉันชอบกินข้าวผัก", thai, std::nullopt},
      {"Thai run cut at the paste's start", "ข้อความชอบแมว ok", "ข้อความชอบแมง ok", "ชอบแมว ok",
       Suggestion{"ชอบแมว", "ชอบแมง"}},
      {"nothing pasted", "abc", "abd", "", std::nullopt},
      {"unchanged", "the kat", "the kat", "the kat", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(learn::derive_suggestion(c.before, c.after, c.pasted), c.expected) << c.name;
  }
}

TEST(DeriveSuggestionTest, SideHelpers) {
  EXPECT_EQ(learn::trim_word(" \t\"kat,\"! "), "kat");
  // Guillemets stay, so trimming does not cover every kind of quotation mark.
  EXPECT_EQ(learn::trim_word("«kat»"), "«kat»");
  // The Thai repetition mark counts as part of the word and must survive on its own.
  EXPECT_EQ(learn::trim_word("ๆ"), "ๆ");
  EXPECT_FALSE(learn::is_learnable(""));
  // Digits and blanks alone are not a word; at least one letter is needed.
  EXPECT_FALSE(learn::is_learnable("12 34"));
  EXPECT_TRUE(learn::is_learnable("แมว"));
  // Words are counted, not blanks, so the extra spaces still leave four words, the most allowed.
  EXPECT_TRUE(learn::is_learnable("  a   b  c d  "));
  // Indexes 2, 3 and 6 are Thai, the rest Latin, which gives the run at 2 to 4 a Latin neighbour
  // on both sides.
  const std::u32string chars = U"ab\u0E01\u0E02cd\u0E03";
  // The outer numbers are the bounds and the inner two the range to widen. The empty range at 3
  // grows left to 2 and right to 4, then stops at b and c.
  EXPECT_EQ(learn::widen_thai_run(chars, 0, 3, 3, 7), "\u0E01\u0E02");
  // With the bounds at 3 and 4 there is no room to grow, so the Thai letter at 2 is left out
  // although it belongs to the run.
  EXPECT_EQ(learn::widen_thai_run(chars, 3, 3, 4, 4), "\u0E02");
}

TEST(DeriveSuggestionTest, KeysIgnoreLetterCase) {
  // The literal is split because a hex escape takes in all hex digits that follow: written as one,
  // the c and a of "cat" would become part of the escape.
  EXPECT_EQ(learn::key({"Kat", "CAT"}), std::string("kat\x1f") + "cat");
  // Folding covers accented letters too, not just ASCII.
  EXPECT_EQ(learn::key({"ÉTÉ", "Été"}), learn::key({"été", "été"}));
}

}  // namespace
