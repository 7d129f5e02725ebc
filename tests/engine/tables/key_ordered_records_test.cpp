// Records put into an index's key order before they are stored: in memory, and through a temporary
// file past the budget, against a stable sort by the index's own comparison.

#include "engine/index/index_keys.h"
#include "engine/index/page_tree.h"
#include "engine/runtime/locale_ids.h"
#include "engine/tables/key_ordered_records.h"
#include "tests/engine/tables/index_maintenance_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

namespace qorvan {
namespace key_ordered_records_test {

using test::MakeIndex;

class KeyOrderedRecordsTest : public test::IndexTableFixture {};

TEST_F(KeyOrderedRecordsTest, RecordsComeOutInKeyOrderWithEqualKeysInTheOrderTheyCame) {
  CreateTable(kLocalePortugueseBrazil);
  // Names (CP1252) that only a collation orders (accents, case), quantities with many repeats and nulls.
  const char* const names[] = {"\301baco", "abacate",    "Zebra", "\351clair", "\311den",
                               "zinco",    "Ma\347\343", "maca",  ""};
  struct TCase {
    const char* Name;
    TIndexDefinition Definition;
  };
  // Unique definitions hold no record ID, so their keys repeat: those keep the order they came in.
  TIndexDefinition byNameDesc = MakeIndex("NomeDesc", {3, 2}, true);
  byNameDesc.KeyDescending = true;
  const TCase cases[] = {
      {"Qtde", MakeIndex("Qtde", {2}, true)},
      {"NomeQtde", MakeIndex("NomeQtde", {3, 2}, true)},
      {"NomeDesc", byNameDesc},
      {"QtdeNome with record IDs", MakeIndex("QtdeNome", {2, 3}, false)},
  };
  // The definitions go in while the table is empty (the records are made below, not indexed).
  for (const TCase& c : cases) {
    TIndexMaintenance maintenance(Data(), Index());
    TIndexDefinition definition = c.Definition;
    ASSERT_TRUE(maintenance.AddSecondaryIndex(definition, true)) << c.Name;
  }
  std::mt19937 random(5);
  constexpr int kRecords = 700;
  for (int i = 0; i < kRecords; ++i) {
    std::optional<int32_t> qtde;
    if (i % 7 != 3)
      qtde = static_cast<int32_t>(random() % 9) - 4;
    Append("C" + std::to_string(i), qtde, names[random() % std::size(names)]);
  }
  uint8_t pos = 0;
  for (const TCase& c : cases) {
    ++pos;
    const TIndexKeyDescription keys = Keys(pos);
    TIndexPageTree tree(Index(), pos, Index().KeyAttributes(pos), keys.Compare());
    const size_t recordSize = static_cast<size_t>(Data().BufferSize());
    // The records in the order they come, each marked by its place (its first field's bytes differ).
    std::vector<std::vector<uint8_t>> records;
    for (int32_t n = 1; n <= Data().IOBlocksUsed(); ++n)
      records.push_back(Record(n));
    std::vector<size_t> expected(records.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::vector<uint8_t> a(keys.KeySize()), b(keys.KeySize());
    std::stable_sort(expected.begin(), expected.end(), [&](size_t x, size_t y) {
      keys.GetKeyValues(records[x].data(), a.data());
      keys.GetKeyValues(records[y].data(), b.data());
      return keys.CompareKeys(a.data(), b.data()) < 0;
    });
    // All in memory, in one block and in blocks of a few records; and a budget of a few records, which
    // spills both the records and the keys.
    struct TMemory {
      size_t Budget, BlockBytes;
    };
    for (const TMemory memory :
         {TMemory{size_t(1) << 20, TKeyOrderedRecords::kBlockBytes},
          TMemory{size_t(1) << 20, recordSize * 3 + 1}, TMemory{recordSize * 40, recordSize * 7}}) {
      const size_t budget = memory.Budget;
      SCOPED_TRACE(std::string(c.Name) + " budget " + std::to_string(budget) + " block " +
                   std::to_string(memory.BlockBytes));
      TKeyOrderedRecords ordered(tree, keys, recordSize, budget, Index().ErrorContext(), memory.BlockBytes);
      for (const auto& record : records)
        ordered.Add(record.data());
      EXPECT_EQ(ordered.Count(), records.size());
      EXPECT_EQ(ordered.Spilled(), budget < records.size() * recordSize);
      std::vector<size_t> emitted;
      // Each run's records and keys are read only after the whole run came: they must all still hold.
      ordered.Emit([&](uint8_t* const* emittedRecords, const uint8_t* const* emittedKeys, size_t count) {
        for (size_t i = 0; i < count; ++i) {
          const uint8_t* record = emittedRecords[i];
          const auto found = std::find_if(records.begin(), records.end(), [&](const std::vector<uint8_t>& r) {
            return std::equal(r.begin(), r.end(), record);
          });
          ASSERT_NE(found, records.end());
          emitted.push_back(static_cast<size_t>(found - records.begin()));
          keys.GetKeyValues(record, a.data());
          EXPECT_EQ(std::memcmp(emittedKeys[i], a.data(), a.size()), 0) << emitted.size();
        }
      });
      EXPECT_EQ(emitted, expected);
    }
  }
}

} // namespace key_ordered_records_test
} // namespace qorvan
