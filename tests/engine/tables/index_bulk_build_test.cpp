// Indexes built in one go over existing records (sorted, filled bottom-up, through runs in a temporary
// file past the memory budget) against the same indexes built one key at a time in record order.

#include "engine/index/index_keys.h"
#include "engine/index/page_tree.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_ids.h"
#include "engine/tables/index_bulk_build.h"
#include "engine/tables/record_writer.h"
#include "tests/engine/tables/index_maintenance_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace qorvan {
namespace index_bulk_build_test {

using test::MakeIndex;

// A leaf entry as the index holds it: key bytes and record number.
using TLeafEntry = std::pair<std::vector<uint8_t>, int32_t>;

class IndexBulkBuildTest : public test::IndexTableFixture {
protected:
  // `count` records: shuffled codes (every ninth code given twice when `duplicates`), quantities
  // from -20 to 20 with some nulls, names in mixed case.
  void Fill(int count, bool duplicates = false) {
    std::mt19937 random(11);
    std::vector<int> codes(count);
    for (int i = 0; i < count; ++i)
      codes[i] = duplicates && i % 9 == 8 ? i - 5 : i;
    std::shuffle(codes.begin(), codes.end(), random);
    for (int i = 0; i < count; ++i) {
      std::optional<int32_t> qtde;
      if (i % 6 != 2)
        qtde = static_cast<int32_t>(random() % 41) - 20;
      const std::string name = (i % 2 ? "item " : "ITEM ") + std::to_string(random() % 50);
      Append("C" + std::to_string(10000 + codes[i]), qtde, name);
    }
  }

  // Adds the definition (to a table without records: its index stays empty).
  uint8_t AddEmpty(TIndexDefinition definition) {
    TIndexMaintenance maintenance(Data(), Index());
    EXPECT_TRUE(maintenance.AddSecondaryIndex(definition, true));
    return Index().IndexCount();
  }

  // One key at a time in record order, a unique index skipping keys it holds already.
  std::vector<int32_t> BuildKeyByKey(uint8_t pos) {
    const TIndexKeyDescription keys = Keys(pos);
    TIndexPageTree tree(Index(), pos, Index().KeyAttributes(pos), keys.Compare());
    std::vector<int32_t> skipped;
    ForEachKey(keys, [&](const uint8_t* key, int32_t n) {
      if (keys.KeyUnique() && tree.IndexKeyExists(key))
        skipped.push_back(n);
      else
        tree.InsertIndexKey(key, n);
    });
    return skipped;
  }

  std::vector<int32_t> BuildInBulk(uint8_t pos, size_t memoryBytes, size_t* runs = nullptr) {
    const TIndexKeyDescription keys = Keys(pos);
    TIndexPageTree tree(Index(), pos, Index().KeyAttributes(pos), keys.Compare());
    TIndexBulkBuild build(tree, keys, Index().ErrorContext(), memoryBytes);
    ForEachKey(keys, [&](const uint8_t* key, int32_t n) { build.Add(key, n); });
    if (runs)
      *runs = build.RunCount();
    return build.Finish();
  }

  std::vector<TLeafEntry> LeafEntries(uint8_t pos) {
    std::vector<TLeafEntry> entries;
    ForEachLeaf(pos, [&](const TPage& leaf) {
      for (int k = 1; k <= leaf.NumberOfKeys(); ++k)
        entries.emplace_back(std::vector<uint8_t>(leaf.GetKey(k), leaf.GetKey(k) + leaf.KeySize()),
                             leaf.GetRecordNumber(k));
    });
    return entries;
  }

  int LeafPages(uint8_t pos) {
    int pages = 0;
    ForEachLeaf(pos, [&](const TPage&) { ++pages; });
    return pages;
  }

