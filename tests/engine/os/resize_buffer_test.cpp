/*
 * Checks the byte buffer resizing helper and the rounding helper with tables of cases. The
 * resizing cases form one sequence on a single buffer, while the rounding cases are independent of
 * each other.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/os/resize_buffer.h"

namespace qorvan {
namespace resize_buffer_test {

TEST(ResizeBuffer, GrowsWithZerosShrinksOnlyWhenAskedAndFreesAtZero) {
  // Order matters, as each row starts from the size the row before left: 4 without shrink stays at
  // 10, 4 with shrink cuts to 4, and 0 empties the buffer even without shrink.
  struct Case {
    int64_t new_size;
    bool shrink;
    size_t size;
  } cases[] = {
      {10, false, 10}, {4, false, 10}, {4, true, 4},  {12, false, 12},
      {0, false, 0},   {-5, true, 0},  {3, false, 3},
  };
  std::vector<uint8_t> buffer;
  for (const Case& c : cases) {
    const std::vector<uint8_t> before = buffer;
    ResizeBuffer(c.new_size, buffer, c.shrink);
    ASSERT_EQ(buffer.size(), c.size) << c.new_size;
    for (size_t i = 0; i < buffer.size(); ++i)
      EXPECT_EQ(buffer[i], i < before.size() ? before[i] : 0) << "byte " << i << " after " << c.new_size;
    for (auto& byte : buffer)
      byte = 0xAB; // so the next step shows which bytes it kept and which it zeroed
  }
  ResizeBuffer(0, buffer, false);
  EXPECT_EQ(buffer.capacity(), 0u) << "freed";
}

TEST(RoundUpToMultiple, RoundsToTheNextMultiple) {
  // A step of zero or less returns the count unchanged, negative counts round upwards (-5 by 4 is
  // -4), and a result that would pass INT64_MAX stays at INT64_MAX.
  struct Case {
    int64_t count, step, result;
  } cases[] = {
      {42, 8, 48},
      {48, 8, 48},
      {0, 8, 0},
      {1, 1, 1},
      {7, 0, 7},
      {7, -4, 7},
      {-5, 4, -4},
      {INT64_MAX, 2, INT64_MAX},
      {65537, 65536, 131072},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RoundUpToMultiple(c.count, c.step), c.result) << c.count << " by " << c.step;
}

} // namespace resize_buffer_test
} // namespace qorvan
