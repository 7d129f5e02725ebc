// The page tree against a sorted set under long random runs of inserts and deletes, for unique and
// non-unique keys, every key compression, small and large pages, with and without key statistics.
// After every phase the cache is written out and dropped, so the next phase reads every page back
// from its packed bytes.

#include "engine/index/page_tree.h"
#include "tests/engine/index/memory_page_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qorvan {
namespace page_tree_oracle_test {

using test::TMemoryPageFile;
using Key = std::vector<uint8_t>;

struct Config {
  const char* name;
  uint32_t pageSize;
  uint16_t fieldBytes; // key bytes before the record ID suffix of a non-unique key
  bool unique;
  uint8_t compression;
  bool noStatistics;
  int operations;
  int distinctValues; // values of the key field; few values give long shared prefixes
};

TPageKeyAttributes AttributesOf(const Config& c) {
  return TPageKeyAttributes{static_cast<uint16_t>(c.fieldBytes + (c.unique ? 0 : 4)), c.unique, c.compression,
                            c.noStatistics};
}

// Not-null byte, a constant run shared by every key, the value big-endian, zeros to the end of the
// field, then (non-unique) the record ID big-endian with its sign bit flipped.
Key MakeKey(const Config& c, uint32_t value, uint32_t recordId) {
  Key key(AttributesOf(c).KeySize, 0);
  key[0] = 1;
  const size_t prefix = (c.fieldBytes - 5) * 2 / 3;
  for (size_t i = 1; i <= prefix; ++i)
    key[i] = static_cast<uint8_t>('A' + i % 3);
  for (int i = 0; i < 4; ++i)
    key[1 + prefix + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  if (!c.unique) {
    const uint32_t flipped = recordId ^ 0x80000000u;
    for (int i = 0; i < 4; ++i)
      key[c.fieldBytes + i] = static_cast<uint8_t>(flipped >> (24 - 8 * i));
  }
  return key;
}

int CompareBytes(const uint8_t* a, const uint8_t* b, size_t size) {
  const int c = std::memcmp(a, b, size);
  return (c > 0) - (c < 0);
}

class TreeHarness {
public:
  explicit TreeHarness(const Config& c)
      : config(c), key(AttributesOf(c)), file(c.pageSize, key),
        tree(file, 1, key,
             [size = key.KeySize](const uint8_t* a, const uint8_t* b) { return CompareBytes(a, b, size); }) {}

  void Insert(const Key& k, int32_t record) {
    tree.InsertIndexKey(k.data(), record);
    oracle[k] = record;
    keys.push_back(k);
  }

  void DeleteAt(size_t index) {
    const Key k = keys[index];
    tree.DeleteIndexKey(k.data());
    oracle.erase(k);
    keys[index] = keys.back();
    keys.pop_back();
  }

  // Writes every page out, forgets the cache and checks the whole tree against the oracle.
  void CheckPhase(const std::string& phase) {
    SCOPED_TRACE(std::string(config.name) + " after " + phase);
    ASSERT_EQ(file.PagesInUse(), 0);
    file.Flush();
    file.Drop();
    const int32_t root = file.GetRootPageNumber(1);
    if (oracle.empty()) {
      EXPECT_EQ(root, 0);
    } else {
      EXPECT_TRUE(tree.VerifyIndexPages(root, nullptr, static_cast<int32_t>(oracle.size()), kRecordsUsed));
    }
    std::vector<std::pair<Key, int32_t>> leaves;
    const int treePages = WalkTree(root, leaves);
    ASSERT_EQ(leaves.size(), oracle.size());
    auto expected = oracle.begin();
    for (const auto& [k, record] : leaves) {
      ASSERT_EQ(k, expected->first);
      ASSERT_EQ(record, expected->second);
      ++expected;
    }
    EXPECT_EQ(treePages + FreePages(), file.GetNextEndingPage() - 1) << "every page is in the tree or free";
    ASSERT_EQ(file.PagesInUse(), 0);
  }

  static constexpr int32_t kRecordsUsed = 1 << 30;
  Config config;
  TPageKeyAttributes key;
  TMemoryPageFile file;
  TIndexPageTree tree;
  std::map<Key, int32_t> oracle;
  std::vector<Key> keys;

private:
  // Walks every level left to right through the page links, checking both directions of each link
  // and that each level holds exactly the pages its parents name. Collects the leaf entries.
  int WalkTree(int32_t root, std::vector<std::pair<Key, int32_t>>& leaves) {
    int pages = 0;
    std::vector<int32_t> level = {};
    if (root != 0)
      level.push_back(root);
    while (!level.empty()) {
      std::vector<int32_t> next;
      int32_t previous = 0;
      for (size_t i = 0; i < level.size(); ++i) {
        TPageRef page(file, file.GetPage(1, level[i]));
        ++pages;
        EXPECT_EQ(page->LeftNumber(), previous);
        EXPECT_EQ(page->RightNumber(), i + 1 < level.size() ? level[i + 1] : 0);
        for (int k = 1; k <= page->NumberOfKeys(); ++k) {
          if (page->IsLeaf())
            leaves.emplace_back(Key(page->GetKey(k), page->GetKey(k) + key.KeySize),
                                page->GetRecordNumber(k));
          else
            next.push_back(page->GetRecordNumber(k));
        }
        previous = level[i];
      }
      level = std::move(next);
      if (pages > file.GetNextEndingPage())
        break;
    }
    return pages;
  }

  int FreePages() {
    int count = 0;
    for (int32_t number = file.GetNextFreePage(); number != 0 && count < file.GetNextEndingPage(); ++count) {
      TPageRef page(file, file.GetPage(1, number));
      EXPECT_EQ(page->NumberOfKeys(), 0);
      number = page->RightNumber();
    }
    return count;
  }
};

// Runs the configuration's operations in three phases: mostly inserts, mostly deletes, then mixed
// until the index is emptied and refilled a little. Deleting a key that is not there must fail
// with 8965 and change nothing.
void RunRandom(const Config& c) {
  TreeHarness h(c);
  std::mt19937 random(c.pageSize * 31 + c.fieldBytes * 7 + c.compression + (c.unique ? 1000 : 0));
  uint32_t nextRecord = 1;
  auto insertRandom = [&] {
    for (;;) {
      const uint32_t value = random() % c.distinctValues;
      const Key k = MakeKey(c, value, nextRecord);
      if (h.oracle.count(k))
        continue;
      h.Insert(k, static_cast<int32_t>(nextRecord++));
      return;
    }
  };
  const int perPhase = c.operations / 3;
  const int insertShare[3] = {80, 25, 50};
  const char* phases[3] = {"growing", "shrinking", "mixed"};
  for (int phase = 0; phase < 3; ++phase) {
    for (int i = 0; i < perPhase; ++i) {
      if (h.keys.empty() || int(random() % 100) < insertShare[phase])
        insertRandom();
      else
        h.DeleteAt(random() % h.keys.size());
    }
    h.CheckPhase(phases[phase]);
    if (::testing::Test::HasFatalFailure())
      return;
  }
  const Key missing = MakeKey(c, c.distinctValues + 1, nextRecord + 1);
  try {
    h.tree.DeleteIndexKey(missing.data());
    ADD_FAILURE() << "deleting a missing key succeeded";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), QORVAN_INDEXCORRUPT);
  }
  h.CheckPhase("deleting a missing key");
  while (!h.keys.empty())
    h.DeleteAt(random() % h.keys.size());
  h.CheckPhase("emptying");
  for (int i = 0; i < 50; ++i)
    insertRandom();
  h.CheckPhase("refilling");
}

