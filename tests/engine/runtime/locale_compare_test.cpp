#include "engine/runtime/locale_compare.h"
#include "engine/runtime/locale_ids.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace qorvan {
namespace locale_compare_test {

// Texts are CP1252: \xe9 é, \xc9 É, \xe7 ç, \xe3 ã, \xfc ü.
TEST(LocaleCompare, CompareLocaleStrTable) {
  struct Case {
    uint32_t locale;
    std::string a, b;
    bool ignoreCase;
    int n;
    int expected;
  } cases[] = {
      // Brazilian Portuguese: marks never count, case counts unless ignored, letters before bytes.
      {1046, "\xe9", "e", false, 0, 0},
      {1046, "a\xe7\xe3o", "acao", false, 0, 0},
      {1046, "\xc9", "e", false, 0, 1},
      {1046, "\xc9", "e", true, 0, 0},
      {1046, "Jos\xe9", "JOSE", true, 0, 0},
      {1046, "a", "B", false, 0, -1},
      {1046, "cora\xe7\xe3o", "corda", false, 0, -1},
      {1046, "\xe9z", "fa", false, 0, -1},
      {1046, "co-op", "coop", false, 0, -1}, // string sort: the hyphen counts
      {1046, "abcd", "abxx", false, 2, 0},
      {1046, "abcd", "abxx", false, 3, -1},
      {1046, "ab", "abc", false, 0, -1},
      // No locale: bytes, the terminator included, ASCII-only case folding.
      {0, "abc", "ABD", true, 0, -1},
      {0, "a", "B", false, 0, 1},
      {0, "\xe9", "e", false, 0, 1},
      {0, "\xe9", "\xc9", true, 0, 1},
      {0, "abc", "abcd", false, 0, -1},
      {0, "abcd", "abc", false, 0, 1},
      {0, "abcX", "abcY", false, 3, 0},
      {0, "abc", "abc", false, 10, 0},
      // The code selects the ICU tailoring: traditional Spanish sorts ch after c, modern does not;
      // German phone book sort reads ü as ue.
      {1034, "chico", "czar", false, 0, 1},
      {3082, "chico", "czar", false, 0, -1},
      {66567, "M\xfcller", "Mueller", false, 0, 0},
      {1031, "M\xfcller", "Mueller", false, 0, 1},
      // An unknown code falls back to the root collation rather than failing.
      {0x0999, "\xe9", "e", false, 0, 0},
  };
  const std::string longText(300, 'a'); // past the short-text buffer
  EXPECT_EQ(CompareLocaleStr(1046, longText + "\xe9", longText + "e", false), 0);
  EXPECT_EQ(CompareLocaleStr(1046, longText + "\xe9", "b", false), -1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.locale) + " '" + c.a + "' '" + c.b + "'");
    EXPECT_EQ(CompareLocaleStr(c.locale, c.a, c.b, c.ignoreCase, c.n), c.expected);
    EXPECT_EQ(CompareLocaleStr(c.locale, c.b, c.a, c.ignoreCase, c.n), -c.expected);
  }
}

TEST(LocaleCompare, CharactersAndMultiByteWalk) {
  EXPECT_EQ(CompareLocaleChar(1046, '\xe9', 'e'), 0);
  EXPECT_EQ(CompareLocaleChar(1046, 'a', 'A'), -1);
  EXPECT_EQ(CompareLocaleChar(1046, 'b', 'a'), 1);
  EXPECT_EQ(CompareCharInLocale(0, '\xe9', 'e'), 1);
  EXPECT_EQ(CompareLocaleChar(0, 'a', 'b'), -1);

  // CP1252 has no lead bytes: every step is one byte, and the end is never passed.
  const std::string text = "a\x81\xe9";
  size_t position = 0;
  NextMBChar(1046, text, position);
  EXPECT_EQ(position, 1u);
  NextMBChar(1046, text, position);
  EXPECT_EQ(position, 2u);
  NextMBChar(1046, text, position);
  NextMBChar(1046, text, position);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(CompareMBChar(1046, "x\xe9", 1, "e", 0), 0);
  EXPECT_EQ(CompareMBChar(0, "ab", 5, "a", 0), -1); // past the end reads as the terminator
}

TEST(LocaleCompare, BytesAndNamesAndCase) {
  const uint8_t a[] = {1, 2, 3}, b[] = {1, 2, 4};
  EXPECT_EQ(CompareBytes(a, b, 3), -1);
  EXPECT_EQ(CompareBytes(a, b, 3, true), 1);
  EXPECT_EQ(CompareBytes(a, b, 2), 0);
  EXPECT_EQ(CompareBytes(nullptr, b, 3), 1);

  EXPECT_EQ(CompareTextIgnoreCase("Tabela", "TABELA"), 0);
  EXPECT_NE(CompareTextIgnoreCase("caf\xe9", "cafe"), 0);
  EXPECT_EQ(CompareTextIgnoreCase("alfa", "Beta"), -1);

  std::string text = "a\xe7\xe3o \xff";
  UpperCaseLocale(1046, text);
  EXPECT_EQ(text, "A\xc7\xc3O \x9f"); // ÿ becomes Ÿ, which CP1252 holds at 0x9F
  LowerCaseLocale(1046, text);
  EXPECT_EQ(text, "a\xe7\xe3o \xff");
  text = "a\xe7\xe3o";
  UpperCaseLocale(0, text);
  EXPECT_EQ(text, "A\xe7\xe3O");
  LowerCaseLocale(0, text);
  EXPECT_EQ(text, "a\xe7\xe3o");
}

TEST(LocaleCompare, KnownLocalesAndIds) {
  for (uint32_t id : {1033u, 1046u, 2070u, 1031u, 1036u, 1034u, 3082u, 1040u, 2057u, 1043u})
    EXPECT_TRUE(IsLocaleInstalled(id)) << id;
  EXPECT_FALSE(IsLocaleInstalled(0));
  EXPECT_FALSE(IsLocaleInstalled(0x7FFF));
  EXPECT_FALSE(IsLocaleInstalled(MakeLocaleID(1046, 9)));
  EXPECT_EQ(MakeLocaleID(0x0407, 1), 66567u);
  EXPECT_EQ(MakeLanguageID(0x16, 1), 1046);
  EXPECT_EQ(PrimaryLanguageOf(2070), 0x16);
  EXPECT_EQ(SubLanguageOf(2070), 2);
}

TEST(LocaleCompare, ConcurrentFirstUseOfACollator) {
  std::vector<std::thread> threads;
  std::vector<int> results(8, 99);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([i, &results] {
      results[i] = CompareLocaleStr(2070, "Ol\xe1", "ola", true) + CompareLocaleChar(2070, '\xe1', 'a');
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(results, std::vector<int>(8, 0));
}

} // namespace locale_compare_test
} // namespace qorvan
