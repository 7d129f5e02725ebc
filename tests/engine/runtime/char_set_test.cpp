/*
 * Checks single-bit access in a 32-bit word, conversion between text and a set of characters, and
 * the character classes used for identifiers and punctuation. Characters are treated as unsigned
 * bytes, so those from 0x80 up have places of their own in the set and the classes.
 */
#include "engine/runtime/char_set.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace char_set_test {

TEST(CharSet, BitsWrapAtThirtyTwo) {
  uint32_t set = 0;
  // The bit number is taken modulo 32: 33 lands on bit 1 and, below, 35 reads bit 3.
  PutBit(set, 3, true);
  PutBit(set, 33, true); // bit 1
  EXPECT_EQ(set, 0b1010u);
  EXPECT_TRUE(IsBitSet(set, 35));
  PutBit(set, 3, false);
  EXPECT_EQ(set, 0b10u);
  PutBit(set, 31, true);
  EXPECT_TRUE(IsBitSet(set, 31));
  EXPECT_FALSE(IsBitSet(set, 30));
}

TEST(CharSet, TextRoundTripListsSortedUniqueAndNeverZero) {
  // The explicit length keeps the zero byte inside the text; without it the string would end
  // before the m.
  const std::string text("zaa\x01\xff\x00m", 7);
  const TCharSet set = StrToCharSet(text);
  EXPECT_TRUE(set.Contains(0));
  EXPECT_EQ(set.Bits[0], 0x03); // characters 0 and 1: byte 0, bits 0 and 1
  // Character 0 is in the set but left out of the text. The literal is split so that the a is not
  // read as part of the hex escape.
  EXPECT_EQ(CharSetToStr(set), std::string("\x01"
                                           "amz\xff"));
  EXPECT_EQ(CharSetToStr(TCharSet{}), "");
}

TEST(CharSet, CharacterClasses) {
  struct Case {
    char c;
    bool identStart, ident, extra, punctuation;
  } cases[] = {
      {'A', true, true, false, false},    {'z', true, true, false, false},
      {'_', true, true, false, false},    {'5', false, true, false, false},
      {'\x80', true, true, false, false}, {'\xe9', true, true, false, false},
      {'\xfe', true, true, false, false}, {'\xff', false, false, false, false},
      {'!', false, false, true, false},   {'$', false, false, true, false},
      {'@', false, false, true, false},   {'\\', false, false, false, true},
      {'`', false, false, false, true},   {'*', false, false, false, true},
      {'>', false, false, false, true},   {'(', false, false, false, false},
      {' ', false, false, false, false},  {'\x7f', false, false, false, false},
  };
  for (const Case& c : cases) {
    // Going through unsigned char shows 0xE9 as 233, not as a negative number where char is
    // signed.
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
    EXPECT_EQ(IsIdentStartChar(c.c), c.identStart);
    EXPECT_EQ(IsIdentChar(c.c), c.ident);
    EXPECT_EQ(IsIdentExtraChar(c.c), c.extra);
    EXPECT_EQ(IsPunctuationChar(c.c), c.punctuation);
  }
  EXPECT_TRUE(IsDigitChar('0'));
  EXPECT_TRUE(IsDigitChar('9'));
  EXPECT_FALSE(IsDigitChar('a'));
}

} // namespace char_set_test
} // namespace qorvan