// Batches of sorted keys taken out leaf by leaf leave the tree exactly as deleting them one at a time
// in that order: same entries, same pages in use, same free chain. A batch with a missing key fails
// with 8965 on the leaf that lacks it and leaves that leaf and the ones after it untouched.
void RunBatches(const Config& c) {
  TreeHarness batched(c), single(c);
  std::mt19937 random(c.pageSize * 17 + c.fieldBytes + c.compression + (c.unique ? 7 : 0));
  const int keys = std::clamp(c.operations / 4, 200, 6000);
  for (int i = 1; i <= keys; ++i) {
    const Key k = MakeKey(c, static_cast<uint32_t>(random() % c.distinctValues), static_cast<uint32_t>(i));
    if (batched.oracle.count(k))
      continue;
    batched.Insert(k, i);
    single.Insert(k, i);
  }
  const auto takeBatch = [&](int share) {
    std::vector<Key> chosen;
    for (const auto& [k, record] : batched.oracle)
      if (int(random() % 100) < share)
        chosen.push_back(k);
    std::vector<const uint8_t*> sorted;
    for (const Key& k : chosen)
      sorted.push_back(k.data());
    batched.tree.DeleteIndexKeys(sorted);
    for (const Key& k : chosen) {
      single.tree.DeleteIndexKey(k.data());
      batched.oracle.erase(k);
      single.oracle.erase(k);
    }
  };
  for (int share : {10, 50, 90}) {
    takeBatch(share);
    batched.CheckPhase("a batch of " + std::to_string(share) + "%");
    single.CheckPhase("single deletes");
    if (::testing::Test::HasFatalFailure())
      return;
    EXPECT_EQ(batched.file.GetRootPageNumber(1), single.file.GetRootPageNumber(1));
    EXPECT_EQ(batched.file.GetNextFreePage(), single.file.GetNextFreePage());
    EXPECT_EQ(batched.file.GetNextEndingPage(), single.file.GetNextEndingPage());
  }
  if (batched.oracle.size() < 3)
    return;
  // The middle key is missing: the keys before it in the batch go, the ones from its leaf on stay.
  const Key first = batched.oracle.begin()->first;
  const Key middle = std::next(batched.oracle.begin(), static_cast<long>(batched.oracle.size() / 2))->first;
  const Key last = batched.oracle.rbegin()->first;
  batched.tree.DeleteIndexKey(middle.data());
  batched.oracle.erase(middle);
  try {
    batched.tree.DeleteIndexKeys({first.data(), middle.data(), last.data()});
    ADD_FAILURE() << "a batch with a missing key succeeded";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), QORVAN_INDEXCORRUPT);
  }
  if (batched.tree.IndexKeyExists(first.data()) == false)
    batched.oracle.erase(first);
  EXPECT_TRUE(batched.tree.IndexKeyExists(last.data()));
  batched.CheckPhase("a batch with a missing key");
  try {
    batched.tree.DeleteIndexKeys({last.data(), last.data()});
    ADD_FAILURE() << "a key given twice was deleted twice";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), QORVAN_INDEXCORRUPT);
  }
  batched.CheckPhase("a key given twice");
}

