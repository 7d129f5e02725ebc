#include "engine/runtime/cp1252.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace cp1252_test {

TEST(Cp1252, ConversionsKeepEveryByteAndReplaceTheRest) {
  std::string all;
  for (int c = 0; c < 256; ++c)
    all.push_back(static_cast<char>(c));
  EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);

  EXPECT_EQ(Cp1252ToUtf8("a\xe7\xe3o \x80"), "a\xc3\xa7\xc3\xa3o \xe2\x82\xac"); // ação €
  EXPECT_EQ(Cp1252ToUtf16("\x9c"), u"\u0153");
  EXPECT_EQ(Utf16ToCp1252(u"\u0153\u4e2d\U0001F600x"), "\x9c??x");
  // Chinese, an emoji, a bad lead byte, a cut sequence and an overlong form all become '?'.
  EXPECT_EQ(Utf8ToCp1252("\xe4\xb8\xad|\xf0\x9f\x98\x80|\xff|\xc3|\xe0\x80\xaf"), "?|?|?|?|?");
}

TEST(Cp1252, CaseMappingOfSingleCharacters) {
  EXPECT_EQ(UpperCaseChar1252('\xe7'), '\xc7');
  EXPECT_EQ(UpperCaseChar1252('\x9c'), '\x8c'); // œ → Œ
  EXPECT_EQ(UpperCaseChar1252('\xdf'), '\xdf'); // ß has no one-character upper case
  EXPECT_EQ(UpperCaseChar1252('\xb5'), '\xb5'); // µ's upper case is Greek, not in CP1252
  EXPECT_EQ(LowerCaseChar1252('\x8a'), '\x9a'); // Š → š
  EXPECT_EQ(AsciiUpperChar('\xe7'), '\xe7');
  EXPECT_EQ(AsciiUpperChar('q'), 'Q');
}

} // namespace cp1252_test
} // namespace qorvan
