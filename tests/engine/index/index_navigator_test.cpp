#include "engine/index/index_keys.h"
#include "engine/index/index_navigator.h"
#include "engine/index/page_tree.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_bitmap.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/key_encoding.h"
#include "tests/engine/index/memory_page_file.h"
#include "tests/support/error_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <vector>

using qorvan::test::ErrorOf;

namespace qorvan {
namespace index_navigator_test {

using test::TMemoryPageFile;
using Key = std::vector<uint8_t>;

// Unique integer keys padded to 120 bytes on 1,024-byte pages: eight entries to a leaf, so a few dozen
// keys make a tree of three levels.
constexpr uint32_t kPageSize = 1024;
constexpr TPageKeyAttributes kAttributes{120, true, kcNone, false};

Key MakeKey(int32_t value) {
  Key key(kAttributes.KeySize, 0);
  key[0] = 1;
  IntegerToKey(value, key.data() + 1);
  return key;
}

int32_t KeyValue(const uint8_t* key) {
  const uint32_t raw =
      (uint32_t(key[1]) << 24 | uint32_t(key[2]) << 16 | uint32_t(key[3]) << 8 | key[4]) ^ 0x80000000u;
  return static_cast<int32_t>(raw);
}

// An index of one integer field (field number 1), KeySize bytes long.
TFieldDefinition IntegerField() {
  TFieldDefinition field;
  field.FieldNum = 1;
  field.DataType = dtInteger;
  field.DataSize = 4;
  return field;
}

TIndexKeyDescription IntegerKeys(const TPageKeyAttributes& attributes, const TFieldDefinition& field) {
  TIndexDefinition definition;
  definition.KeySize = attributes.KeySize;
  definition.KeyUnique = attributes.KeyUnique;
  definition.KeyFieldCount = 1;
  definition.KeyFields[0] = 1;
  return TIndexKeyDescription(
      0, definition, [&field](uint16_t n) { return n == 1 ? &field : nullptr; }, 0);
}

// A tree whose key v points at record v, walked by one navigator.
struct Fixture {
  TMemoryPageFile file{kPageSize, kAttributes};
  TFieldDefinition field = IntegerField();
  TIndexKeyDescription comparer = IntegerKeys(kAttributes, field);
  TIndexPageTree tree{file, 0, kAttributes, comparer.Compare()};
  TIndexNavigator nav{file};
  int32_t total = 0;