  // Every record the index holds is found through a search by its key, on the right record.
  bool FindsEveryKey(uint8_t pos, const std::vector<int32_t>& left) {
    const TIndexKeyDescription keys = Keys(pos);
    TIndexPageTree tree(Index(), pos, Index().KeyAttributes(pos), keys.Compare());
    bool all = true;
    ForEachKey(keys, [&](const uint8_t* key, int32_t n) {
      if (std::find(left.begin(), left.end(), n) == left.end())
        all = all && tree.IndexKeyExistsForRecord(key, n);
    });
    return all;
  }
};

struct Case {
  const char* name;
  int records;
  TIndexDefinition (*definition)();
  bool duplicates;
  size_t memoryBytes; // tiny: the keys go through runs in a temporary file
  int32_t localeID;
};

TIndexDefinition Descending() {
  TIndexDefinition definition = MakeIndex("QtdeDesc", {2}, false, kcNone);
  definition.KeyDescending = true;
  definition.KeyDescendingFields[0] = true;
  return definition;
}

TIndexDefinition Caseless() {
  TIndexDefinition definition = MakeIndex("NomeCi", {3}, false, kcFull);
  definition.KeyCaseInsensitive = true;
  return definition;
}

const Case kCases[] = {
    {"EmptyTable", 0, [] { return MakeIndex("Qtde", {2}); }, false, kIndexBuildMemoryBytes, 0},
    {"OneKey", 1, [] { return MakeIndex("Codigo", {1}, true, kcNone); }, false, kIndexBuildMemoryBytes, 0},
    {"IntegerWithNulls", 700, [] { return MakeIndex("Qtde", {2}, false, kcNone); }, false,
     kIndexBuildMemoryBytes, 0},
    {"Descending", 700, Descending, false, kIndexBuildMemoryBytes, 0},
    {"CaseInsensitiveTextInALocale", 700, Caseless, false, kIndexBuildMemoryBytes, kLocalePortugueseBrazil},
    {"TwoFieldsCompressed", 700,
     [] {
       return MakeIndex("NomeQtde", {3, 2}, false, kcDuplicateByte);
     },
     false, kIndexBuildMemoryBytes, 0},
    {"UniqueWithDuplicates", 700, [] { return MakeIndex("Codigo", {1}, true, kcTrailingByte); }, true,
     kIndexBuildMemoryBytes, 0},
    {"SpilledRuns", 900,
     [] {
       return MakeIndex("NomeQtde", {3, 2}, false, kcFull);
     },
     false, 2000, 0},
    {"SpilledRunsUniqueWithDuplicates", 900, [] { return MakeIndex("Codigo", {1}, true, kcNone); }, true,
     1500, 0},
    {"SpilledRunsCaseInsensitiveTextInALocale", 900, Caseless, false, 1800, kLocalePortugueseBrazil},
};

class IndexBulkBuildCases : public IndexBulkBuildTest, public ::testing::WithParamInterface<Case> {};

TEST_P(IndexBulkBuildCases, BulkBuildHoldsWhatKeyByKeyInsertionHolds) {
  const Case& c = GetParam();
  CreateTable(c.localeID);
  const uint8_t bulk = AddEmpty(c.definition());
  TIndexDefinition other = c.definition();
  other.IndexName += "2";
  const uint8_t single = AddEmpty(other);
  Fill(c.records, c.duplicates);

  size_t runs = 0;
  const std::vector<int32_t> left = BuildInBulk(bulk, c.memoryBytes, &runs);
  const std::vector<int32_t> skipped = BuildKeyByKey(single);
  EXPECT_EQ(runs > 1, c.memoryBytes < kIndexBuildMemoryBytes) << runs;
  EXPECT_EQ(left, skipped);
  EXPECT_EQ(!left.empty(), c.duplicates);
  const int32_t held = c.records - static_cast<int32_t>(left.size());
  EXPECT_TRUE(Verifies(bulk, held));
  EXPECT_TRUE(Verifies(single, held));
  const std::vector<TLeafEntry> entries = LeafEntries(bulk);
  EXPECT_EQ(entries.size(), static_cast<size_t>(held));
  EXPECT_EQ(entries, LeafEntries(single));
  EXPECT_TRUE(FindsEveryKey(bulk, left));
  // Full pages, where random inserts leave pages between half and fully used.
  if (held > 200)
    EXPECT_LT(LeafPages(bulk), LeafPages(single));
}

INSTANTIATE_TEST_SUITE_P(Keys, IndexBulkBuildCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(IndexBulkBuildTest, ExactlyOnePageOfKeysMakesARootLeafAndOneMoreMakesTwoLevels) {
  CreateTable();
  Fill(300);
  const uint8_t pos = AddEmpty(MakeIndex("Qtde", {2}, false, kcNone));
  const int perLeaf = static_cast<int>((Index().IndexPageSize() - kPageHeaderSize) /
                                       (Index().KeyAttributes(pos).KeySize + 4u));
  ASSERT_LT(perLeaf, 300);
  for (const int keys : {perLeaf, perLeaf + 1}) {
    SCOPED_TRACE(keys);
    const TIndexKeyDescription description = Keys(pos);
    TIndexPageTree tree(Index(), pos, Index().KeyAttributes(pos), description.Compare());
    if (Index().GetRootPageNumber(pos) != 0)
      tree.FreeIndexPages(Index().GetRootPageNumber(pos));
    Index().SetRootPageNumber(pos, 0);
    TIndexBulkBuild build(tree, description, Index().ErrorContext());
    int taken = 0;
    ForEachKey(description, [&](const uint8_t* key, int32_t n) {
      if (taken++ < keys)
        build.Add(key, n);
    });
    EXPECT_TRUE(build.Finish().empty());
    TPageRef root(Index(), Index().GetPage(pos, Index().GetRootPageNumber(pos)));
    EXPECT_EQ(root->PageType(), keys == perLeaf ? ptRootExternal : ptRoot);
    EXPECT_EQ(root->NumberOfKeys(), keys == perLeaf ? perLeaf : 2);
    root.Release();
    EXPECT_TRUE(Verifies(pos, keys));
  }
}

TEST_F(IndexBulkBuildTest, UniqueBuildThatRefusesDuplicatesRaisesTheKeyViolation) {
  CreateTable();
  const uint8_t pos = AddEmpty(MakeIndex("ByCodigo", {1}, true, kcNone));
  Fill(400, true);
  for (const size_t memoryBytes : {kIndexBuildMemoryBytes, size_t(1200)}) {
    SCOPED_TRACE(memoryBytes);
    const TIndexKeyDescription keys = Keys(pos);
    TIndexPageTree tree(Index(), pos, Index().KeyAttributes(pos), keys.Compare());
    TIndexBulkBuild build(tree, keys, Index().ErrorContext(), memoryBytes);
    ForEachKey(keys, [&](const uint8_t* key, int32_t n) { build.Add(key, n); });
    try {
      build.Finish(true, "ByCodigo");
      ADD_FAILURE() << "no key violation";
    } catch (const EQORVANEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), 9729);
      EXPECT_EQ(
          error.Message(),
          "QORVAN Engine Error # 9729 Duplicate key found in the index 'ByCodigo' of the table 'Stock'");
    }
    EXPECT_EQ(Index().GetRootPageNumber(pos), 0);
  }
}

