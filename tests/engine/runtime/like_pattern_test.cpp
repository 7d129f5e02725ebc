#include "engine/runtime/like_pattern.h"

#include "engine/runtime/locale_compare.h"
#include "engine/runtime/pattern_match.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qorvan {
namespace like_pattern_test {

// Every text of up to `length` characters over the alphabet.
std::vector<std::string> AllTexts(const std::string& alphabet, size_t length) {
  std::vector<std::string> texts{""};
  for (size_t from = 0, size = 1; size <= length; ++size) {
    const size_t to = texts.size();
    for (size_t i = from; i < to; ++i)
      for (char c : alphabet)
        texts.push_back(texts[i] + c);
    from = to;
  }
  return texts;
}

// The prepared pattern gives MatchLikePattern's answer for every pattern and text over characters that
// exercise the wildcards, the escape (also as % or _), a trailing escape or %, and characters that the
// locale makes equal ('e' and 'é') or keeps apart ('E').
TEST(LikePattern, AnswersAsMatchLikePatternForEveryShortPatternAndText) {
  const std::vector<std::string> patterns = AllTexts("a%_!\xe9", 4);
  const std::vector<std::string> texts = AllTexts("ae\xe9!%E", 3);
  int matches = 0;
  for (uint32_t locale : {0u, 1046u})
    for (char escape : {'\0', '!', '%', '_'})
      for (const std::string& pattern : patterns) {
        const TLikePattern prepared(locale, pattern, escape);
        for (const std::string& text : texts) {
          const bool expected = MatchLikePattern(locale, text, pattern, escape);
          matches += expected;
          ASSERT_EQ(prepared.Matches(text), expected) << "locale " << locale << " '" << text << "' LIKE '"
                                                      << pattern << "' escape '" << escape << "'";
        }
      }
  EXPECT_GT(matches, 10000); // the cases are not all mismatches
}

TEST(LikePattern, LongTextsAndPathologicalPatterns) {
  struct Case {
    uint32_t locale;
    std::string text, pattern;
    bool expected;
  } cases[] = {
      {1046, "PARAFUSO SEXTAVADO INOX 000123", "%INOX%", true},
      {1046, "PARAFUSO SEXTAVADO inox 000123", "%INOX%", false}, // case counts
      {1046, "ARRUELA CHATA A\xc7O 000001", "%ACO%", true},      // marks do not
      {0, "ARRUELA CHATA A\xc7O 000001", "%ACO%", false},
      {0, std::string(20000, 'a'), "%a%a%a%a%a%b", false},
      {0, std::string(20000, 'a') + "b", "%a%a%a%a%a%b", true},
      {0, "xxINOXxxINOX", "%INOX", true}, // the run backtracks past the first INOX
      {0, "INOINOX", "%INOX%", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text.substr(0, 40) + "' LIKE '" + c.pattern + "'");
    EXPECT_EQ(TLikePattern(c.locale, c.pattern, 0).Matches(c.text), c.expected);
    EXPECT_EQ(MatchLikePattern(c.locale, c.text, c.pattern), c.expected);
  }
}

TEST(LikePattern, BuiltFromNamesItsArguments) {
  const TLikePattern pattern(1046, "a%", '!');
  EXPECT_TRUE(pattern.BuiltFrom(1046, "a%", '!'));
  EXPECT_FALSE(pattern.BuiltFrom(0, "a%", '!'));
  EXPECT_FALSE(pattern.BuiltFrom(1046, "a%%", '!'));
  EXPECT_FALSE(pattern.BuiltFrom(1046, "a%", 0));
}

TEST(LocaleCompare, CharClassesAgreeWithCharacterComparison) {
  for (uint32_t locale : {0u, 1046u, 1033u}) {
    const auto& classes = LocaleCharClasses(locale);
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b)
        ASSERT_EQ(classes[a] == classes[b], CompareLocaleChar(locale, char(a), char(b)) == 0)
            << "locale " << locale << " bytes " << a << " and " << b;
  }
}

} // namespace like_pattern_test
} // namespace qorvan