// Batches of sorted new keys put in leaf by leaf leave the tree exactly as inserting them one at a
// time in that order: same entries, as many pages, same root. The first batch fills an empty tree; the
// later ones fall between keys already there, some below the first and above the last.
void RunInsertBatches(const Config& c) {
  TreeHarness batched(c), single(c);
  std::mt19937 random(c.pageSize * 13 + c.fieldBytes + c.compression + (c.unique ? 5 : 0));
  const int perBatch = std::clamp(c.operations / 8, 100, 3000);
  uint32_t nextRecord = 1;
  for (int batch = 0; batch < 3; ++batch) {
    std::set<Key> chosen;
    for (int i = 0; i < perBatch; ++i) {
      const Key k = MakeKey(c, static_cast<uint32_t>(random() % c.distinctValues), nextRecord++);
      if (!batched.oracle.count(k))
        chosen.insert(k);
    }
    std::vector<TIndexPageTree::TKeyEntry> sorted;
    for (const Key& k : chosen) {
      const int32_t record = static_cast<int32_t>(batched.oracle.size() + sorted.size() + 1);
      sorted.push_back({k.data(), record});
    }
    batched.tree.InsertIndexKeys(sorted);
    for (const TIndexPageTree::TKeyEntry& entry : sorted) {
      const Key k(entry.Key, entry.Key + batched.key.KeySize);
      single.tree.InsertIndexKey(k.data(), entry.RecordNumber);
      batched.oracle[k] = entry.RecordNumber;
      single.oracle[k] = entry.RecordNumber;
    }
    batched.CheckPhase("an insert batch of " + std::to_string(sorted.size()));
    single.CheckPhase("single inserts");
    if (::testing::Test::HasFatalFailure())
      return;
    EXPECT_EQ(batched.file.GetRootPageNumber(1), single.file.GetRootPageNumber(1));
    EXPECT_EQ(batched.file.GetNextEndingPage(), single.file.GetNextEndingPage());
    EXPECT_EQ(batched.file.GetNextFreePage(), single.file.GetNextFreePage());
  }
}

