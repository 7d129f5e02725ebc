/*
 * Checks a resizable set of bits numbered from 1, whose count limits which bits may be changed and
 * which can read as set. The early tests pin single operations with small sets and worked
 * positions. Later ones look at scans over long empty stretches and at the cost of appending to a
 * full set, measured by a counter of visited words. The last test runs thousands of random
 * operations on two bitmaps and compares them with plain vectors after every step, so a fault in
 * any mix of operations shows up at the step that caused it.
 */
#include "engine/runtime/data_bitmap.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <stdexcept>
#include <vector>

namespace qorvan {
namespace data_bitmap_test {

// The count must be set before the bits, because SetBit throws for a bit above it.
TDataBitmap Bitmap(int32_t count, std::initializer_list<int32_t> bits) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(count);
  for (int32_t bit : bits)
    bitmap.SetBit(bit);
  return bitmap;
}

// NextBitSet moves n to the next set bit strictly after it and returns false when there is none.
// Starting from 0 therefore includes bit 1, and the result is in ascending order.
std::vector<int32_t> SetBits(const TDataBitmap& bitmap) {
  std::vector<int32_t> bits;
  for (int32_t n = 0; bitmap.NextBitSet(n);)
    bits.push_back(n);
  return bits;
}

TEST(DataBitmap, LoweringTheCountDropsBitsAboveIt) {
  TDataBitmap bitmap = Bitmap(40, {3, 35, 38});
  // 38 lies above the new count and is dropped, while 35 lies below it and stays.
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
  // Bit numbers run from 1 to the count, both included. Reading outside that range answers false,
  // but changing a bit there throws.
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
    // A pointer to member lets one table drive the forward, backward and clear-bit scans, which
    // share a signature.
    bool (TDataBitmap::*scan)(int32_t&, int32_t) const;
    int32_t from, numBits;
    bool found;
    int32_t to;
  };
  // A scan moves from its start to the numBits-th match, not counting the start itself: 2 from 0
  // passes 4 and stops at 9. When there are too few matches, or zero are asked for, it returns
  // false and leaves the position where it was.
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

// A few far-apart bits (the record locks of a transaction on a large table) are found across the long
// runs of empty words between them, also after bits in those runs were set and cleared again.
TEST(DataBitmap, ScansFindFarApartBitsAcrossEmptyWords) {
  const std::vector<int32_t> bits = {3, 1057, 160000, 999999, 1000003};
  TDataBitmap bitmap = Bitmap(1000003, {3, 1057, 160000, 999999, 1000003});
  // These bits lie in the gaps, the last one right beside a bit that stays set. Clearing them
  // again leaves words that were written but are empty, which the scans must still pass over.
  for (const int32_t cleared : {40, 500000, 1000002}) {
    bitmap.SetBit(cleared);
    bitmap.ClearBit(cleared);
  }
  EXPECT_EQ(SetBits(bitmap), bits);
  int32_t n = 0;
  EXPECT_TRUE(bitmap.NextBitsSet(n, 2));
  EXPECT_EQ(n, 1057);
  // The three bits after 1057 are 160000, 999999 and 1000003.
  EXPECT_TRUE(bitmap.NextBitsSet(n, 3));
  EXPECT_EQ(n, 1000003);
  n = 160000;
  // Only two set bits follow 160000, so asking for four fails and n must not move.
  EXPECT_FALSE(bitmap.NextBitsSet(n, 4));
  EXPECT_EQ(n, 160000);
  for (const int32_t bit : bits)
    bitmap.ClearBit(bit);
  n = 0;
  EXPECT_FALSE(bitmap.NextBitSet(n));
  EXPECT_EQ(bitmap.TotalBitsSet(), 0);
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
  // Growing after the inversion shows whether bits past 40 were flipped along with the rest; they
  // must read clear.
  a.SetBitCount(64);
  EXPECT_FALSE(a.BitSet(41));
  a.SetBits();
  EXPECT_EQ(a.TotalBitsSet(), 64);
  a.ClearBits();
  EXPECT_EQ(a.TotalBitsSet(), 0);

  // a now has 64 bits and b has 40, and sets of different counts cannot be combined.
  EXPECT_THROW(a.AndBits(b), std::invalid_argument);
}

TEST(DataBitmap, AssignCopiesCountAndBits) {
  TDataBitmap target = Bitmap(200, {150, 199});
  target.Assign(Bitmap(40, {5, 39}));
  EXPECT_EQ(target.GetBitCount(), 40);
  EXPECT_EQ(SetBits(target), (std::vector<int32_t>{5, 39}));
  // Growing back to 200 would bring bits 150 and 199 to light if Assign had left them in place.
  target.SetBitCount(200);
  EXPECT_EQ(target.TotalBitsSet(), 2);
}

// Records appended one by one to a set kept as "every bit set" leave it so: no word is written, and the
// bits read as set up to the new count, the first bit that comes clear as clear.
TEST(DataBitmap, AppendingSetBitsToAFullSetWritesNoWords) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(1'000'000);
  bitmap.SetBits();
  // The counter belongs to the class, not to one bitmap, so only its growth from here on says
  // anything about the appends.
  const int64_t before = TDataBitmap::WordsVisited();
  for (int i = 0; i < 100; ++i)
    bitmap.AppendBit(true);
  // 100 appended bits may visit at most 10 words, so the cost cannot be a word for each append,
  // let alone a pass over the whole set.
  EXPECT_LE(TDataBitmap::WordsVisited() - before, 10);
  EXPECT_EQ(bitmap.TotalBitsSet(), 1'000'100);
  bitmap.AppendBit(false);
  EXPECT_EQ(bitmap.GetBitCount(), 1'000'101);
  EXPECT_TRUE(bitmap.BitSet(1'000'100));
  EXPECT_FALSE(bitmap.BitSet(1'000'101));
  // The scan starts just before the last set bit, has to pass 1,000,100 and stops at the single
  // clear bit after it.
  int32_t n = 1'000'099;
  ASSERT_TRUE(bitmap.NextBitClear(n));
  EXPECT_EQ(n, 1'000'101);
}

