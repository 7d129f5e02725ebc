/*
 * Checks that numbers are stored lowest byte first and read back unchanged, and that strings in
 * fixed-size fields stay within their field.
 */
#include "engine/runtime/coding.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace coding_test {

TEST(Coding, IntegersAreLittleEndianAndRoundTrip) {
  uint8_t buffer[8];
  PutFixed32(buffer, 0x11223344u);
  EXPECT_EQ(buffer[0], 0x44);
  EXPECT_EQ(buffer[3], 0x11);
  EXPECT_EQ(GetFixed32(buffer), 0x11223344u);
  PutInt64(buffer, -2);
  EXPECT_EQ(buffer[0], 0xFE);
  EXPECT_EQ(buffer[7], 0xFF);
  EXPECT_EQ(GetInt64(buffer), -2);
  PutInt16(buffer, -32768);
  EXPECT_EQ(GetInt16(buffer), -32768);
  // 1.0 has the bit pattern 0x3FF0000000000000, so its top bytes 3F and F0 are stored last.
  PutDouble(buffer, 1.0);
  EXPECT_EQ(buffer[7], 0x3F);
  EXPECT_EQ(buffer[6], 0xF0);
  EXPECT_EQ(GetDouble(buffer), 1.0);
}

TEST(Coding, FixedStringsAreCutAndNeverOverread) {
  uint8_t field[4];
  // A field of 4 keeps three characters, as the last byte is needed for the zero.
  PutFixedString(field, sizeof field, "ABCDEF");
  EXPECT_EQ(field[3], 0);
  EXPECT_EQ(GetFixedString(field, sizeof field), "ABC");
  // With no zero in the field, only its size ends the read.
  uint8_t full[3] = {'x', 'y', 'z'};
  EXPECT_EQ(GetFixedString(full, sizeof full), "xyz");
}

} // namespace coding_test
} // namespace qorvan
