#include "engine/runtime/data_bitmap.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace qorvan {
namespace {

TDataBitmap Bitmap(int32_t count, std::initializer_list<int32_t> bits) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(count);
  for (int32_t bit : bits)
    bitmap.SetBit(bit);
  return bitmap;
}

std::vector<int32_t> SetBits(const TDataBitmap& bitmap) {
  std::vector<int32_t> bits;
  for (int32_t n = 0; bitmap.NextBitSet(n);)
    bits.push_back(n);
  return bits;
}

TEST(DataBitmap, LoweringTheCountDropsBitsAboveIt) {
  TDataBitmap bitmap = Bitmap(40, {3, 35, 38});
  bitmap.SetBitCount(36);
  EXPECT_EQ(SetBits(bitmap), (std::vector<int32_t>{3, 35}));
  EXPECT_EQ(bitmap.TotalBitsSet(), 2);
  // Growing again brings back clear bits, not the old ones.
  bitmap.SetBitCount(100);
  EXPECT_FALSE(bitmap.BitSet(38));
  EXPECT_EQ(bitmap.TotalBitsSet(), 2);
  bitmap.SetBitCount(0);
  EXPECT_EQ(bitmap.TotalBitsSet(), 0);
  EXPECT_THROW(bitmap.SetBitCount(-1), std::invalid_argument);
}

TEST(DataBitmap, BitsOutsideTheCountAreRefused) {
  TDataBitmap bitmap = Bitmap(10, {1, 10});
  EXPECT_TRUE(bitmap.BitSet(1));
  EXPECT_TRUE(bitmap.BitSet(10));
  EXPECT_FALSE(bitmap.BitSet(0));
  EXPECT_FALSE(bitmap.BitSet(11));
  EXPECT_THROW(bitmap.SetBit(11), std::out_of_range);
  EXPECT_THROW(bitmap.ClearBit(0), std::out_of_range);
  bitmap.ClearBit(10);
  EXPECT_EQ(SetBits(bitmap), (std::vector<int32_t>{1}));
}

TEST(DataBitmap, ScansCountBitsInEitherDirection) {
  const TDataBitmap bitmap = Bitmap(100, {4, 9, 12, 64, 65, 100});
  struct Case {
    const char* what;
    bool (TDataBitmap::*scan)(int32_t&, int32_t) const;
    int32_t from, numBits;
    bool found;
    int32_t to;
  };
  const Case kCases[] = {
      {"next 2 from 0", &TDataBitmap::NextBitsSet, 0, 2, true, 9},
      {"next 1 from 4", &TDataBitmap::NextBitsSet, 4, 1, true, 9},
      {"next across words", &TDataBitmap::NextBitsSet, 12, 2, true, 65},
      {"next last bit", &TDataBitmap::NextBitsSet, 65, 1, true, 100},
      {"next past the end", &TDataBitmap::NextBitsSet, 100, 1, false, 100},
      {"next too many", &TDataBitmap::NextBitsSet, 0, 7, false, 0},
      {"next zero bits", &TDataBitmap::NextBitsSet, 0, 0, false, 0},
      {"prior 2 from 13", &TDataBitmap::PriorBitsSet, 13, 2, true, 9},
      {"prior 2 from 5", &TDataBitmap::PriorBitsSet, 5, 2, false, 5},
      {"prior from 1", &TDataBitmap::PriorBitsSet, 1, 1, false, 1},
      {"prior across words", &TDataBitmap::PriorBitsSet, 100, 3, true, 12},
      {"prior from beyond the count", &TDataBitmap::PriorBitsSet, 500, 1, true, 100},
      {"clear from 0", &TDataBitmap::NextBitsClear, 0, 4, true, 5},
      {"clear after a run", &TDataBitmap::NextBitsClear, 63, 1, true, 66},
      {"clear 3 from 96", &TDataBitmap::NextBitsClear, 96, 3, true, 99},
      {"clear none left", &TDataBitmap::NextBitsClear, 99, 1, false, 99},
  };
  for (const Case& c : kCases) {
    int32_t n = c.from;
    EXPECT_EQ((bitmap.*c.scan)(n, c.numBits), c.found) << c.what;
    EXPECT_EQ(n, c.to) << c.what;
  }
  int32_t n = 0;
  EXPECT_TRUE(bitmap.NextBitClear(n));
  EXPECT_EQ(n, 1);
  n = 10;
  EXPECT_TRUE(bitmap.PriorBitSet(n));
  EXPECT_EQ(n, 9);
}

TEST(DataBitmap, CombiningStaysWithinTheCount) {
  TDataBitmap a = Bitmap(40, {1, 2, 33, 40});
  const TDataBitmap b = Bitmap(40, {2, 3, 40});
  TDataBitmap both = a;
  both.AndBits(b);
  EXPECT_EQ(SetBits(both), (std::vector<int32_t>{2, 40}));
  TDataBitmap either = a;
  either.OrBits(b);
  EXPECT_EQ(SetBits(either), (std::vector<int32_t>{1, 2, 3, 33, 40}));
  TDataBitmap one = a;
  one.XorBits(b);
  EXPECT_EQ(SetBits(one), (std::vector<int32_t>{1, 3, 33}));

  a.NotBits(); // 40 bits, 4 set: 36 set after, none beyond bit 40
  EXPECT_EQ(a.TotalBitsSet(), 36);
  a.SetBitCount(64);
  EXPECT_FALSE(a.BitSet(41));
  a.SetBits();
  EXPECT_EQ(a.TotalBitsSet(), 64);
  a.ClearBits();
  EXPECT_EQ(a.TotalBitsSet(), 0);

  EXPECT_THROW(a.AndBits(b), std::invalid_argument);
}

TEST(DataBitmap, AssignCopiesCountAndBits) {
  TDataBitmap target = Bitmap(200, {150, 199});
  target.Assign(Bitmap(40, {5, 39}));
  EXPECT_EQ(target.GetBitCount(), 40);
  EXPECT_EQ(SetBits(target), (std::vector<int32_t>{5, 39}));
  target.SetBitCount(200);
  EXPECT_EQ(target.TotalBitsSet(), 2);
}

} // namespace
} // namespace qorvan
