#include "engine/index/page_tree.h"
#include "engine/index/page_tree_walk.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "tests/engine/index/memory_page_file.h"
#include "tests/support/error_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using qorvan::test::ErrorOf;

namespace qorvan {
namespace page_tree_test {

using test::TMemoryPageFile;
using Key = std::vector<uint8_t>;

// Unique keys of 120 bytes on pages of 1,024: eight entries to a leaf, seven to an internal page.
constexpr uint32_t kPageSize = 1024;
constexpr TPageKeyAttributes kAttributes{120, true, kcNone, false};

Key MakeKey(uint32_t value) {
  Key key(kAttributes.KeySize, 0);
  key[0] = 1;
  for (int i = 0; i < 4; ++i)
    key[1 + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  return key;
}

struct Fixture {
  TMemoryPageFile file{kPageSize, kAttributes};
  TIndexPageTree tree{file, 0, kAttributes, [](const uint8_t* a, const uint8_t* b) {
                        const int c = std::memcmp(a, b, kAttributes.KeySize);
                        return (c > 0) - (c < 0);
                      }};

  void Insert(uint32_t value) { tree.InsertIndexKey(MakeKey(value).data(), static_cast<int32_t>(value)); }
  TPageRef Page(int32_t number) { return TPageRef(file, file.GetPage(0, number)); }
  TPageRef Root() { return Page(file.GetRootPageNumber(0)); }
};

TEST(PageTree, FirstPageIsRootExternalAndItsSplitMakesARootOverTwoLeaves) {
  Fixture f;
  f.Insert(1);
  EXPECT_EQ(f.Root()->PageType(), ptRootExternal);
  for (uint32_t v = 2; v <= 9; ++v)
    f.Insert(v);
  TPageRef root = f.Root();
  ASSERT_EQ(root->PageType(), ptRoot);
  ASSERT_EQ(root->NumberOfKeys(), 2);
  EXPECT_EQ(root->GetLowerKeyCount(1), 5) << "nine entries split into five and four";
  EXPECT_EQ(root->GetLowerKeyCount(2), 4);
  TPageRef left = f.Page(root->GetRecordNumber(1));
  TPageRef right = f.Page(root->GetRecordNumber(2));
  EXPECT_EQ(left->PageType(), ptExternal);
  EXPECT_EQ(right->PageType(), ptExternal);
  EXPECT_EQ(Key(root->GetKey(2), root->GetKey(2) + 120), MakeKey(6));
  EXPECT_EQ(left->RightNumber(), right->Number());
  EXPECT_EQ(right->LeftNumber(), left->Number());
}

TEST(PageTree, SmallestKeyBecomesFirstKeyAlongTheLeftmostPath) {
  Fixture f;
  for (uint32_t v = 100; v < 400; ++v)
    f.Insert(v);
  f.Insert(5);
  int levels = 0;
  for (int32_t number = f.file.GetRootPageNumber(0); number != 0; ++levels) {
    TPageRef page = f.Page(number);
    EXPECT_EQ(Key(page->GetKey(1), page->GetKey(1) + 120), MakeKey(5));
    number = page->IsLeaf() ? 0 : page->GetRecordNumber(1);
  }
  EXPECT_GE(levels, 3);
  EXPECT_TRUE(f.tree.VerifyIndexPages(f.file.GetRootPageNumber(0), nullptr, 301, 1000));
}

TEST(PageTree, LookupsUpdatesAndFreeingTheWholeTree) {
  Fixture f;
  for (uint32_t v = 1; v <= 200; ++v)
    f.Insert(v * 2);
  EXPECT_TRUE(f.tree.IndexKeyExists(MakeKey(100).data()));
  EXPECT_FALSE(f.tree.IndexKeyExists(MakeKey(101).data()));
  EXPECT_FALSE(f.tree.IndexKeyExists(MakeKey(1).data()));
  EXPECT_TRUE(f.tree.IndexKeyExistsForRecord(MakeKey(100).data(), 100));
  EXPECT_FALSE(f.tree.IndexKeyExistsForRecord(MakeKey(100).data(), 99));

  f.tree.UpdateIndexKey(MakeKey(100).data(), MakeKey(101).data(), 77);
  EXPECT_TRUE(f.tree.IndexKeyExistsForRecord(MakeKey(101).data(), 77));
  EXPECT_FALSE(f.tree.IndexKeyExists(MakeKey(100).data()));
  EXPECT_EQ(ErrorOf([&] { f.tree.UpdateIndexKey(MakeKey(100).data(), MakeKey(103).data(), 1); }),
            QORVAN_INDEXCORRUPT);
  EXPECT_FALSE(f.tree.IndexKeyExists(MakeKey(103).data())) << "a failed update inserts nothing";
  EXPECT_TRUE(f.tree.VerifyIndexPages(f.file.GetRootPageNumber(0), nullptr, 200, 1000));
  EXPECT_FALSE(f.tree.VerifyIndexPages(f.file.GetRootPageNumber(0), nullptr, 199, 1000));
  EXPECT_FALSE(f.tree.VerifyIndexPages(f.file.GetRootPageNumber(0), nullptr, 200, 300))
      << "a record number beyond the records used";

  const int32_t used = f.file.GetNextEndingPage() - 1;
  f.tree.FreeIndexPages(f.file.GetRootPageNumber(0));
  f.file.SetRootPageNumber(0, 0);
  for (uint32_t v = 1; v <= 200; ++v)
    f.Insert(v * 2);
  EXPECT_EQ(f.file.GetNextEndingPage() - 1, used) << "freed pages are taken again before the file grows";
  EXPECT_EQ(f.file.PagesInUse(), 0);
}

// The unique check's descent serves the insertion: the tree it builds is the one plain insertions
// build, a path left for another key or made stale by a deletion is not used.
TEST(PageTree, InsertPathOfTheUniqueCheckServesTheInsertion) {
  Fixture viaPath, plain;
  for (uint32_t i = 0; i < 300; ++i) {
    const uint32_t v = (i * 7919u) % 1000u + 1; // scattered, so that splits happen all over the tree
    ASSERT_FALSE(viaPath.tree.FindInsertPath(MakeKey(v).data()));
    viaPath.Insert(v);
    plain.Insert(v);
  }
  EXPECT_TRUE(viaPath.tree.FindInsertPath(MakeKey(7919u % 1000u + 1).data())) << "a present key is found";
  EXPECT_TRUE(viaPath.tree.VerifyIndexPages(viaPath.file.GetRootPageNumber(0), nullptr, 300, 1000));
  ASSERT_EQ(viaPath.file.GetNextEndingPage(), plain.file.GetNextEndingPage());
  for (int32_t n = 1; n < plain.file.GetNextEndingPage(); ++n) {
    TPageRef a = viaPath.Page(n), b = plain.Page(n);
    ASSERT_EQ(a->NumberOfKeys(), b->NumberOfKeys()) << "page " << n;
    for (int k = 1; k <= a->NumberOfKeys(); ++k) {
      EXPECT_EQ(std::memcmp(a->GetKey(k), b->GetKey(k), 120), 0) << "page " << n << " entry " << k;
      EXPECT_EQ(a->GetRecordNumber(k), b->GetRecordNumber(k));
      EXPECT_EQ(a->GetLowerKeyCount(k), b->GetLowerKeyCount(k));
    }
  }

  // A path for one key, then the insertion of another: that one descends on its own.
  ASSERT_FALSE(viaPath.tree.FindInsertPath(MakeKey(2001).data()));
  viaPath.Insert(2002);
  // A path made stale by a deletion in between is dropped.
  ASSERT_FALSE(viaPath.tree.FindInsertPath(MakeKey(2003).data()));
  viaPath.tree.DeleteIndexKey(MakeKey(2002).data());
  viaPath.Insert(2003);
  EXPECT_TRUE(viaPath.tree.IndexKeyExistsForRecord(MakeKey(2003).data(), 2003));
  EXPECT_FALSE(viaPath.tree.IndexKeyExists(MakeKey(2001).data()));
  EXPECT_TRUE(viaPath.tree.VerifyIndexPages(viaPath.file.GetRootPageNumber(0), nullptr, 301, 3000));
}

TEST(PageTree, DeletingEveryKeyEmptiesTheIndexAndFreesEveryPage) {
  Fixture f;
  for (uint32_t v = 1; v <= 300; ++v)
    f.Insert(v);
  for (uint32_t v = 1; v <= 300; ++v)
    f.tree.DeleteIndexKey(MakeKey(v).data());
  EXPECT_EQ(f.file.GetRootPageNumber(0), 0);
  int freePages = 0;
  for (int32_t n = f.file.GetNextFreePage(); n != 0; ++freePages)
    n = f.Page(n)->RightNumber();
  EXPECT_EQ(freePages, f.file.GetNextEndingPage() - 1);
  EXPECT_EQ(ErrorOf([&] { f.tree.DeleteIndexKey(MakeKey(1).data()); }), QORVAN_INDEXCORRUPT);
}

TEST(PageTree, FileThatMayNotGrowGivesTableFullAndEveryPageBack) {
  Fixture f;
  f.file.SetMaxPages(3);
  uint32_t v = 1;
  const uint16_t code = ErrorOf([&] {
    for (; v < 1000; ++v)
      f.Insert(v);
  });
  EXPECT_EQ(code, QORVAN_TABLEFULL);
  EXPECT_EQ(f.file.PagesInUse(), 0);
}

// Damage written into the blocks is met as error 8965 by every operation and as false by the check.
TEST(PageTree, DamagedPagesAndChainsGiveIndexCorrupt) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> damage;
  };
  const Case cases[] = {
      {"leaf count beyond the block",
       [](Fixture& f) {
         auto& block = f.file.Block(f.Root()->GetRecordNumber(1));
         block[1] = 0xFF;
         block[2] = 0x00;
       }},
      {"child number beyond the file",
       [](Fixture& f) {
         auto& block = f.file.Block(f.file.GetRootPageNumber(0));
         const size_t child = 13 + 120;
         block[child] = 0xFF;
         block[child + 1] = 0x7F;
       }},
      {"root of the wrong type",
       [](Fixture& f) { f.file.Block(f.file.GetRootPageNumber(0))[0] = ptInternal; }},
      {"child that is a root",
       [](Fixture& f) { f.file.Block(f.Root()->GetRecordNumber(1))[0] = ptRootExternal; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    for (uint32_t v = 10; v < 40; ++v)
      f.Insert(v);
    f.file.Flush();
    f.file.Drop();
    c.damage(f);
    EXPECT_EQ(ErrorOf([&] { f.Insert(5); }), QORVAN_INDEXCORRUPT);
    EXPECT_EQ(ErrorOf([&] { f.tree.DeleteIndexKey(MakeKey(10).data()); }), QORVAN_INDEXCORRUPT);
    EXPECT_EQ(ErrorOf([&] { f.tree.IndexKeyExists(MakeKey(10).data()); }), QORVAN_INDEXCORRUPT);
    EXPECT_FALSE(f.tree.VerifyIndexPages(f.file.GetRootPageNumber(0), nullptr, 30, 1000));
    EXPECT_EQ(f.file.PagesInUse(), 0);
  }
}

TEST(PageTree, FreeChainThatLoopsIsReportedWhenAPageIsTaken) {
  Fixture f;
  for (uint32_t v = 1; v <= 40; ++v)
    f.Insert(v);
  for (uint32_t v = 1; v <= 40; ++v)
    f.tree.DeleteIndexKey(MakeKey(v).data());
  const int32_t head = f.file.GetNextFreePage();
  ASSERT_NE(head, 0);
  f.Page(head)->SetRightNumber(head);
  EXPECT_EQ(ErrorOf([&] { f.Insert(1); }), QORVAN_INDEXCORRUPT);

  Fixture g;
  for (uint32_t v = 1; v <= 40; ++v)
    g.Insert(v);
  // A free chain that leads into a page of the tree.
  g.file.SetNextFreePage(g.file.GetRootPageNumber(0));
  EXPECT_EQ(ErrorOf([&] {
              for (uint32_t v = 100; v < 200; ++v)
                g.Insert(v);
            }),
            QORVAN_INDEXCORRUPT);
  EXPECT_EQ(g.file.PagesInUse(), 0);
}

} // namespace page_tree_test
} // namespace qorvan

namespace qorvan {
namespace page_tree_test {

// A definition whose key does not fit a page (a damaged index file) is refused, not overrun.
TEST(PageTree, KeyLargerThanAPageGivesIndexCorrupt) {
  const TPageKeyAttributes huge{1100, true, kcNone, false};
  TMemoryPageFile file(kPageSize, huge);
  TIndexPageTree tree(file, 0, huge, [](const uint8_t* a, const uint8_t* b) {
    const int c = std::memcmp(a, b, 1100);
    return (c > 0) - (c < 0);
  });
  const std::vector<uint8_t> key(1100, 7);
  EXPECT_EQ(ErrorOf([&] { tree.InsertIndexKey(key.data(), 1); }), QORVAN_INDEXCORRUPT);
  EXPECT_EQ(file.PagesInUse(), 0);
}

} // namespace page_tree_test
} // namespace qorvan

namespace qorvan {
namespace page_tree_test {

// Builds a three-level tree by hand: a root over internal pages, each over leaves holding one key
// each; `groups` gives the key values of each internal page's leaves. Returns the internal pages.
std::vector<int32_t> BuildTree(Fixture& f, const std::vector<std::vector<uint32_t>>& groups) {
  auto newPage = [&](uint8_t type) {
    TPage& page = f.file.AppendPage(0);
    page.Initialize(kAttributes);
    page.SetPageType(type);
    return TPageRef(f.file, page);
  };
  auto add = [](TPage& page, const uint8_t* key, int32_t number, int32_t count) {
    int counter = page.NumberOfKeys();
    page.InsertKey(key, counter);
    page.SetRecordNumber(counter, number);
    page.SetLowerKeyCount(counter, count);
  };
  TPageRef root = newPage(ptRoot);
  std::vector<int32_t> internals;
  int32_t previousLeaf = 0, previousInternal = 0;
  for (const auto& group : groups) {
    TPageRef internal = newPage(ptInternal);
    internal->SetLeftNumber(previousInternal);
    if (previousInternal)
      f.Page(previousInternal)->SetRightNumber(internal->Number());
    for (uint32_t value : group) {
      TPageRef leaf = newPage(ptExternal);
      add(*leaf, MakeKey(value).data(), static_cast<int32_t>(value), 0);
      leaf->SetLeftNumber(previousLeaf);
      if (previousLeaf)
        f.Page(previousLeaf)->SetRightNumber(leaf->Number());
      add(*internal, leaf->GetKey(1), leaf->Number(), 1);
      previousLeaf = leaf->Number();
    }
    add(*root, internal->GetKey(1), internal->Number(), internal->TotalLowerKeyCount());
    previousInternal = internal->Number();
    internals.push_back(internal->Number());
  }
  f.file.SetRootPageNumber(0, root->Number());
  return internals;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
  std::vector<uint32_t> values;
  for (uint32_t v = first; v <= last; ++v)
    values.push_back(v);
  return values;
}

// Internal pages hold seven entries here and fall below half at two.
TEST(PageTree, InternalPagesBelowHalfShareOrMergeWithASibling) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint32_t>> groups;
    std::vector<uint32_t> deleted;
    std::vector<int> sizesAfter; // entries of the internal pages left, in order; one page means root
  };
  const Case cases[] = {
      {"first page takes from its right neighbour", {Range(1, 3), Range(4, 10)}, {3}, {4, 5}},
      {"page merges into its left neighbour when both fit", {Range(1, 4), Range(5, 7)}, {7}, {6}},
      {"left neighbour keeps the larger half", {Range(1, 7), Range(8, 10)}, {10}, {5, 4}},
      {"first page merges into its right neighbour", {Range(1, 3), Range(4, 7)}, {1}, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    BuildTree(f, c.groups);
    int32_t total = 0;
    for (const auto& group : c.groups)
      total += static_cast<int32_t>(group.size());
    ASSERT_TRUE(f.tree.VerifyIndexPages(f.file.GetRootPageNumber(0), nullptr, total, 100));
    for (uint32_t value : c.deleted)
      f.tree.DeleteIndexKey(MakeKey(value).data());
    total -= static_cast<int32_t>(c.deleted.size());
    EXPECT_TRUE(f.tree.VerifyIndexPages(f.file.GetRootPageNumber(0), nullptr, total, 100));
    TPageRef root = f.Root();
    std::vector<int> sizes;
    if (c.sizesAfter.size() == 1) {
      EXPECT_EQ(root->PageType(), ptRoot) << "a root left with one entry hands over to its child";
      sizes.push_back(root->NumberOfKeys());
    } else {
      for (int k = 1; k <= root->NumberOfKeys(); ++k)
        sizes.push_back(f.Page(root->GetRecordNumber(k))->NumberOfKeys());
    }
    EXPECT_EQ(sizes, c.sizesAfter);
    root.Release();
    EXPECT_EQ(f.file.PagesInUse(), 0);
  }
}

} // namespace page_tree_test
} // namespace qorvan

