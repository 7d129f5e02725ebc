// The one-pass match of an index with its records' keys answers what a check of the tree plus one
// descent per record answers, on sound and damaged indexes, with its keys in memory or in runs.

#include "engine/index/index_keys.h"
#include "engine/index/page_tree.h"
#include "engine/tables/index_bulk_build.h"
#include "engine/tables/index_record_match.h"
#include "tests/engine/tables/index_maintenance_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

namespace qorvan {
namespace index_record_match_test {

using test::MakeIndex;

enum class TDamage { None, RecordNumbersSwapped, KeyReplaced, CountOff, ExtraKeyInTheWrongSubtree };

struct Case {
  const char* name;
  TDamage damage;
  bool noStatistics;
  bool matches;
};

const Case kCases[] = {
    {"Sound", TDamage::None, false, true},
    {"SoundWithoutStatistics", TDamage::None, true, true},
    {"TwoEntriesSwapTheirRecords", TDamage::RecordNumbersSwapped, false, false},
    {"ARecordsKeyReplacedByAnother", TDamage::KeyReplaced, false, false},
    {"ARecordsKeyReplacedByAnotherWithoutStatistics", TDamage::KeyReplaced, true, false},
    {"OneRecordMoreThanTheIndexCounts", TDamage::CountOff, false, false},
    // An extra entry no descent reaches: only the entry counts tell.
    {"ExtraKeyInTheWrongSubtree", TDamage::ExtraKeyInTheWrongSubtree, false, false},
    {"ExtraKeyInTheWrongSubtreeWithoutStatistics", TDamage::ExtraKeyInTheWrongSubtree, true, true},
};

class IndexRecordMatch : public test::IndexTableFixture,
                         public ::testing::WithParamInterface<std::tuple<Case, size_t>> {
protected:
  TPageRef Leaf(uint8_t pos, bool last) {
    TPageRef page(Index(), Index().GetPage(pos, Index().GetRootPageNumber(pos)));
    while (!page->IsLeaf())
      page = TPageRef(Index(), Index().GetPage(pos, page->GetRecordNumber(last ? page->NumberOfKeys() : 1)));
    return page;
  }
};

TEST_P(IndexRecordMatch, AnswersAsTheTreeCheckAndADescentPerRecord) {
  const auto& [c, memoryBytes] = GetParam();
  constexpr int kRecords = 600;
  CreateTable();
  TIndexDefinition definition = MakeIndex("Qtde", {2}, false, kcNone);
  definition.NoKeyStatistics = c.noStatistics;
  TIndexMaintenance maintenance(Data(), Index());
  ASSERT_TRUE(maintenance.AddSecondaryIndex(definition, true));
  const uint8_t pos = Index().IndexCount();
  std::mt19937 random(5);
  for (int i = 0; i < kRecords; ++i)
    Append("C" + std::to_string(i), static_cast<int32_t>(random() % 200));
  const TIndexKeyDescription keys = Keys(pos);
  TIndexPageTree tree(Index(), pos, Index().KeyAttributes(pos), keys.Compare());
  // Inserted one at a time in record order: leaves half full, several levels.
  ForEachKey(keys, [&](const uint8_t* key, int32_t n) { tree.InsertIndexKey(key, n); });
  ASSERT_TRUE(Leaf(pos, false)->Number() != Leaf(pos, true)->Number());

  int32_t expected = kRecords;
  switch (c.damage) {
  case TDamage::None:
    break;
  case TDamage::RecordNumbersSwapped: {
    TPageRef leaf = Leaf(pos, false);
    const int32_t first = leaf->GetRecordNumber(1);
    leaf->SetRecordNumber(1, leaf->GetRecordNumber(2));
    leaf->SetRecordNumber(2, first);
    leaf->MarkDirty();
    break;
  }
  case TDamage::KeyReplaced: {
    std::vector<uint8_t> record = Record(kRecords / 2), key(keys.KeySize());
    keys.GetKeyValues(record.data(), key.data());
    tree.DeleteIndexKey(key.data());
    PutInt32(record.data() + 38, 5000);
    keys.GetKeyValues(record.data(), key.data());
    tree.InsertIndexKey(key.data(), kRecords / 2);
    break;
  }
  case TDamage::CountOff:
    expected = kRecords + 1;
    break;
  case TDamage::ExtraKeyInTheWrongSubtree: {
    // The highest key once more, at the end of the first leaf: in order there, above every key a
    // descent sends to that leaf.
    TPageRef last = Leaf(pos, true);
    const int at = last->NumberOfKeys();
    const std::vector<uint8_t> highest(last->GetKey(at), last->GetKey(at) + keys.KeySize());
    const int32_t number = last->GetRecordNumber(at);
    last.Release();
    TPageRef first = Leaf(pos, false);
    ASSERT_TRUE(first->AppendEntry(highest.data(), number, 0));
    first->MarkDirty();
    break;
  }
  }

  bool descents =
      tree.VerifyIndexPages(Index().GetRootPageNumber(pos), nullptr, expected, Data().IOBlocksUsed());
  ForEachKey(keys, [&](const uint8_t* key, int32_t n) {
    descents = descents && tree.IndexKeyExistsForRecord(key, n);
  });
  EXPECT_EQ(descents, c.matches) << "the case itself";

  TIndexRecordMatch match(tree, keys, Index().ErrorContext(), memoryBytes);
  ForEachKey(keys, [&](const uint8_t* key, int32_t n) { match.Add(key, n); });
  EXPECT_EQ(match.Matches(Index().GetRootPageNumber(pos), expected, Data().IOBlocksUsed()), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Damage, IndexRecordMatch,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            // tiny: the keys go through runs in a temporary file
                                            ::testing::Values(kIndexBuildMemoryBytes, size_t(700))),
                         [](const ::testing::TestParamInfo<std::tuple<Case, size_t>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) < kIndexBuildMemoryBytes ? "ThroughRuns" : "");
                         });

} // namespace index_record_match_test
} // namespace qorvan
