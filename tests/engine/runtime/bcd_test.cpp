/*
 * Checks the conversion between currency values, which are int64 counts of 1/10000, and a
 * fixed-size BCD record, first byte by byte and then by round trip and refusal of bad input. It
 * also covers the decoding of an older decimal encoding into the same currency form, and a few
 * small list and buffer helpers. Failed conversions are expected to surface as EConvertError.
 */
#include "engine/runtime/bcd.h"
#include "engine/runtime/convert_error.h"
#include "engine/runtime/runtime_lists.h"

#include <array>
#include <gtest/gtest.h>
#include <limits>

namespace qorvan {
namespace bcd_test {

using Bcd = std::array<uint8_t, kBcdValueSize>;

Bcd ToBcd(int64_t value, int decimals) {
  Bcd bcd;
  bcd.fill(0xEE); // must be zeroed by the writer
  CurrencyToBcd(value, decimals, bcd.data());
  return bcd;
}

// Byte 0 holds the precision and byte 1 the scale, with 0x80 added for a negative value. The 32
// digits fill bytes 2 to 17, two per byte and right-aligned, so 1.23 ends in 0x01 0x23.
TEST(Bcd, LayoutOfPrecisionSignScaleAndNibbles) {
  const Bcd bcd = ToBcd(12345, 2); // 1.2345 to 2 decimals: 1.23
  EXPECT_EQ(bcd[0], 32);
  EXPECT_EQ(bcd[1], 2);
  for (int i = 2; i < 16; ++i)
    EXPECT_EQ(bcd[i], 0) << i;
  EXPECT_EQ(bcd[16], 0x01);
  EXPECT_EQ(bcd[17], 0x23);
  const Bcd negative = ToBcd(-12350, 2); // halves away from zero: -1.24
  EXPECT_EQ(negative[1], 0x82);
  EXPECT_EQ(negative[17], 0x24);
  EXPECT_EQ(ToBcd(-1, 2)[1], 2); // rounds to zero, which has no sign
}

// Four or more decimals keep every currency digit. The extremes have 15 digits before the point,
// so 17 decimals just fill the 32 digits; with 0 decimals 1.2345 comes back as 1.0000.
TEST(Bcd, CurrencyRoundTrips) {
  const int64_t values[] = {
      0, 1, -1, 12345, 99999999, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  for (int64_t value : values)
    for (int decimals : {4, 6, 17}) {
      const Bcd bcd = ToBcd(value, decimals);
      EXPECT_EQ(BcdToCurrency(bcd.data()), value) << value << " with " << decimals;
    }
  EXPECT_EQ(BcdToCurrency(ToBcd(12345, 0).data()), 10000);
}

TEST(Bcd, BadValuesAreRefused) {
  Bcd zero{};
  EXPECT_EQ(BcdToCurrency(zero.data()), 0); // precision 0

  // In turn: a precision above the limit, a scale of 5 larger than the precision of 4, and a
  // nibble A that is no decimal digit.
  struct Case {
    int precision, signScale, nibbleByte;
    const char* message;
  } cases[] = {
      {65, 0, 0x00, "Invalid BCD value"},
      {4, 5, 0x00, "Invalid BCD value"},
      {2, 0, 0xA1, "Invalid BCD value"},
      {40, 0, 0x99, "BCD overflow"}, // 40 nines do not fit a currency
  };
  for (const Case& c : cases) {
    Bcd bcd{};
    bcd[0] = static_cast<uint8_t>(c.precision);
    bcd[1] = static_cast<uint8_t>(c.signScale);
    for (int i = 2; i < kBcdValueSize; ++i)
      bcd[i] = static_cast<uint8_t>(c.nibbleByte);
    try {
      BcdToCurrency(bcd.data());
      ADD_FAILURE() << c.precision;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  Bcd out;
  // 15 whole digits and 20 decimals need 35 digits, more than the 32 available; below, 33 decimals
  // are too many even for the smallest value.
  EXPECT_THROW(CurrencyToBcd(std::numeric_limits<int64_t>::max(), 20, out.data()), EConvertError);
  EXPECT_THROW(CurrencyToBcd(1, 33, out.data()), EConvertError);
}

TEST(Bcd, OldDecimals) {
  // The last digit tells how many decimals the digits before it have: 251 is 25 with one decimal,
  // 2.5, hence 25000 as currency.
  struct Case {
    int64_t encoded, currency;
  } cases[] = {
      {251, 25000}, {352, 3500}, {52, 500},         {-251, -25000},
      {5, 0},       {0, 0},      {12340, 12340000}, {1234567898, 12346}, // 1.23456789 rounds to 4 decimals
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeOldDecimal(c.encoded), c.currency) << c.encoded;
  // 922337203685477580 with no decimals overflows once multiplied by 10000.
  EXPECT_THROW(DecodeOldDecimal(9223372036854775800), EConvertError);
}

TEST(RuntimeLists, ScrambleIsSelfInverse) {
  uint8_t buffer[4] = {0, 0, 0, 0};
  // Byte i is XORed with both 1 + i and 2 - i, so a second run with the same arguments undoes the
  // first.
  ScrambleBuffer(buffer, 4, 1, 2);
  EXPECT_EQ(buffer[0], 1 ^ 2);
  EXPECT_EQ(buffer[3], 4 ^ 0xFF); // (2 - 3) mod 256
  ScrambleBuffer(buffer, 4, 1, 2);
  EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0);

  std::vector<void*> source;
  source.reserve(10);
  int a = 0;
  source.push_back(&a);
  std::vector<void*> destination = {nullptr, nullptr, nullptr};
  CopyPointerList(source, destination);
  EXPECT_EQ(destination, source);
  // The copy takes over the reserved room as well as the elements, which plain vector assignment
  // would not promise.
  EXPECT_GE(destination.capacity(), 10u);
}

TEST(RuntimeLists, SameWordLists) {
  const std::vector<std::string> a = {"Jos\xe9", "Maria"}, b = {"JOSE", "maria"}, c = {"Jose"};
  EXPECT_TRUE(SameWordLists(1046, &a, &b));
  EXPECT_FALSE(SameWordLists(0, &a, &b)); // bytes: é differs from E
  EXPECT_FALSE(SameWordLists(1046, &a, &c));
  EXPECT_FALSE(SameWordLists(1046, &a, nullptr));
  EXPECT_TRUE(SameWordLists(1046, nullptr, nullptr));
}

} // namespace bcd_test
} // namespace qorvan