// Sorted keys filling an empty tree read back as inserting them gives: same entries in order, every
// level linked, counts and first keys verified, in no more pages (every page but a level's last as
// full as it goes, where ascending inserts leave split pages about half full).
// The filled tree then takes random inserts and deletes as any other. A fill of a tree that holds
// keys goes in as an insert batch.
void RunFill(const Config& c) {
  std::mt19937 random(c.pageSize * 11 + c.fieldBytes + c.compression + (c.unique ? 3 : 0));
  const int count = std::clamp(c.operations / 4, 200, 6000);
  for (int keys : {1, 2, count}) {
    SCOPED_TRACE(keys);
    TreeHarness filled(c), inserted(c);
    std::set<Key> chosen;
    for (uint32_t record = 1; static_cast<int>(chosen.size()) < keys; ++record)
      chosen.insert(MakeKey(c, static_cast<uint32_t>(random() % c.distinctValues), record));
    std::vector<TIndexPageTree::TKeyEntry> sorted;
    for (const Key& k : chosen)
      sorted.push_back({k.data(), static_cast<int32_t>(sorted.size() + 1)});
    filled.tree.FillIndexKeys(sorted, false);
    inserted.tree.InsertIndexKeys(sorted);
    for (const TIndexPageTree::TKeyEntry& entry : sorted)
      for (TreeHarness* h : {&filled, &inserted})
        h->oracle[Key(entry.Key, entry.Key + h->key.KeySize)] = entry.RecordNumber;
    filled.CheckPhase("a fill of " + std::to_string(keys));
    inserted.CheckPhase("an insert batch");
    if (::testing::Test::HasFatalFailure())
      return;
    EXPECT_LE(filled.file.GetNextEndingPage(), inserted.file.GetNextEndingPage());
    if (keys < count)
      continue;
    const int32_t filledPages = filled.file.GetNextEndingPage() - 1;
    const int32_t insertedPages = inserted.file.GetNextEndingPage() - 1;
    // Ascending inserts leave every page they split about half full once a page holds more than a
    // few keys.
    if (c.pageSize >= 4096) {
      EXPECT_LT(filledPages * 4, insertedPages * 3) << filledPages << " against " << insertedPages;
    }

    // Filled with room, the tree reads back the same in a few more pages, and its leaves take a few
    // inserts wherever they land without a split, where the full ones split. Run where three of the
    // largest packed entries fit in a tenth of a page.
    if ((AttributesOf(c).KeySize + 6u) * 30u <= c.pageSize) {
      TreeHarness roomy(c);
      roomy.tree.FillIndexKeys(sorted, true);
      roomy.oracle = filled.oracle;
      roomy.CheckPhase("a fill with room");
      if (::testing::Test::HasFatalFailure())
        return;
      const int32_t roomyPages = roomy.file.GetNextEndingPage() - 1;
      EXPECT_GT(roomyPages, filledPages);
      EXPECT_LT(roomyPages * 4, insertedPages * 3) << roomyPages << " against " << insertedPages;
      // The same inserts go into the full fill, which the steps below take on from there.
      std::set<Key> later;
      for (uint32_t record = 1; later.size() < 3; ++record) {
        const Key k = MakeKey(c, static_cast<uint32_t>(random() % c.distinctValues), 3000000 + record);
        if (!filled.oracle.count(k))
          later.insert(k);
      }
      int32_t record = 3000000;
      for (const Key& k : later) {
        roomy.Insert(k, record);
        filled.Insert(k, record++);
      }
      roomy.CheckPhase("inserts after a fill with room");
      filled.CheckPhase("inserts after a full fill");
      if (::testing::Test::HasFatalFailure())
        return;
      EXPECT_EQ(roomy.file.GetNextEndingPage() - 1, roomyPages) << "a leaf filled with room split";
      EXPECT_GT(filled.file.GetNextEndingPage() - 1, filledPages) << "no full leaf split";
    }

    // A second fill finds keys there and goes in between them.
    std::set<Key> more;
    for (uint32_t record = 1; more.size() < 100; ++record) {
      const Key k = MakeKey(c, static_cast<uint32_t>(random() % c.distinctValues), 1000000 + record);
      if (!filled.oracle.count(k))
        more.insert(k);
    }
    std::vector<TIndexPageTree::TKeyEntry> moreSorted;
    for (const Key& k : more)
      moreSorted.push_back({k.data(), static_cast<int32_t>(filled.oracle.size() + moreSorted.size() + 1)});
    filled.tree.FillIndexKeys(moreSorted, false);
    for (const TIndexPageTree::TKeyEntry& entry : moreSorted)
      filled.oracle[Key(entry.Key, entry.Key + filled.key.KeySize)] = entry.RecordNumber;
    filled.CheckPhase("a fill of a tree with keys");
    filled.keys.clear();
    for (const auto& [key, record] : filled.oracle)
      filled.keys.push_back(key);
    uint32_t nextRecord = 2000000;
    for (int i = 0; i < count; ++i) {
      if (random() % 2 == 0 && !filled.keys.empty()) {
        filled.DeleteAt(random() % filled.keys.size());
        continue;
      }
      const Key k = MakeKey(c, static_cast<uint32_t>(random() % c.distinctValues), nextRecord);
      if (!filled.oracle.count(k))
        filled.Insert(k, static_cast<int32_t>(nextRecord++));
    }
    filled.CheckPhase("random changes after a fill");
  }
}