// Every operation against a plain vector of bools, over sets that are all set, sparse, empty or
// resized, so that no shortcut of the representation shows in what the bitmap reads.
TEST(DataBitmap, AgreesWithAPlainModelThroughMixedOperations) {
  // The fixed seed gives the same operations on every run, so a step number printed by a failure
  // can be reproduced.
  std::mt19937 random(12345);
  // Gives 0 to n - 1. n must be above zero, as it is the divisor, which is why the callers check
  // count first.
  const auto below = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  struct TModelled {
    TDataBitmap Bits;
    std::vector<bool> Model; // index 0 is bit 1
  };
  // Both sides must change together. The model fills new places with false because the bitmap has
  // to grow with clear bits.
  const auto resize = [](TModelled& m, int32_t count) {
    m.Bits.SetBitCount(count);
    m.Model.resize(static_cast<size_t>(count), false);
  };
  // Reads the whole bitmap by every route, upwards, downwards, by total and by clear bits, so that
  // a shortcut taken by one of them cannot hide. The ASSERT macros need a function without a
  // result, and a failure ends this check only.
  const auto check = [&](const TModelled& m, int step) {
    ASSERT_EQ(m.Bits.GetBitCount(), static_cast<int32_t>(m.Model.size())) << step;
    std::vector<int32_t> expected;
    for (size_t i = 0; i < m.Model.size(); ++i)
      if (m.Model[i])
        expected.push_back(static_cast<int32_t>(i + 1));
    ASSERT_EQ(SetBits(m.Bits), expected) << step;
    ASSERT_EQ(m.Bits.TotalBitsSet(), static_cast<int32_t>(expected.size())) << step;
    std::vector<int32_t> downward;
    // PriorBitSet looks strictly below n, so the scan starts one past the count to include the
    // last bit. Inserting at the front turns the falling order into a rising one.
    for (int32_t n = m.Bits.GetBitCount() + 1; m.Bits.PriorBitSet(n);)
      downward.insert(downward.begin(), n);
    ASSERT_EQ(downward, expected) << step;
    int32_t clear = 0;
    for (int32_t n = 0; m.Bits.NextBitClear(n);)
      ++clear;
    ASSERT_EQ(clear, m.Bits.GetBitCount() - static_cast<int32_t>(expected.size())) << step;
    if (expected.size() >= 2) {
      int32_t n = 0;
      ASSERT_TRUE(m.Bits.NextBitsSet(n, 2)) << step;
      ASSERT_EQ(n, expected[1]) << step;
    }
  };
  TModelled a, b;
  resize(a, 300);
  resize(b, 300);
  for (int step = 0; step < 4000; ++step) {
    TModelled& m = below(2) == 0 ? a : b;
    // The partner is whichever of the two was not chosen, so a bitmap is never combined with
    // itself.
    const TModelled& other = &m == &a ? b : a;
    const int32_t count = static_cast<int32_t>(m.Model.size());
    switch (below(12)) {
    case 0:
      m.Bits.SetBits();
      m.Model.assign(m.Model.size(), true);
      break;
    case 1:
      m.Bits.ClearBits();
      m.Model.assign(m.Model.size(), false);
      break;
    case 2:
    case 3:
      if (count > 0) {
        const int32_t n = below(count) + 1;
        m.Bits.SetBit(n);
        m.Model[n - 1] = true;
      }
      break;
    case 4:
      if (count > 0) {
        const int32_t n = below(count) + 1;
        m.Bits.ClearBit(n);
        m.Model[n - 1] = false;
      }
      break;
    case 5:
      m.Bits.NotBits();
      m.Model.flip();
      break;
    case 6:
    case 7:
    case 8:
      // Combining needs equal counts. When they differ the partner is copied instead, which also
      // makes the counts equal for later steps.
      if (other.Model.size() == m.Model.size()) {
        const int op = below(3);
        if (op == 0)
          m.Bits.AndBits(other.Bits);
        else if (op == 1)
          m.Bits.OrBits(other.Bits);
        else
          m.Bits.XorBits(other.Bits);
        for (size_t i = 0; i < m.Model.size(); ++i)
          m.Model[i] = op == 0   ? m.Model[i] && other.Model[i]
                       : op == 1 ? m.Model[i] || other.Model[i]
                                 : m.Model[i] != other.Model[i];
      } else {
        m.Bits.Assign(other.Bits);
        m.Model = other.Model;
      }
      break;
    case 9:
      m.Bits.Assign(other.Bits);
      m.Model = other.Model;
      break;
    case 10:
      // Appending stops at 400 bits; from there the step falls through to a resize, which keeps
      // the sets small enough to check in full each time.
      if (count < 400) {
        const bool set = below(2) == 0;
        m.Bits.AppendBit(set);
        m.Model.push_back(set);
        break;
      }
      [[fallthrough]];
    default:
      // One time in three the count becomes exactly 300, which raises the chance that both sets
      // match and can be combined; otherwise it is between 250 and 349.
      resize(m, below(3) == 0 ? 300 : 250 + below(100));
      break;
    }
    check(m, step);
  }
}

} // namespace data_bitmap_test
} // namespace qorvan