  explicit Fixture(const std::vector<int32_t>& values = {}) {
    for (int32_t v : values)
      Insert(v);
    nav.SelectIndex(0, kAttributes, comparer);
    Refresh();
  }
  void Insert(int32_t v) {
    tree.InsertIndexKey(MakeKey(v).data(), v);
    ++total;
  }
  void Refresh() { nav.CalcRangeSequenceNumbers(total); }
  void Range(int32_t begin, int32_t end) {
    nav.SetBeginKey(MakeKey(begin).data());
    nav.SetEndKey(MakeKey(end).data());
    nav.ActivateRange();
    Refresh();
  }
  int32_t Current() { return nav.GetCurrentKey() ? KeyValue(nav.GetCurrentKey()) : -1; }
  // Every visible value from the first to the last with MoveBy(1), and back with MoveBy(-1).
  std::vector<int32_t> Forward() {
    std::vector<int32_t> seen;
    for (nav.First(); !nav.IsEmpty() && !nav.IsEOF(); nav.MoveBy(1))
      seen.push_back(Current());
    return seen;
  }
  std::vector<int32_t> Backward() {
    std::vector<int32_t> seen;
    for (nav.Last(); !nav.IsEmpty() && !nav.IsBOF(); nav.MoveBy(-1))
      seen.insert(seen.begin(), Current());
    return seen;
  }
  int PagesHeld() const { return file.PagesInUse(); }
};

std::vector<int32_t> Values(int32_t from, int32_t to, int32_t step = 1) {
  std::vector<int32_t> values;
  for (int32_t v = from; v <= to; v += step)
    values.push_back(v);
  return values;
}

TEST(IndexNavigator, EmptyIndexHasNoCurrentKeyAtEitherEnd) {
  Fixture f;
  f.nav.First();
  EXPECT_TRUE(f.nav.IsBOF() && f.nav.IsEOF());
  f.nav.Last();
  EXPECT_TRUE(f.nav.IsBOF() && f.nav.IsEOF());
  EXPECT_EQ(f.nav.RecordCount(), 0);
  EXPECT_EQ(f.nav.RecordNumber(), 0);
  EXPECT_FALSE(f.nav.SetToKey(MakeKey(5).data(), true, false));
  EXPECT_TRUE(f.nav.IsEmpty());
}

TEST(IndexNavigator, WalksAThreeLevelTreeBothWaysWithRanksFromTheCounts) {
  // Inserted out of order so that leaves are split in the middle as well as at the end.
  std::vector<int32_t> values;
  for (int32_t v = 0; v < 150; ++v)
    values.push_back((v * 37) % 150 + 1);
  Fixture f(values);
  EXPECT_EQ(f.Forward(), Values(1, 150));
  EXPECT_EQ(f.Backward(), Values(1, 150));
  EXPECT_EQ(f.nav.RecordCount(), 150);
  for (int32_t v : {1, 8, 9, 64, 149, 150}) {
    ASSERT_TRUE(f.nav.SetToKey(MakeKey(v).data(), false, false));
    EXPECT_EQ(f.nav.RecordNumber(), v);
    EXPECT_EQ(f.nav.PhysicalRecordNumber(), v);
  }
  // Past the last key: stays on it with EOF set; before the first: BOF on the first.
  f.nav.Last();
  f.nav.MoveBy(1);
  EXPECT_TRUE(f.nav.IsEOF());
  EXPECT_EQ(f.Current(), 150);
  f.nav.First();
  f.nav.MoveBy(-3);
  EXPECT_TRUE(f.nav.IsBOF());
  EXPECT_EQ(f.Current(), 1);
  f.nav.MoveBy(40);
  EXPECT_EQ(f.Current(), 41);
  EXPECT_EQ(f.nav.RecordNumber(), 41);
  EXPECT_EQ(f.PagesHeld(), 0);
}

TEST(IndexNavigator, SetToKeyExactNearestAndMissing) {
  Fixture f(Values(10, 200, 10)); // 10, 20, ... 200
  struct Case {
    int32_t key;
    bool nearest;
    bool result;
    int32_t at; // -1: position unchanged
    bool eof;
  };
  const Case cases[] = {
      {50, false, true, 50, false},   {50, true, true, 50, false},   {55, true, false, 60, false},
      {5, true, false, 10, false},    {205, true, false, 200, true}, {55, false, false, -1, false},
      {135, true, false, 140, false},
  };
  for (const Case& c : cases) {
    f.nav.SetToKey(MakeKey(120).data(), false, false);
    EXPECT_EQ(f.nav.SetToKey(MakeKey(c.key).data(), c.nearest, false), c.result) << c.key;
    EXPECT_EQ(f.Current(), c.at < 0 ? 120 : c.at) << c.key;
    EXPECT_EQ(f.nav.IsEOF(), c.eof) << c.key;
    EXPECT_EQ(f.nav.RecordNumber(), f.Current() / 10) << c.key;
  }
}

TEST(IndexNavigator, RangeSequenceNumbersGiveTheCountWithoutAScan) {
  Fixture f(Values(2, 200, 2)); // even keys only
  struct Case {
    int32_t begin, end;
    int32_t count, first, last;
  };
  const Case cases[] = {
      {10, 20, 6, 10, 20}, {9, 21, 6, 10, 20},      {1, 500, 100, 2, 200},
      {17, 17, 0, 0, 0},   {30, 20, 0, 0, 0},       {201, 300, 0, 0, 0},
      {-5, 1, 0, 0, 0},    {200, 200, 1, 200, 200}, {101, 103, 1, 102, 102},
  };
  for (const Case& c : cases) {
    f.Range(c.begin, c.end);
    EXPECT_EQ(f.nav.RecordCount(), c.count) << c.begin << ".." << c.end;
    std::vector<int32_t> expected = c.count ? Values(c.first, c.last, 2) : std::vector<int32_t>{};
    EXPECT_EQ(f.Forward(), expected) << c.begin << ".." << c.end;
    EXPECT_EQ(f.Backward(), expected) << c.begin << ".." << c.end;
  }
}

// The end key's descent follows the begin key's path down to the last page where both take the same
// child. Every pair of bounds over a three-level tree, on keys and between them: both in one leaf, in
// neighbouring leaves, under different upper pages, at and past both ends of the tree, and empty ranges.
TEST(IndexNavigator, RangeCountsAgreeWithTheKeysWhereverTheBoundsLie) {
  Fixture f(Values(2, 300, 2)); // even keys: 150 of them
  int levels = 1;
  for (int32_t number = f.file.GetRootPageNumber(0);; ++levels) {
    TPageRef page(f.file, f.file.GetPage(0, number));
    if (page->IsLeaf())
      break;
    number = page->GetRecordNumber(1);
  }
  ASSERT_EQ(levels, 3);
  for (int32_t begin = -1; begin <= 303; ++begin)
    for (int32_t end = begin - 2; end <= 303; end += 3) {
      f.Range(begin, end);
      const int32_t first = std::max(2, begin + (begin & 1)), last = std::min(300, end - (end & 1));
      const int32_t count = last >= first ? (last - first) / 2 + 1 : 0;
      ASSERT_EQ(f.nav.RecordCount(), count) << begin << ".." << end;
      if (count == 0)
        continue;
      ASSERT_EQ(f.nav.BeginSequenceNumber(), first / 2) << begin << ".." << end;
      ASSERT_EQ(f.nav.EndSequenceNumber(), last / 2) << begin << ".." << end;
      f.nav.First();
      ASSERT_EQ(f.Current(), first) << begin << ".." << end;
      f.nav.Last();
      ASSERT_EQ(f.Current(), last) << begin << ".." << end;
    }
  EXPECT_EQ(f.PagesHeld(), 0);
}

// A non-unique index's keys end in the record ID: keys of one value share their first eight bytes for
// the first 255 records and differ only in the last. Searches must tell them apart by that byte.
TEST(IndexNavigator, KeysThatDifferOnlyInTheirLastByteAreCountedAndFoundOneByOne) {
  constexpr TPageKeyAttributes attributes{9, false, kcNone, false};
  TMemoryPageFile file{kPageSize, attributes};
  const TFieldDefinition field = IntegerField();
  const TIndexKeyDescription keys = IntegerKeys(attributes, field);
  ASSERT_TRUE(keys.OrdersAsBytes());
  TIndexPageTree tree{file, 0, attributes, keys.Compare()};
  const auto key = [](int32_t value, uint32_t id) {
    Key k(attributes.KeySize, 1);
    IntegerToKey(value, k.data() + 1);
    for (int i = 0; i < 4; ++i)
      k[5 + i] = static_cast<uint8_t>(id >> (24 - 8 * i));
    return k;
  };
  std::vector<Key> model;
  for (int32_t value = 0; value < 10; ++value)
    for (uint32_t id = 1; id <= 300; ++id) {
      model.push_back(key(value, id));
      tree.InsertIndexKey(model.back().data(), static_cast<int32_t>(model.size()));
    }
  TIndexNavigator nav{file};
  nav.SelectIndex(0, attributes, keys);
  struct Case {
    int32_t beginValue;
    uint32_t beginID;
    int32_t endValue;
    uint32_t endID;
  };
  const Case cases[] = {{3, 0, 3, 0xFFFFFFFF}, {3, 100, 3, 200}, {3, 100, 5, 200}, {3, 255, 3, 256},
                        {3, 256, 3, 255},      {4, 7, 4, 7},     {0, 0, 9, 300},   {9, 301, 9, 400}};
  for (const Case& c : cases) {
    const Key begin = key(c.beginValue, c.beginID), end = key(c.endValue, c.endID);
    nav.SetBeginKey(begin.data());
    nav.SetEndKey(end.data());
    nav.ActivateRange();
    nav.CalcRangeSequenceNumbers(static_cast<int32_t>(model.size()));
    const auto first = std::lower_bound(model.begin(), model.end(), begin);
    const auto last = std::upper_bound(model.begin(), model.end(), end);
    const int32_t count = last > first ? static_cast<int32_t>(last - first) : 0;
    EXPECT_EQ(nav.RecordCount(), count) << c.beginValue << "/" << c.beginID;
    if (count > 0) {
      EXPECT_EQ(nav.BeginSequenceNumber(), first - model.begin() + 1) << c.beginValue << "/" << c.beginID;
    }
  }
  nav.ClearRange(static_cast<int32_t>(model.size()));
  for (int32_t record : {1, 2, 255, 256, 1201, 1455, 3000}) {
    ASSERT_TRUE(nav.SetToKey(model[record - 1].data(), false, false)) << record;
    EXPECT_EQ(nav.PhysicalRecordNumber(), record);
  }
  EXPECT_EQ(file.PagesInUse(), 0);
}

// Callers copy the whole range key buffers (filter intervals): past the key they must read zeros,
// after a key was set, after the range was cleared and after another index was selected.
TEST(IndexNavigator, RangeKeyBuffersHoldTheKeyAndZerosBehindIt) {
  Fixture f(Values(1, 50));
  auto expectKeys = [&](const Key& begin, const Key& end, const char* step) {
    std::vector<uint8_t> wantBegin(kMaxIndexKeySize, 0), wantEnd(kMaxIndexKeySize, 0);
    std::copy(begin.begin(), begin.end(), wantBegin.begin());
    std::copy(end.begin(), end.end(), wantEnd.begin());
    EXPECT_EQ(std::vector<uint8_t>(f.nav.BeginKey(), f.nav.BeginKey() + kMaxIndexKeySize), wantBegin) << step;
    EXPECT_EQ(std::vector<uint8_t>(f.nav.EndKey(), f.nav.EndKey() + kMaxIndexKeySize), wantEnd) << step;
  };
  Key full(kAttributes.KeySize, 0xAB);
  f.Range(3, 9);
  f.nav.SetEndKey(full.data());
  f.Refresh();
  expectKeys(MakeKey(3), full, "set");
  EXPECT_EQ(f.nav.RecordCount(), 48);
  f.nav.ClearRange(f.total);
  f.Refresh();
  expectKeys({}, {}, "cleared");
  EXPECT_EQ(f.nav.RecordCount(), 50);
  f.nav.SetEndKey(full.data());
  // A shorter key of another index leaves nothing of the longer one behind.
  constexpr TPageKeyAttributes kShort{5, true, kcNone, false};
  const TIndexKeyDescription shortKeys = IntegerKeys(kShort, f.field);
  f.nav.SelectIndex(0, kShort, shortKeys);
  expectKeys({}, {}, "other index");
  const Key seven = MakeKey(7);
  const Key shortKey(seven.begin(), seven.begin() + kShort.KeySize);
  f.nav.SetBeginKey(shortKey.data());
  expectKeys(shortKey, {}, "short key");
}

TEST(IndexNavigator, KeysOutsideTheRangeGoToItsEdgesAndRecordNumbersCountFromItsStart) {
  Fixture f(Values(1, 60));
  f.Range(20, 40);
  EXPECT_FALSE(f.nav.SetToKey(MakeKey(3).data(), true, false));
  EXPECT_EQ(f.Current(), 20);
  EXPECT_EQ(f.nav.RecordNumber(), 1);
  EXPECT_FALSE(f.nav.SetToKey(MakeKey(55).data(), false, false));
  EXPECT_EQ(f.Current(), 40);
  EXPECT_EQ(f.nav.RecordNumber(), 21);
  EXPECT_TRUE(f.nav.SetToKey(MakeKey(33).data(), false, false));
  EXPECT_EQ(f.nav.RecordNumber(), 14);

  f.nav.SetToSequenceNumber(0);
  EXPECT_TRUE(f.nav.IsBOF());
  EXPECT_EQ(f.Current(), 20);
  f.nav.SetToSequenceNumber(22);
  EXPECT_TRUE(f.nav.IsEOF());
  EXPECT_EQ(f.Current(), 40);
  for (int32_t n : {1, 9, 10, 21}) {
    f.nav.SetToSequenceNumber(n);
    EXPECT_EQ(f.Current(), 19 + n);
    EXPECT_FALSE(f.nav.IsBOF() || f.nav.IsEOF());
  }
}

TEST(IndexNavigator, FilterBitmapHidesRecordsButRanksStayThoseOfTheIndex) {
  Fixture f(Values(1, 40));
  TDataBitmap visible;
  visible.SetBitCount(40);
  for (int32_t r = 2; r <= 40; r += 2)
    visible.SetBit(r);
  f.nav.SetFilter(&visible, visible.TotalBitsSet());
  f.Refresh();
  EXPECT_EQ(f.nav.RecordCount(), 20);
  EXPECT_EQ(f.Forward(), Values(2, 40, 2));
  EXPECT_EQ(f.Backward(), Values(2, 40, 2));
  f.nav.First();
  f.nav.MoveBy(2);
  EXPECT_EQ(f.Current(), 6);
  EXPECT_EQ(f.nav.RecordNumber(), 6) << "the third visible key is the sixth of the index";
  // A hidden key found exactly is not a match; nearest moves on to the next visible one.
  EXPECT_FALSE(f.nav.SetToKey(MakeKey(7).data(), true, false));
  EXPECT_EQ(f.Current(), 8);
  f.nav.SetToSequenceNumber(11);
  EXPECT_EQ(f.Current(), 12);
  // Nothing visible after the key: the last visible key with EOF.
  visible.ClearBit(40);
  visible.ClearBit(38);
  EXPECT_FALSE(f.nav.SetToKey(MakeKey(37).data(), true, false));
  EXPECT_EQ(f.Current(), 36);
  EXPECT_TRUE(f.nav.IsEOF());
  visible.ClearBits();
  f.nav.SetFilter(&visible, 0);
  f.nav.First();
  EXPECT_TRUE(f.nav.IsEmpty());
}

TEST(IndexNavigator, RestoreFlagsKeepsTheCursorBeforeTheFirstOrAfterTheLast) {
  Fixture f(Values(1, 30));
  f.nav.First();
  f.nav.MoveBy(-1);
  ASSERT_TRUE(f.nav.IsBOF());
  EXPECT_TRUE(f.nav.SetToKey(MakeKey(1).data(), true, true));
  EXPECT_TRUE(f.nav.IsBOF()) << "still on the first key: BOF comes back";
  f.nav.Last();
  f.nav.MoveBy(1);
  ASSERT_TRUE(f.nav.IsEOF());
  EXPECT_TRUE(f.nav.SetToKey(MakeKey(12).data(), true, true));
  EXPECT_FALSE(f.nav.IsEOF()) << "not on the last key any more: EOF cannot stay";
  EXPECT_EQ(f.Current(), 12);
}

TEST(IndexNavigator, MovesAfterTheTreeChangedFindTheCurrentKeyAgain) {
  Fixture f(Values(10, 400, 10));
  ASSERT_TRUE(f.nav.SetToKey(MakeKey(100).data(), false, false));
  // Splits the leaf under the cursor and others before it.
  for (int32_t v = 1; v <= 99; v += 7)
    f.Insert(v);
  f.Refresh();
  f.nav.MoveBy(1);
  EXPECT_EQ(f.Current(), 110);
  EXPECT_EQ(f.nav.RecordNumber(), 11 + 15) << "the new keys before it count";
  f.tree.DeleteIndexKey(MakeKey(120).data());
  f.tree.DeleteIndexKey(MakeKey(110).data());
  f.total -= 2;
  f.Refresh();
  f.nav.MoveBy(1);
  EXPECT_EQ(f.Current(), 130) << "the deleted key's successor is the next one";
}

// A step that stays on the leaf the cursor holds takes no page while nothing changed the cached leaf;
// a leaf changed in any way the cache can change (an insert, a delete, pages read again from their
// blocks) is looked at afresh by the next step.
TEST(IndexNavigator, StepsOnAnUnchangedLeafTakeNoPage) {
  Fixture f(Values(1, 96));
  f.nav.First();
  int64_t taken = f.file.PagesTaken();
  int leafChanges = 0;
  int32_t leaf = f.nav.HeldPage().Number();
  std::vector<int32_t> seen{f.Current()};
  for (f.nav.MoveBy(1); !f.nav.IsEOF(); f.nav.MoveBy(1)) {
    seen.push_back(f.Current());
    if (f.nav.HeldPage().Number() != leaf) {
      leaf = f.nav.HeldPage().Number();
      ++leafChanges;
    }
  }
  EXPECT_EQ(seen, Values(1, 96));
  ASSERT_GT(leafChanges, 5);
  // Two pages per change of leaf (the held one looked at again, its neighbour) and two for the step
  // that meets the end; a step that copied its leaf would take 95 or more.
  EXPECT_LE(f.file.PagesTaken() - taken, 2 * leafChanges + 2);

  // Backward over a filter that hides every third record, two visible keys at a time.
  TDataBitmap visible;
  visible.SetBitCount(96);
  for (int32_t r = 1; r <= 96; ++r)
    if (r % 3 != 0)
      visible.SetBit(r);
  f.nav.SetFilter(&visible, visible.TotalBitsSet());
  f.Refresh();
  std::vector<int32_t> back;
  for (f.nav.Last(); !f.nav.IsBOF(); f.nav.MoveBy(-2))
    back.push_back(f.Current());
  std::vector<int32_t> expected;
  for (int32_t v = 95, k = 0; v >= 1; --v)
    if (v % 3 != 0 && k++ % 2 == 0)
      expected.push_back(v);
  EXPECT_EQ(back, expected);
  f.nav.SetFilter(nullptr, 0);
  f.Refresh();

  // From the second key of the second leaf (c), with c + 2 next on the same leaf.
  struct TChange {
    const char* name;
    std::function<void(Fixture&, int32_t c)> apply;
    int32_t next, record; // where MoveBy(1) lands after the change, and its record, past c
  };
  const std::vector<TChange> changes{
      {"a key inserted after the current one", [](Fixture& g, int32_t c) { g.Insert(c + 1); }, 1, 1},
      {"the next key deleted",
       [](Fixture& g, int32_t c) {
         g.tree.DeleteIndexKey(MakeKey(c + 2).data());
         --g.total;
       },
       4, 4},
      {"the leaf read again from a block that changed",
       [](Fixture& g, int32_t c) {
         g.file.Flush();
         g.file.Drop();
         std::vector<uint8_t>& block = g.file.Block(g.nav.HeldPage().Number());
         const int keys = GetFixed16(block.data() + kPageNumberOfKeysOffset);
         for (int k = 0; k < keys; ++k) {
           uint8_t* entry = block.data() + kPageHeaderSize + k * (kAttributes.KeySize + 4);
           if (KeyValue(entry) == c + 2)
             PutInt32(entry + kAttributes.KeySize, 5000);
         }
       },
       2, 5000},
  };
  for (const TChange& change : changes) {
    SCOPED_TRACE(change.name);
    Fixture g(Values(2, 192, 2));
    g.nav.First();
    const int32_t firstLeaf = g.nav.HeldPage().Number();
    while (g.nav.HeldPage().Number() == firstLeaf)
      g.nav.MoveBy(1);
    g.nav.MoveBy(1);
    const int32_t c = g.Current();
    const int pos = g.nav.CurKeyCounter();
    ASSERT_EQ(pos, 2);
    ASSERT_TRUE(pos < g.nav.HeldPage().NumberOfKeys() && KeyValue(g.nav.HeldPage().GetKey(pos + 1)) == c + 2);
    change.apply(g, c);
    g.Refresh();
    g.nav.MoveBy(1);
    EXPECT_EQ(g.Current(), c + change.next);
    EXPECT_EQ(g.nav.CurrentEntryRecordNumber(), change.record < 10 ? c + change.record : change.record);
    EXPECT_EQ(g.PagesHeld(), 0);
  }
}

TEST(IndexNavigator, ExactAndCountedSearch) {
  static constexpr TPageKeyAttributes nonUnique{120, false, kcNone, false};
  TMemoryPageFile file{kPageSize, nonUnique};
  // One integer key field, then the record ID.
  const TFieldDefinition field = IntegerField();
  const TIndexKeyDescription comparer = IntegerKeys(nonUnique, field);
  TIndexPageTree tree{file, 0, nonUnique, comparer.Compare()};
  auto key = [](int32_t value, int32_t id) {
    Key k = MakeKey(value);
    IntegerToKey(id, k.data() + nonUnique.KeySize - 4);
    return k;
  };
  int32_t record = 0;
  for (int32_t v = 1; v <= 12; ++v)
    for (int32_t id = 3; id >= 1; --id)
      tree.InsertIndexKey(key(v, id * 100 + v).data(), ++record);
  TIndexNavigator nav(file);
  nav.SelectIndex(0, nonUnique, comparer);
  nav.CalcRangeSequenceNumbers(record);
  ASSERT_TRUE(nav.SetToExactKey(key(7, 999).data())) << "any record of the value";
  EXPECT_EQ(KeyValue(nav.GetCurrentKey()), 7);
  EXPECT_EQ(nav.RecordNumber(), 19) << "the first of the three 7s";
  EXPECT_FALSE(nav.SetToExactKey(key(13, 0).data()));
  EXPECT_EQ(nav.RecordNumber(), 19) << "a failed search leaves the position";
  EXPECT_TRUE(nav.SetToKeyCounted(key(7, 307).data()));
  EXPECT_EQ(nav.RecordNumber(), 21);
  EXPECT_FALSE(nav.SetToKeyCounted(key(7, 308).data()));
}

TEST(IndexNavigator, AdjacentRecordRunsAndMarkedKeyRanges) {
  TPage page(kPageSize - kPageHeaderSize);
  page.Initialize(kAttributes);
  page.SetPageType(ptRootExternal);
  int pos = 0;
  const int32_t records[] = {7, 8, 9, 12, 11, 10};
  for (int i = 0; i < 6; ++i) {
    page.InsertKey(MakeKey(i + 1).data(), pos);
    page.SetRecordNumber(pos, records[i]);
  }
  EXPECT_EQ(TIndexNavigator::CountAdjacentRecords(page, 10, 1, true), 3);
  EXPECT_EQ(TIndexNavigator::CountAdjacentRecords(page, 2, 1, true), 2);
  EXPECT_EQ(TIndexNavigator::CountAdjacentRecords(page, 10, 4, true), 1) << "12, 11, 10 do not rise";
  EXPECT_EQ(TIndexNavigator::CountAdjacentRecords(page, 10, 6, false), 1);
  EXPECT_EQ(TIndexNavigator::CountAdjacentRecords(page, 10, 3, false), 3);

  Fixture f(Values(1, 50));
  ASSERT_TRUE(f.nav.SetToKey(MakeKey(5).data(), false, false));
  TDataBitmap bits;
  bits.SetBitCount(50);
  f.nav.MarkKeyRange(f.nav.CurrentPage(), bits, f.nav.CurKeyCounter(), MakeKey(33).data());
  EXPECT_EQ(bits.TotalBitsSet(), 29);
  EXPECT_TRUE(bits.BitSet(5) && bits.BitSet(33) && !bits.BitSet(4) && !bits.BitSet(34));
}

TEST(IndexNavigator, ADescentDuringWhichTheTreeChangedStartsAgain) {
  Fixture f(Values(1, 60));
  // The first descent meets a "change": another writer deletes the first ten keys while it runs.
  int calls = 0;
  f.nav.SetChangeStamp([&] {
    if (++calls == 2) {
      for (int32_t v = 1; v <= 10; ++v)
        f.tree.DeleteIndexKey(MakeKey(v).data());
      f.total -= 10;
    }
    return calls >= 2 ? 1 : 0;
  });
  ASSERT_TRUE(f.nav.SetToKey(MakeKey(30).data(), false, false));
  EXPECT_EQ(f.nav.SequenceNumber(), 20) << "the rank after the change, from a second descent";
  EXPECT_EQ(calls, 4);
  // A stamp that never settles does not loop for ever.
  f.nav.SetChangeStamp([&] { return ++calls; });
  EXPECT_TRUE(f.nav.SetToKey(MakeKey(40).data(), false, false));
}

// A root number read before another writer's change names a page that is no root after it; the page
// read takes the table's read lock and moves the stamp. That is no damage: the descent starts again.
TEST(IndexNavigator, RootThatMovedWhileItWasReadIsFoundAgain) {
  Fixture f(Values(1, 200));
  const int32_t root = f.file.GetRootPageNumber(0);
  int32_t leaf = 0;
  for (int32_t n = 1; n < f.file.GetNextEndingPage() && leaf == 0; ++n) {
    TPageRef page(f.file, f.file.GetPage(0, n));
    if (page->IsLeaf())
      leaf = n;
  }
  ASSERT_NE(leaf, 0);
  f.file.SetRootPageNumber(0, leaf);
  int calls = 0;
  f.nav.SetChangeStamp([&] {
    if (++calls == 2)
      f.file.SetRootPageNumber(0, root); // the header as the read lock found it
    return calls >= 2 ? 1 : 0;
  });
  f.nav.First();
  EXPECT_EQ(f.nav.SequenceNumber(), 1);
  EXPECT_EQ(f.PagesHeld(), 0);
  // Without a change the same page is damage.
  f.file.SetRootPageNumber(0, leaf);
  uint16_t code = 0;
  try {
    f.nav.First();
  } catch (const EQORVANEngineError& e) {
    code = e.ErrorCode();
  }
  EXPECT_EQ(code, QORVAN_INDEXCORRUPT);
}

TEST(IndexNavigator, AgreesWithASortedSetUnderRandomChangesRangesAndMoves) {
  Fixture f;
  std::set<int32_t> model;
  std::mt19937 random(20261212);
  auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  int32_t begin = 0, end = 0;
  bool ranged = false;
  // The model's keys inside the range.
  auto visible = [&] {
    std::vector<int32_t> keys;
    for (int32_t v : model)
      if (!ranged || (v >= begin && v <= end))
        keys.push_back(v);
    return keys;
  };
  for (int step = 0; step < 3000; ++step) {
    const int32_t value = pick(400) + 1;
    if (pick(3) == 0) {
      if (model.insert(value).second)
        f.Insert(value);
    } else if (pick(4) == 0 && model.erase(value)) {
      f.tree.DeleteIndexKey(MakeKey(value).data());
      --f.total;
    }
    if (pick(50) == 0) {
      ranged = !ranged;
      begin = pick(400);
      end = begin + pick(150);
      if (ranged)
        f.Range(begin, end);
      else
        f.nav.ClearRange(f.total);
    }
    f.Refresh();
    const std::vector<int32_t> keys = visible();
    ASSERT_EQ(f.nav.RecordCount(), static_cast<int32_t>(keys.size())) << step;
    if (keys.empty())
      continue;
    const int32_t target = keys[pick(static_cast<int32_t>(keys.size()))];
    switch (pick(4)) {
    case 0:
      ASSERT_TRUE(f.nav.SetToKey(MakeKey(target).data(), false, false)) << step;
      break;
    case 1:
      f.nav.SetToSequenceNumber(
          static_cast<int32_t>(std::lower_bound(keys.begin(), keys.end(), target) - keys.begin()) + 1);
      break;
    case 2:
      f.nav.First();
      f.nav.MoveBy(static_cast<int32_t>(std::lower_bound(keys.begin(), keys.end(), target) - keys.begin()));
      break;
    default:
      f.nav.Last();
      f.nav.MoveBy(
          -static_cast<int32_t>(keys.end() - std::lower_bound(keys.begin(), keys.end(), target) - 1));
      break;
    }
    ASSERT_EQ(f.Current(), target) << step;
    const int32_t rank =
        static_cast<int32_t>(std::lower_bound(keys.begin(), keys.end(), target) - keys.begin()) + 1;
    ASSERT_EQ(f.nav.RecordNumber(), rank) << step;
    // A short walk from there.
    const int32_t move = pick(7) - 3;
    f.nav.MoveBy(move);
    const int32_t expected =
        keys[std::clamp<int32_t>(rank - 1 + move, 0, static_cast<int32_t>(keys.size()) - 1)];
    ASSERT_EQ(f.Current(), expected) << step;
    ASSERT_EQ(f.nav.IsEOF(), rank - 1 + move > static_cast<int32_t>(keys.size()) - 1) << step;
    ASSERT_EQ(f.nav.IsBOF(), rank - 1 + move < 0) << step;
  }
  EXPECT_EQ(f.PagesHeld(), 0);
}

// Chains of range changes, each followed by the repositioning a cursor does (SetToKey on its key with
// the flags restored), land where they always did when the position is left unread and placed by rank:
// the same key, flags and "moved above" answer as a navigator that reads every position (a filter
// passing every record keeps it from deferring).
TEST(IndexNavigator, UnreadPositionsAfterRangeChangesLandWhereReadOnesDo) {
  Fixture f(Values(1, 60));
  TIndexNavigator eager{f.file};
  eager.SelectIndex(0, kAttributes, f.comparer);
  TDataBitmap all;
  all.SetBitCount(61);
  all.SetBits();
  std::mt19937 random(1212);
  auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  auto current = [](TIndexNavigator& nav) {
    return nav.GetCurrentKey() ? KeyValue(nav.GetCurrentKey()) : -1;
  };
  // What the cursor does after a range change: back to its key, nearest, flags restored.
  auto reposition = [](TIndexNavigator& nav, bool& found, int32_t begin) {
    if (nav.PositionUnread())
      return nav.RepositionUnread(found) && !nav.IsBOF() && !nav.IsEOF();
    if (!nav.GetCurrentKey()) {
      found = false;
      return false;
    }
    const Key old(nav.GetCurrentKey(), nav.GetCurrentKey() + kAttributes.KeySize);
    found = nav.SetToKey(old.data(), true, true);
    if (found || nav.IsBOF() || nav.IsEOF() || nav.IsEmpty())
      return false;
    // Looking at the key would read an unread position: it went to the range's first key when the
    // old key lay below the range.
    if (nav.PositionUnread())
      return KeyValue(old.data()) < begin;
    return KeyValue(nav.GetCurrentKey()) > KeyValue(old.data());
  };
  int unreadSteps = 0;
  for (int chain = 0; chain < 300; ++chain) {
    const int32_t start = pick(60) + 1;
    f.nav.ClearRange(f.total);
    eager.ClearRange(f.total);
    eager.SetFilter(&all, 60); // emptying the position dropped its count
    ASSERT_TRUE(f.nav.SetToKey(MakeKey(start).data(), false, false));
    ASSERT_TRUE(eager.SetToKey(MakeKey(start).data(), false, false));
    const bool bof = pick(3) == 0, eof = pick(3) == 0;
    f.nav.SetBOF(bof);
    f.nav.SetEOF(eof);
    eager.SetBOF(bof);
    eager.SetEOF(eof);
    const int steps = 1 + pick(3);
    for (int step = 0; step < steps; ++step) {
      const int32_t begin = pick(70) - 5, end = begin + pick(25) - 3;
      for (TIndexNavigator* nav : {&f.nav, &eager}) {
        nav->SetBeginKey(MakeKey(begin).data());
        nav->SetEndKey(MakeKey(end).data());
        nav->ActivateRange();
        if (nav == &eager)
          nav->SetFilter(&all, 60);
        nav->CalcRangeSequenceNumbers(f.total);
      }
      bool lazyFound = false, eagerFound = false;
      const bool wasUnread = f.nav.PositionUnread();
      const int64_t taken = f.file.PagesTaken();
      const bool lazyAbove = reposition(f.nav, lazyFound, begin);
      if (wasUnread) {
        ASSERT_EQ(f.file.PagesTaken(), taken) << "an unread position moves by rank alone";
      }
      const bool eagerAbove = reposition(eager, eagerFound, begin);
      unreadSteps += f.nav.PositionUnread() ? 1 : 0;
      ASSERT_EQ(lazyFound, eagerFound) << chain << " " << step;
      ASSERT_EQ(lazyAbove, eagerAbove) << chain << " " << step;
      ASSERT_EQ(f.nav.IsBOF(), eager.IsBOF()) << chain << " " << step;
      ASSERT_EQ(f.nav.IsEOF(), eager.IsEOF()) << chain << " " << step;
      ASSERT_EQ(f.nav.SequenceNumber(), f.nav.IsEmpty() ? 0 : eager.SequenceNumber()) << chain << " " << step;
    }
    ASSERT_EQ(current(f.nav), current(eager)) << chain;
    EXPECT_FALSE(f.nav.PositionUnread());
  }
  EXPECT_GT(unreadSteps, 100) << "most range changes leave the position unread";
  EXPECT_EQ(f.PagesHeld(), 0);
}

// An insertion says where its entry went: the rank a seek counts and the leaf and slot that hold it
// after any split (compressed leaves shift entries between the halves). A navigator placed there reads
// no page and answers as one that sought the key, also after moves; out of its range, or without key
// statistics, it is not placed.
TEST(IndexNavigator, InsertedEntryStandsWhereASeekToItsKeyLands) {
  struct Case {
    const char* name;
    TPageKeyAttributes attributes;
  } cases[] = {{"plain", {120, true, kcNone, false}},
               {"compressed leaves", {120, true, kcFull, false}},
               {"no statistics", {120, true, kcNone, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryPageFile file{kPageSize, c.attributes};
    const TFieldDefinition field = IntegerField();
    const TIndexKeyDescription comparer = IntegerKeys(c.attributes, field);
    TIndexPageTree tree{file, 0, c.attributes, comparer.Compare()};
    TIndexNavigator placed{file}, sought{file};
    placed.SelectIndex(0, c.attributes, comparer);
    sought.SelectIndex(0, c.attributes, comparer);
    std::mt19937 random(18);
    auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
    std::vector<int32_t> order = Values(1, 600);
    std::shuffle(order.begin(), order.end(), random);
    std::set<int32_t> present;
    int placedCount = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      const int32_t v = order[i];
      const Key key = MakeKey(v);
      // A unique index's check leaves its path to the insertion half of the time.
      if (i % 2 == 0) {
        ASSERT_FALSE(tree.FindInsertPath(key.data()));
      }
      const TInsertedEntry entry = tree.InsertIndexKey(key.data(), v);
      present.insert(v);
      {
        TPageRef leaf(file, file.GetPage(0, entry.LeafPage));
        ASSERT_TRUE(leaf->IsLeaf()) << v;
        ASSERT_TRUE(entry.LeafPos >= 1 && entry.LeafPos <= leaf->NumberOfKeys()) << v;
        ASSERT_EQ(KeyValue(leaf->GetKey(entry.LeafPos)), v);
        ASSERT_EQ(leaf->GetRecordNumber(entry.LeafPos), v);
      }
      const int32_t rank = static_cast<int32_t>(std::distance(present.begin(), present.find(v))) + 1;
      ASSERT_EQ(entry.Rank, c.attributes.NoKeyStatistics ? 0 : rank) << v;
      const int32_t total = static_cast<int32_t>(present.size());
      const bool ranged = pick(3) == 0;
      const int32_t begin = v - pick(40), end = begin + pick(80);
      for (TIndexNavigator* nav : {&placed, &sought}) {
        nav->ClearRange(total);
        if (ranged) {
          nav->SetBeginKey(MakeKey(begin).data());
          nav->SetEndKey(MakeKey(end).data());
          nav->ActivateRange();
        }
        nav->CalcRangeSequenceNumbers(total);
      }
      const int64_t taken = file.PagesTaken();
      const bool here = placed.SetToInsertedKey(key.data(), v, entry);
      ASSERT_EQ(file.PagesTaken(), taken) << "placing reads no page";
      ASSERT_EQ(here, !c.attributes.NoKeyStatistics && (!ranged || v <= end)) << v;
      if (!here)
        continue;
      ++placedCount;
      ASSERT_TRUE(sought.SetToKey(key.data(), true, false));
      for (int move = 0; move < 2; ++move) {
        ASSERT_EQ(placed.SequenceNumber(), sought.SequenceNumber()) << v << " " << move;
        ASSERT_EQ(placed.RecordNumber(), sought.RecordNumber()) << v << " " << move;
        ASSERT_EQ(placed.IsBOF(), sought.IsBOF()) << v << " " << move;
        ASSERT_EQ(placed.IsEOF(), sought.IsEOF()) << v << " " << move;
        ASSERT_EQ(KeyValue(placed.GetCurrentKey()), KeyValue(sought.GetCurrentKey())) << v << " " << move;
        ASSERT_EQ(placed.CurrentEntryRecordNumber(), sought.CurrentEntryRecordNumber()) << v << " " << move;
        const int32_t n = pick(9) - 4;
        placed.MoveBy(n);
        sought.MoveBy(n);
      }
    }
    if (c.attributes.NoKeyStatistics)
      EXPECT_EQ(placedCount, 0);
    else
      EXPECT_GT(placedCount, 400);
    EXPECT_EQ(file.PagesInUse(), 0);
  }
}

// An unread position is read at its rank; when another writer's change moved that rank out of the
// range since, the cursor goes to the range's nearer edge.
TEST(IndexNavigator, UnreadPositionOvertakenByAChangeStaysInsideTheRange) {
  Fixture f(Values(10, 40));
  f.Range(20, 30);
  ASSERT_FALSE(f.nav.SetToKey(MakeKey(5).data(), true, false));
  ASSERT_TRUE(f.nav.PositionUnread());
  EXPECT_EQ(f.nav.RecordNumber(), 1);
  for (int32_t v = 1; v <= 5; ++v)
    f.Insert(v); // five keys below the range: rank 11 is now key 15
  EXPECT_EQ(f.Current(), 20);
  EXPECT_FALSE(f.nav.IsBOF() || f.nav.IsEOF());
  f.nav.MoveBy(1);
  EXPECT_EQ(f.Current(), 21);
}

TEST(IndexNavigator, DamagedRootIsReported) {
  Fixture f(Values(1, 20));
  {
    TPageRef root(f.file, f.file.GetPage(0, f.file.GetRootPageNumber(0)));
    root->SetPageType(ptExternal);
  }
  uint16_t code = 0;
  try {
    f.nav.First();
  } catch (const EQORVANEngineError& e) {
    code = e.ErrorCode();
  }
  EXPECT_EQ(code, QORVAN_INDEXCORRUPT);
  EXPECT_EQ(f.PagesHeld(), 0);
}

// Lower-key counts come from the file: one damaged to the top of the range must not overflow the sums
// of a descent by rank nor the count kept up by an insertion; verify then reports the tree.
TEST(IndexNavigator, DamagedLowerKeyCountsDoNotOverflow) {
  Fixture f(Values(1, 40));
  f.file.Flush();
  f.file.Drop();
  const int32_t root = f.file.GetRootPageNumber(0);
  std::vector<uint8_t>& block = f.file.Block(root);
  ASSERT_EQ(block[0], ptRoot);
  const size_t firstCount = kPageHeaderSize + kAttributes.KeySize + 4;
  for (size_t i = 0; i < 4; ++i)
    block[firstCount + i] = i == 3 ? 0x7F : 0xFF; // 2,147,483,647 keys below the first child

  f.nav.SetToSequenceNumber(20);
  EXPECT_EQ(f.PagesHeld(), 0);
  f.tree.InsertIndexKey(MakeKey(0).data(), 1000); // lands in the first child
  EXPECT_FALSE(f.tree.VerifyIndexPages(root, nullptr, 41, 1000));
  EXPECT_EQ(f.PagesHeld(), 0);
}

// A child that is a data page (raw bytes, no entries) is index corruption on every descent, never a
// read of entries it does not have.
TEST(IndexNavigator, ChildThatIsADataPageIsIndexCorruption) {
  Fixture f(Values(1, 40));
  f.file.Flush();
  f.file.Drop();
  std::vector<uint8_t>& root = f.file.Block(f.file.GetRootPageNumber(0));
  const int32_t firstChild = GetInt32(root.data() + kPageHeaderSize + kAttributes.KeySize);
  f.file.Block(firstChild)[kPageTypeOffset] = ptData;

  const Key key = MakeKey(1);
  EXPECT_EQ(ErrorOf([&] { f.nav.SetToKeyCounted(key.data()); }), QORVAN_INDEXCORRUPT);
  EXPECT_EQ(ErrorOf([&] { f.nav.First(); }), QORVAN_INDEXCORRUPT);
  EXPECT_EQ(ErrorOf([&] { f.nav.SetToSequenceNumber(1); }), QORVAN_INDEXCORRUPT);
  EXPECT_EQ(f.PagesHeld(), 0);
}

// The first or the last leaf of the fixture's tree as written, down the first or the last entries of
// the pages above it.
int32_t EdgeLeaf(Fixture& f, bool last) {
  int32_t number = f.file.GetRootPageNumber(0);
  for (;;) {
    const std::vector<uint8_t>& block = f.file.Block(number);
    if (block[kPageTypeOffset] == ptExternal)
      return number;
    const int entry = last ? GetFixed16(block.data() + kPageNumberOfKeysOffset) - 1 : 0;
    number =
        GetInt32(block.data() + kPageHeaderSize + entry * (kAttributes.KeySize + 8) + kAttributes.KeySize);
  }
}

// Leaves whose right links lead back to the first leaf would be walked for ever: the walk is cut once it
// has changed leaves more often than the file has pages.
TEST(IndexNavigator, LeafChainThatLoopsIsIndexCorruption) {
  Fixture f(Values(1, 40));
  f.file.Flush();
  f.file.Drop();
  PutInt32(f.file.Block(EdgeLeaf(f, true)).data() + kPageRightNumberOffset, EdgeLeaf(f, false));

  f.nav.First();
  EXPECT_EQ(ErrorOf([&] {
              for (int step = 0; step < 1000 && !f.nav.IsEOF(); ++step)
                f.nav.MoveBy(1);
            }),
            QORVAN_INDEXCORRUPT);
  EXPECT_EQ(f.PagesHeld(), 0);
}

// A move that fails on a damaged right link leaves the cursor on the key it stood on: the next move the
// other way goes on from there.
TEST(IndexNavigator, AMoveThatMeetsADamagedLinkKeepsThePosition) {
  Fixture f(Values(1, 40));
  f.file.Flush();
  f.file.Drop();
  PutInt32(f.file.Block(EdgeLeaf(f, false)).data() + kPageRightNumberOffset, f.file.GetRootPageNumber(0));

  f.nav.First();
  int32_t before = -1;
  const int error = ErrorOf([&] {
    for (int step = 0; step < 100; ++step) {
      before = f.Current();
      f.nav.MoveBy(step % 2 == 0 ? 1 : 2); // single steps and a step over two keys
    }
  });
  EXPECT_EQ(error, QORVAN_INDEXCORRUPT);
  ASSERT_GT(before, 1);
  EXPECT_EQ(f.Current(), before);
  EXPECT_FALSE(f.nav.IsEOF());
  f.nav.MoveBy(-1);
  EXPECT_EQ(f.Current(), before - 1);
  EXPECT_EQ(f.PagesHeld(), 0);
}

// Marking a key range follows right links from leaf to leaf: a link to a page that is not a leaf is
// index corruption, not keys and records read from it.
TEST(IndexNavigator, KeyRangeWhoseNextLeafIsNotALeafIsIndexCorruption) {
  Fixture f(Values(1, 40));
  f.file.Flush();
  f.file.Drop();
  const int32_t first = EdgeLeaf(f, false);
  PutInt32(f.file.Block(first).data() + kPageRightNumberOffset, f.file.GetRootPageNumber(0));
  TPage page(kPageSize - kPageHeaderSize);
  {
    TPage& cached = f.file.GetPage(0, first);
    page.Copy(cached);
    f.file.PutPage(cached);
  }
  TDataBitmap bits;
  bits.SetBitCount(40);
  EXPECT_EQ(ErrorOf([&] { f.nav.MarkKeyRange(page, bits, 1, MakeKey(40).data()); }), QORVAN_INDEXCORRUPT);
  EXPECT_EQ(f.PagesHeld(), 0);
}

} // namespace index_navigator_test
} // namespace qorvan
