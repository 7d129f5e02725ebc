/*
 * Checks two small folding functions on edge values: one maps a stored boolean to 0 or 1, the
 * other a comparison result to its sign.
 */
#include "engine/runtime/value_normalise.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace value_normalise_test {

TEST(ValueNormalise, BooleanKeepsZeroAndOneAndFoldsEverythingElseToOne) {
  struct Case {
    uint16_t in, out;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {65535, 1}, {0x8000, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(NormalizeBoolean(c.in), c.out) << c.in;
}

TEST(ValueNormalise, CompareResultFoldsToSign) {
  // The extreme integers would expose a sign found by negating or subtracting.
  struct Case {
    int in, out;
  } cases[] = {{-7, -1}, {0, 0}, {3, 1}, {INT32_MIN, -1}, {INT32_MAX, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(NormalizeCompareResult(c.in), c.out) << c.in;
}

} // namespace value_normalise_test
} // namespace qorvan