namespace qorvan {
namespace page_tree_test {

// A tree over its own memory file whose comparison counts its calls.
struct CountingTree {
  TMemoryPageFile file{kPageSize, kAttributes};
  int64_t compares = 0;
  TKeyCompare Compare() {
    return [this](const uint8_t* a, const uint8_t* b) {
      ++compares;
      const int c = std::memcmp(a, b, kAttributes.KeySize);
      return (c > 0) - (c < 0);
    };
  }
  TIndexPageTree tree{file, 0, kAttributes, Compare()};
};

// Keys that grow with every insertion go after the last entry of the rightmost leaf with one
// comparison per page instead of a search. The pages, counts and reported entries are those a tree
// that knows nothing of earlier insertions builds (a new tree object for each key), also when keys
// below the edge come in between or the unique check's path serves the insertion.
TEST(PageTree, GrowingKeysGoToTheRightEdgeWithoutASearch) {
  struct Case {
    const char* name;
    std::vector<uint32_t> keys;
    bool throughUniqueCheck;
  };
  std::vector<uint32_t> mixed = Range(1000, 1299);
  for (uint32_t i = 0; i < 60; ++i) {
    mixed.push_back(10 + i * 13); // below every key
    mixed.push_back(1300 + i * 3);
    mixed.push_back(1301 + i * 3); // then on at the edge again
  }
  std::vector<uint32_t> descending;
  for (uint32_t v = 600; v >= 1; --v)
    descending.push_back(v);
  const Case cases[] = {
      {"ascending", Range(1, 600), false},
      {"ascending through the unique check", Range(1, 600), true},
      {"ascending with keys below in between", mixed, false},
      {"descending", descending, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingTree edge, fresh;
    for (uint32_t v : c.keys) {
      const Key key = MakeKey(v);
      TIndexPageTree once(fresh.file, 0, kAttributes, fresh.Compare());
      if (c.throughUniqueCheck) {
        ASSERT_FALSE(edge.tree.FindInsertPath(key.data()));
        ASSERT_FALSE(once.FindInsertPath(key.data()));
      }
      const TInsertedEntry a = edge.tree.InsertIndexKey(key.data(), static_cast<int32_t>(v));
      const TInsertedEntry b = once.InsertIndexKey(key.data(), static_cast<int32_t>(v));
      ASSERT_EQ(a.Rank, b.Rank) << v;
      ASSERT_EQ(a.LeafPage, b.LeafPage) << v;
      ASSERT_EQ(a.LeafPos, b.LeafPos) << v;
    }
    const int64_t edgeCompares = edge.compares;
    if (c.throughUniqueCheck) {
      EXPECT_TRUE(edge.tree.FindInsertPath(MakeKey(c.keys.back()).data())) << "the last key is found";
    }
    EXPECT_TRUE(edge.tree.VerifyIndexPages(edge.file.GetRootPageNumber(0), nullptr,
                                           static_cast<int32_t>(c.keys.size()), 2000));
    edge.file.Flush();
    fresh.file.Flush();
    ASSERT_EQ(edge.file.GetRootPageNumber(0), fresh.file.GetRootPageNumber(0));
    ASSERT_EQ(edge.file.GetNextEndingPage(), fresh.file.GetNextEndingPage());
    for (int32_t n = 1; n < edge.file.GetNextEndingPage(); ++n)
      ASSERT_EQ(edge.file.Block(n), fresh.file.Block(n)) << "page " << n;
    EXPECT_EQ(edge.file.PagesInUse(), 0);

    if (c.keys.front() == 1) {
      // Three levels or more: one comparison on each page, against a search of about three.
      int levels = 0;
      for (int32_t number = edge.file.GetRootPageNumber(0); number != 0; ++levels) {
        TPageRef page(edge.file, edge.file.GetPage(0, number));
        number = page->IsLeaf() ? 0 : page->GetRecordNumber(page->NumberOfKeys());
      }
      ASSERT_GE(levels, 3);
      const int64_t perKey = c.throughUniqueCheck ? 2 * levels + 1 : levels;
      EXPECT_LE(edgeCompares, static_cast<int64_t>(c.keys.size()) * perKey);
      EXPECT_GT(fresh.compares, 2 * edgeCompares);
    } else if (c.keys.front() == 600) {
      // The first key made the edge; the check and insertion of the second try it once and drop it.
      EXPECT_LE(edgeCompares, fresh.compares + 2) << "keys that never reach the edge cost no more";
    }
  }
}

// The checked walk gives the leaf entries in key order and says which ones a descent reaches: an
// entry that sits in order on its leaf but above the keys its parents send there is passed over by
// descents, and only the entry counts can tell the tree is wrong.
TEST(PageTree, CheckedWalkGivesTheLeafEntriesInOrderAndTellsWhichOnesADescentReaches) {
  struct TWalked {
    Key key;
    int32_t record;
    bool reachable;
  };
  const auto walkAll = [](TIndexPageTree& tree, TMemoryPageFile& file, int32_t count, bool& sound) {
    std::vector<TWalked> walked;
    TIndexPageTree::TCheckedWalk walk(tree, file.GetRootPageNumber(0), nullptr, count, 1000);
    while (walk.Next())
      walked.push_back({Key(walk.Key(), walk.Key() + 120), walk.RecordNumber(), walk.Reachable()});
    sound = walk.Sound();
    return walked;
  };
  const auto appendToFirstLeaf = [](TMemoryPageFile& file, uint32_t value) {
    TPageRef page(file, file.GetPage(0, file.GetRootPageNumber(0)));
    while (!page->IsLeaf())
      page = TPageRef(file, file.GetPage(0, page->GetRecordNumber(1)));
    ASSERT_TRUE(page->AppendEntry(MakeKey(value).data(), 999, 0));
    page->MarkDirty();
  };

  constexpr TPageKeyAttributes kNoStatistics{120, true, kcNone, true};
  TMemoryPageFile file{kPageSize, kNoStatistics};
  TIndexPageTree tree{file, 0, kNoStatistics, [](const uint8_t* a, const uint8_t* b) {
                        const int c = std::memcmp(a, b, kNoStatistics.KeySize);
                        return (c > 0) - (c < 0);
                      }};
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < 300; ++i) {
    values.push_back((i * 7919u) % 1000u + 1);
    tree.InsertIndexKey(MakeKey(values.back()).data(), static_cast<int32_t>(values.back()));
  }
  std::sort(values.begin(), values.end());
  bool sound = false;
  std::vector<TWalked> walked = walkAll(tree, file, 0, sound);
  EXPECT_TRUE(sound);
  ASSERT_EQ(walked.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(walked[i].key, MakeKey(values[i]));
    EXPECT_EQ(walked[i].record, static_cast<int32_t>(values[i]));
    EXPECT_TRUE(walked[i].reachable);
  }
  EXPECT_EQ(file.PagesInUse(), 0) << "the walk gives its pages back";

  appendToFirstLeaf(file, 2000);
  walked = walkAll(tree, file, 0, sound);
  EXPECT_TRUE(sound) << "without entry counts nothing else is wrong";
  ASSERT_EQ(walked.size(), values.size() + 1);
  int unreachable = 0;
  for (const TWalked& entry : walked) {
    unreachable += entry.reachable ? 0 : 1;
    EXPECT_EQ(entry.reachable, tree.IndexKeyExistsForRecord(entry.key.data(), entry.record));
  }
  EXPECT_EQ(unreachable, 1);

  Fixture counted;
  for (uint32_t v = 1; v <= 300; ++v)
    counted.Insert(v);
  appendToFirstLeaf(counted.file, 2000);
  walked = walkAll(counted.tree, counted.file, 301, sound);
  EXPECT_FALSE(sound) << "the leaf holds one entry more than its parent counts";
  EXPECT_TRUE(walked.empty()) << "a leaf that fails gives out none of its entries";
  EXPECT_FALSE(counted.tree.VerifyIndexPages(counted.file.GetRootPageNumber(0), nullptr, 301, 1000));
}

} // namespace page_tree_test
} // namespace qorvan