class PageTreeRandom : public ::testing::TestWithParam<Config> {};

TEST_P(PageTreeRandom, FilledTreesReadBackAsInsertedOnes) {
  RunFill(GetParam());
}

TEST_P(PageTreeRandom, MatchesSortedSetAndVerifies) {
  RunRandom(GetParam());
}

TEST_P(PageTreeRandom, BatchesEndAsSingleDeletes) {
  RunBatches(GetParam());
}

TEST_P(PageTreeRandom, InsertBatchesEndAsSingleInserts) {
  RunInsertBatches(GetParam());
}

// With pages of 1,024 bytes and 337 key bytes both leaves and internal pages hold only two keys.
const Config kLongRuns[] = {
    {"TwoKeyPagesNonUniqueFull", 1024, 337, false, kcFull, false, 100000, 3000},
    {"TwoKeyPagesUniqueNone", 1024, 337, true, kcNone, false, 30000, 1 << 30},
    {"SmallKeysNonUniqueDuplicate", 1024, 12, false, kcDuplicateByte, false, 100000, 500},
    {"LargePageUniqueTrailing", 16384, 10, true, kcTrailingByte, false, 100000, 1 << 30},
    {"NoStatisticsNonUniqueFull", 4096, 64, false, kcFull, true, 100000, 2000},
};
INSTANTIATE_TEST_SUITE_P(LongRuns, PageTreeRandom, ::testing::ValuesIn(kLongRuns),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<Config> EveryPageSizeAndCompression() {
  std::vector<Config> configs;
  static const char* const names[] = {"P1024", "P1032", "P4096", "P16384"};
  static const char* const compressions[] = {"None", "Duplicate", "Trailing", "Full"};
  static std::deque<std::string> labels;
  const uint32_t sizes[] = {1024, 1032, 4096, 16384};
  for (int s = 0; s < 4; ++s)
    for (uint8_t comp = 0; comp <= 3; ++comp)
      for (bool unique : {false, true}) {
        labels.push_back(std::string(names[s]) + compressions[comp] + (unique ? "Unique" : "NonUnique"));
        // Keys of a third of the page: the fewest a page may hold. Large pages also get D = 254.
        const uint16_t field = static_cast<uint16_t>((sizes[s] - 13) / 3);
        configs.push_back({labels.back().c_str(), sizes[s], std::min<uint16_t>(field, 600), unique, comp,
                           false, 3000, unique ? (1 << 30) : 50});
      }
  return configs;
}
INSTANTIATE_TEST_SUITE_P(EveryPageSize, PageTreeRandom, ::testing::ValuesIn(EveryPageSizeAndCompression()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace page_tree_oracle_test
} // namespace qorvan