// The unique check of a visit refuses exactly the records that inserting the kept records' keys one
// at a time would refuse (the first unique index in position order that holds the key names the
// refusal; a refused record keeps no key in any index), whether its kept keys stay in memory or go
// through sorted runs past a tiny budget.
TEST_F(IndexBulkBuildTest, UniqueCheckRefusesWhatKeyByKeyInsertionRefusesAlsoThroughRuns) {
  CreateTable();
  TIndexDefinition caseless = Caseless();
  caseless.KeyUnique = true;
  const uint8_t codigo = AddEmpty(MakeIndex("ByCodigo", {1}, true, kcNone));
  const uint8_t nome = AddEmpty(caseless);
  caseless.IndexName = "NomeCi2";
  const uint8_t codigoModel = AddEmpty(MakeIndex("ByCodigo2", {1}, true, kcNone));
  const uint8_t nomeModel = AddEmpty(caseless);
  Fill(900, true);
  // Fifty names repeat in the first 900 records (refused by the names); the last 50 codes repeat with
  // new names (refused by the codes).
  for (int i = 0; i < 300; ++i)
    Append("N" + std::to_string(i % 250), i, "name " + std::to_string(i));

  std::vector<std::pair<int32_t, int>> expected;
  {
    const TIndexKeyDescription codigoKeys = Keys(codigoModel), nomeKeys = Keys(nomeModel);
    TIndexPageTree codigoTree(Index(), codigoModel, Index().KeyAttributes(codigoModel), codigoKeys.Compare());
    TIndexPageTree nomeTree(Index(), nomeModel, Index().KeyAttributes(nomeModel), nomeKeys.Compare());
    std::vector<uint8_t> codigoKey(codigoKeys.KeySize()), nomeKey(nomeKeys.KeySize());
    for (int32_t n = 1; n <= Data().IOBlocksUsed(); ++n) {
      const std::vector<uint8_t> record = Record(n);
      codigoKeys.GetKeyValues(record.data(), codigoKey.data());
      nomeKeys.GetKeyValues(record.data(), nomeKey.data());
      if (codigoTree.IndexKeyExists(codigoKey.data())) {
        expected.emplace_back(n, codigo);
      } else if (nomeTree.IndexKeyExists(nomeKey.data())) {
        expected.emplace_back(n, nome);
      } else {
        codigoTree.InsertIndexKey(codigoKey.data(), n);
        nomeTree.InsertIndexKey(nomeKey.data(), n);
      }
    }
  }
  ASSERT_GT(expected.size(), 100u);
  ASSERT_TRUE(
      std::any_of(expected.begin(), expected.end(), [&](const auto& e) { return e.second == codigo; }));

  for (const size_t memoryBytes : {kIndexBuildMemoryBytes, size_t(3000)}) {
    SCOPED_TRACE(memoryBytes);
    TRecordWriter writer(Data(), Index(), nullptr);
    TUniqueKeyCheck check(
        writer, Index(), [&](uint8_t slot) { return slot == codigo || slot == nome; }, memoryBytes);
    std::vector<std::pair<int32_t, int>> refused;
    for (int32_t n = 1; n <= Data().IOBlocksUsed(); ++n) {
      const std::vector<uint8_t> record = Record(n);
      const int by = check.Violated(record.data());
      if (by >= 0)
        refused.emplace_back(n, by);
      else
        check.Keep();
    }
    EXPECT_EQ(refused, expected);
    EXPECT_EQ(check.RunCount() > 2, memoryBytes < kIndexBuildMemoryBytes) << check.RunCount();
  }
}

} // namespace index_bulk_build_test
} // namespace qorvan
