/*
 * Checks that numbers become fixed-width byte keys which memcmp sorts in the order of the values,
 * and that the key compression helpers stop at their limits. ExpectAscendingKeys encodes
 * neighbours of a rising list and compares their bytes. ExactBytes pins the bytes themselves,
 * since a different encoding could keep the same order.
 */
#include "engine/runtime/key_encoding.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace qorvan {
namespace key_encoding_test {

// Every encoder must order its values bytewise exactly as the values order.
template <typename T, typename Encode>
void ExpectAscendingKeys(const std::vector<T>& ascending, int width, Encode encode) {
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    // Eight bytes fit the widest key; a narrower encoder need not fill them, so only width bytes
    // are compared.
    uint8_t a[8], b[8];
    encode(ascending[i], a);
    encode(ascending[i + 1], b);
    EXPECT_LT(std::memcmp(a, b, width), 0) << "between items " << i << " and " << i + 1;
  }
}

TEST(KeyEncoding, IntegersOrderBytewise) {
  // The step from 255 to 256 would sort wrongly if the low byte came first.
  ExpectAscendingKeys<int32_t>(
      {std::numeric_limits<int32_t>::min(), -65536, -1, 0, 1, 255, 256, std::numeric_limits<int32_t>::max()},
      4, IntegerToKey);
  ExpectAscendingKeys<int16_t>({-32768, -1, 0, 1, 32767}, 2, SmallIntToKey);
  ExpectAscendingKeys<uint16_t>({0, 1, 255, 256, 65535}, 2, WordToKey);
  ExpectAscendingKeys<int64_t>({std::numeric_limits<int64_t>::min(), -4294967296ll, -1, 0, 1, 4294967296ll,
                                std::numeric_limits<int64_t>::max()},
                               8, LargeIntToKey);
  ExpectAscendingKeys<int64_t>({-15000, -1, 0, 10000, 10001}, 8, CurrencyToKey);
}

TEST(KeyEncoding, ExactBytes) {
  uint8_t key[8];
  // The sign bit is flipped: -1, FF FF FF FF, becomes 7F FF FF FF, just below zero's 80 00 00 00.
  IntegerToKey(1, key);
  EXPECT_EQ(std::vector<uint8_t>(key, key + 4), (std::vector<uint8_t>{0x80, 0, 0, 1}));
  IntegerToKey(-1, key);
  EXPECT_EQ(std::vector<uint8_t>(key, key + 4), (std::vector<uint8_t>{0x7F, 0xFF, 0xFF, 0xFF}));
  WordToKey(0x1234, key);
  EXPECT_EQ(std::vector<uint8_t>(key, key + 2), (std::vector<uint8_t>{0x12, 0x34}));
  FloatToKey(1.0, key); // 0x3FF0... with the sign bit set
  EXPECT_EQ(std::vector<uint8_t>(key, key + 8), (std::vector<uint8_t>{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
  FloatToKey(-1.0, key); // 0xBFF0... inverted
  EXPECT_EQ(std::vector<uint8_t>(key, key + 8),
            (std::vector<uint8_t>{0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(KeyEncoding, FloatsOrderBytewiseAndZeroesShareOneKey) {
  const double inf = std::numeric_limits<double>::infinity();
  ExpectAscendingKeys<double>({-inf, -1e300, -2.5, -1.0, -1e-300, 0.0, 1e-300, 1.0, 3.0, 1e300, inf}, 8,
                              FloatToKey);
  // Inverting -0.0 like other negatives would give 7F FF..., a different key from 0.0 although the
  // two compare equal.
  uint8_t plus[8], minus[8];
  FloatToKey(0.0, plus);
  FloatToKey(-0.0, minus);
  EXPECT_EQ(std::memcmp(plus, minus, 8), 0);
}

TEST(KeyEncoding, NegateAndCompressionHelpers) {
  EXPECT_EQ(NegateInteger(5), -5);
  // The minimum has no positive int32 counterpart, so it comes back unchanged.
  EXPECT_EQ(NegateInteger(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min());

  std::vector<uint8_t> a(300, 7), b(300, 7);
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 300), 254);
  b[10] = 8;
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 300), 10);
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 4), 4);

  std::vector<uint8_t> zeros(300, 0);
  zeros[0] = 1;
  // Counting back stops at byte 0: 299 zeros are cut to 254.
  EXPECT_EQ(TrailingZeroCount(zeros.data(), 300, 1000), 254);
  EXPECT_EQ(TrailingZeroCount(zeros.data(), 5, 1000), 4);
  EXPECT_EQ(TrailingZeroCount(zeros.data(), 5, 2), 2);
  EXPECT_EQ(TrailingZeroCount(zeros.data(), 1, 10), 0);

  std::vector<uint8_t> fill(300, 9);
  // The 300-byte buffer relies on the cap of 254 here.
  ZeroFill(fill.data(), 1000);
  EXPECT_EQ(fill[254], 0);
  EXPECT_EQ(fill[255], 9);
}

} // namespace key_encoding_test
} // namespace qorvan
