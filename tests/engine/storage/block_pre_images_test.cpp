#include "engine/storage/block_pre_images.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorvan {
namespace block_pre_images_test {

std::vector<uint8_t> Bytes(int32_t count, uint8_t fill) {
  return std::vector<uint8_t>(static_cast<size_t>(count), fill);
}

// Copies kept at 100 (10 bytes of 1), 110 (10 of 2) and 130 (10 of 3): what each range gives back.
TEST(BlockPreImages, AnswersARangeOnlyWhenKeptCopiesCoverAllOfIt) {
  TBlockPreImages images;
  ASSERT_TRUE(images.Keep(130, Bytes(10, 3).data(), 10));
  ASSERT_TRUE(images.Keep(100, Bytes(10, 1).data(), 10));
  ASSERT_TRUE(images.Keep(110, Bytes(10, 2).data(), 10));
  struct Case {
    int64_t position;
    int32_t count;
    std::vector<uint8_t> expected; // empty: not answered
  } cases[] = {
      {100, 10, Bytes(10, 1)},
      {104, 4, Bytes(4, 1)},
      {105, 10,
       [] {
         std::vector<uint8_t> b = Bytes(5, 1);
         b.resize(10, 2);
         return b;
       }()},
      {100, 20,
       [] {
         std::vector<uint8_t> b = Bytes(10, 1);
         b.resize(20, 2);
         return b;
       }()},
      {130, 10, Bytes(10, 3)},
      {110, 21, {}}, // the gap 120..129
      {95, 10, {}},  // starts before the first copy
      {135, 10, {}}, // runs past the last one
      {120, 5, {}},
      {100, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + "+" + std::to_string(c.count));
    std::vector<uint8_t> into(static_cast<size_t>(c.count), 0xEE);
    const bool answered = images.Copy(c.position, into.data(), c.count);
    EXPECT_EQ(answered, !c.expected.empty());
    if (answered) {
      EXPECT_EQ(into, c.expected);
    }
  }
}

TEST(BlockPreImages, KeepsNoOverlapNorPastItsBoundsAndForgetsWhatAWriteTouches) {
  TBlockPreImages images;
  ASSERT_TRUE(images.Keep(100, Bytes(10, 1).data(), 10));
  EXPECT_FALSE(images.Keep(100, Bytes(10, 9).data(), 10)) << "the first copy stays";
  EXPECT_FALSE(images.Keep(95, Bytes(10, 9).data(), 10));
  EXPECT_FALSE(images.Keep(109, Bytes(10, 9).data(), 10));
  ASSERT_TRUE(images.Keep(110, Bytes(10, 2).data(), 10));
  ASSERT_TRUE(images.Keep(120, Bytes(10, 3).data(), 10));
  uint8_t into[10];
  ASSERT_TRUE(images.Copy(100, into, 10));
  EXPECT_EQ(into[0], 1);

  images.Forget(119, 2); // the last byte of one copy and the first of the next
  EXPECT_EQ(images.Count(), 1u);
  EXPECT_TRUE(images.Copy(100, into, 10));
  EXPECT_FALSE(images.Copy(110, into, 10));
  EXPECT_FALSE(images.Copy(120, into, 10));
  images.Forget(90, 10); // ends right before it
  EXPECT_EQ(images.Count(), 1u);
  images.Forget(109, 1);
  EXPECT_TRUE(images.Empty());

  // A long transaction keeps the first blocks it changes and no more.
  for (size_t n = 0; n < TBlockPreImages::kMaxBlocks + 10; ++n)
    images.Keep(static_cast<int64_t>(n) * 16, Bytes(16, 7).data(), 16);
  EXPECT_EQ(images.Count(), TBlockPreImages::kMaxBlocks);
  EXPECT_TRUE(images.Full());
  images.Clear();
  EXPECT_FALSE(images.Full());
  const int32_t big = static_cast<int32_t>(TBlockPreImages::kMaxBytes / 4);
  for (int64_t n = 0; n < 8; ++n)
    images.Keep(n * big, Bytes(big, 7).data(), big);
  EXPECT_EQ(images.Count(), 4u);
  // Once it holds nothing it takes copies again.
  images.Forget(0, 4 * int64_t{big});
  EXPECT_TRUE(images.Empty());
  EXPECT_TRUE(images.Keep(0, Bytes(big, 8).data(), big));
}

} // namespace block_pre_images_test
} // namespace qorvan
