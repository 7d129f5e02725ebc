#include "engine/runtime/set_bit_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qorvan {
namespace set_bit_list_test {

// What the bitmap's own scans give from every start: forward in steps of 1 and 3, backward in steps of 1.
struct TWalks {
  std::vector<int32_t> Forward, ForwardByThree, Backward;
  bool operator==(const TWalks&) const = default;
};

template <typename Next, typename Prior> TWalks Walk(int32_t bitCount, Next next, Prior prior) {
  TWalks walks;
  for (int32_t n = 0; next(n, 1);)
    walks.Forward.push_back(n);
  for (int32_t n = 0; next(n, 3);)
    walks.ForwardByThree.push_back(n);
  for (int32_t n = bitCount + 1; prior(n, 1);)
    walks.Backward.push_back(n);
  return walks;
}

TWalks BitmapWalks(const TDataBitmap& bitmap) {
  return Walk(
      bitmap.GetBitCount(), [&](int32_t& n, int32_t k) { return bitmap.NextBitsSet(n, k); },
      [&](int32_t& n, int32_t k) { return bitmap.PriorBitsSet(n, k); });
}

TWalks ListWalks(TSetBitList& list, const TDataBitmap& bitmap) {
  return Walk(
      bitmap.GetBitCount(), [&](int32_t& n, int32_t k) { return list.NextBitsSet(bitmap, n, k); },
      [&](int32_t& n, int32_t k) { return list.PriorBitsSet(bitmap, n, k); });
}

TDataBitmap EveryNth(int32_t count, int32_t nth, int32_t first = 1) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(count);
  for (int32_t n = first; n <= count; n += nth)
    bitmap.SetBit(n);
  return bitmap;
}

// After every kind of change of a bitmap whose list was serving, the list's answers are the bitmap's
// own; walking on takes the list again when the bitmap is still sparse.
TEST(SetBitList, FollowsEveryChangeOfTheBitmap) {
  TDataBitmap bitmap = EveryNth(10000, 97);
  const TDataBitmap other = EveryNth(10000, 61, 5);
  struct Case {
    const char* What;
    std::function<void()> Change;
    bool Listed; // the list serves again once walked
  };
  const Case cases[] = {
      {"a bit set", [&] { bitmap.SetBit(500); }, true},
      {"a bit cleared", [&] { bitmap.ClearBit(98); }, true},
      {"a bit set where one already was", [&] { bitmap.SetBit(195); }, true},
      {"ORed with another set", [&] { bitmap.OrBits(other); }, true},
      {"ANDed with another set", [&] { bitmap.AndBits(other); }, true},
      {"XORed with another set", [&] { bitmap.XorBits(other); }, true},
      {"assigned another set", [&] { bitmap.Assign(other); }, true},
      {"copied over by =",
       [&] {
         TDataBitmap copy = EveryNth(10000, 89, 3);
         bitmap = copy;
       },
       true},
      {"the count lowered", [&] { bitmap.SetBitCount(7000); }, true},
      {"the count raised and a bit set past the old end",
       [&] {
         bitmap.SetBitCount(12000);
         bitmap.SetBit(11999);
       },
       true},
      {"cleared", [&] { bitmap.ClearBits(); }, false},
      {"inverted (dense)", [&] { bitmap.NotBits(); }, false},
      {"every bit set", [&] { bitmap.SetBits(); }, false},
      {"made sparse again", [&] { bitmap.Assign(other); }, true},
  };
  TSetBitList list;
  for (int pass = 0; pass < 3; ++pass)
    ASSERT_EQ(ListWalks(list, bitmap), BitmapWalks(bitmap));
  ASSERT_TRUE(list.Serves(bitmap)) << "a sparse set walked more than once is answered from its list";
  for (const Case& c : cases) {
    c.Change();
    EXPECT_FALSE(list.Serves(bitmap)) << c.What;
    const TWalks expected = BitmapWalks(bitmap);
    for (int pass = 0; pass < 3; ++pass)
      EXPECT_EQ(ListWalks(list, bitmap), expected) << c.What << ", pass " << pass;
    EXPECT_EQ(list.Serves(bitmap), c.Listed) << c.What;
  }
}

// A set that changes before every step is scanned, never listed again and again: the walk costs what
// the bitmap's scans cost.
TEST(SetBitList, ASetChangedAtEveryStepIsNotListedAtEveryStep) {
  TDataBitmap bitmap = EveryNth(1000000, 640);
  TSetBitList list;
  for (int pass = 0; pass < 3; ++pass)
    ListWalks(list, bitmap);
  ASSERT_TRUE(list.Serves(bitmap));

  std::vector<int32_t> listed, scanned;
  const int64_t before = TDataBitmap::WordsVisited();
  for (int32_t n = 0; list.NextBitsSet(bitmap, n, 1);) {
    listed.push_back(n);
    if (n + 1 <= bitmap.GetBitCount())
      bitmap.ClearBit(n + 1); // a change that leaves the set as it is
  }
  const int64_t listWords = TDataBitmap::WordsVisited() - before;
  const int64_t scanBefore = TDataBitmap::WordsVisited();
  for (int32_t n = 0; bitmap.NextBitsSet(n, 1);)
    scanned.push_back(n);
  const int64_t scanWords = TDataBitmap::WordsVisited() - scanBefore;
  EXPECT_EQ(listed, scanned);
  EXPECT_LE(listWords, 2 * scanWords + 2);
}

// A walk with a look-ahead asks about numbers around the last answer, before and after it, set or not:
// every such question is answered as the bitmap answers it.
TEST(SetBitList, QuestionsAroundTheLastAnswerGetTheBitmapsAnswers) {
  const TDataBitmap bitmap = EveryNth(5000, 37, 2);
  TSetBitList list;
  for (int pass = 0; pass < 2; ++pass)
    ListWalks(list, bitmap);
  ASSERT_TRUE(list.Serves(bitmap));
  for (int32_t last = 0; list.NextBitsSet(bitmap, last, 1);) {
    for (const int32_t offset : {-75, -74, -38, -37, -1, 0, 1, 36, 37, 38, 74, 75, 111}) {
      for (const int32_t numBits : {1, 2, 3}) {
        int32_t expected = last + offset;
        int32_t got = expected;
        const bool found = bitmap.NextBitsSet(expected, numBits);
        EXPECT_EQ(list.NextBitsSet(bitmap, got, numBits), found) << last << " " << offset << " " << numBits;
        if (found) {
          EXPECT_EQ(got, expected) << last << " " << offset << " " << numBits;
        }
        // Back to the walk's own position, as the walk's next step would be.
        int32_t again = last - 1;
        ASSERT_TRUE(list.NextBitsSet(bitmap, again, 1));
        ASSERT_EQ(again, last);
      }
    }
  }
}

} // namespace set_bit_list_test
} // namespace qorvan
