// Heap allocations of a cursor's appends. Result tables take one append per row of a query, so an
// append that allocates (buffers, callables, the hash bytes) costs every row. The global operator new
// of this program counts its calls while a test asks it to and passes each call on to the allocator
// it replaces (the sanitizer's or the library's), so deletes still match their allocations.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/allocation_counter.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/engine/tables/table_files_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace qorvan::test {

thread_local bool gCountAllocations = false;
thread_local uint64_t gAllocationCount = 0;

} // namespace qorvan::test

namespace append_allocations_test {

using TOperatorNew = void* (*)(std::size_t);

TOperatorNew NextOperatorNew() {
  static const TOperatorNew next = reinterpret_cast<TOperatorNew>(dlsym(RTLD_NEXT, "_Znwm"));
  return next;
}

} // namespace append_allocations_test

void* operator new(std::size_t size) {
  if (qorvan::test::gCountAllocations)
    ++qorvan::test::gAllocationCount;
  if (append_allocations_test::TOperatorNew next = append_allocations_test::NextOperatorNew())
    return next(size);
  std::fputs("operator new: no allocator to pass the call on to\n", stderr);
  std::abort();
}

namespace qorvan {
namespace append_allocations_test {

using test::TableField;
using test::TempDir;
using test::UseShortLockWaits;
using test::UseShortSessionWaits;

class AppendAllocations : public ::testing::Test {
public:
  void SetUp() override {
    UseShortLockWaits();
    InstallSharedIndexFile();
    UseShortSessionWaits(session);
    TNewTableOptions options;
    options.IndexPageSize = 4096;
    options.LocaleID = 1046;
    std::vector<TFieldDefinition> fields{TableField(1, "Codigo", dtInteger),
                                         TableField(2, "Nome", dtString, 20),
                                         TableField(3, "Qtde", dtInteger)};
    TIndexDefinitions indexes{};
    indexes[0].KeyFields[0] = 1;
    indexes[1].IndexName = "PorNome";
    indexes[1].KeyFields[0] = 2;
    test::CreateTestTable(dir.Path().string(), "resultado", "db", options, fields, 1, indexes, false);
    directory = session.OpenDataDirectory("db", dir.Path().string() + "/");
  }

  std::unique_ptr<TDataCursor> OpenResult() {
    auto cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName("resultado");
    cursor->SetExclusive(true);
    cursor->SetResultSet(true); // its rows' hashes skip hidden fields: the gathered-bytes path
    cursor->OpenCursor();
    return cursor;
  }

  // Appends rows first..first+count-1, each after the last in both indexes as a result's rows come;
  // returns the allocations made while appending.
  static uint64_t Append(TDataCursor& cursor, int first, int count) {
    std::vector<uint8_t> record(cursor.RecordSize());
    const uint64_t before = test::gAllocationCount;
    for (int code = first; code < first + count; ++code) {
      char name[21];
      std::snprintf(name, sizeof name, "N%07d", code);
      uint8_t value[4];
      test::gCountAllocations = false;
      cursor.InitRecord(record.data());
      PutInt32(value, code);
      cursor.PutField(1, record.data(), value);
      cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name));
      cursor.PutField(3, record.data(), value);
      test::gCountAllocations = true;
      cursor.AppendRecord(record.data(), {.SkipKeyChecks = true, .SkipAutoInc = true});
      test::gCountAllocations = false;
    }
    return test::gAllocationCount - before;
  }

  // Reading in the order of `index` gives the codes 1 to `count`, each once.
  static void ExpectCodesInOrder(TDataCursor& cursor, const std::string& index, int32_t count) {
    SCOPED_TRACE("index '" + index + "'");
    cursor.SetIndexName(index);
    cursor.SetToBegin();
    std::vector<uint8_t> record(cursor.RecordSize());
    int32_t expected = 1;
    while (cursor.GetNextRecord(record.data()) == 0) {
      uint8_t value[4] = {};
      bool blank = false;
      cursor.GetField(1, record.data(), value, blank);
      ASSERT_EQ(GetInt32(value), expected++);
    }
    EXPECT_EQ(expected, count + 1);
  }

  TempDir dir;
  TDataSession session;
  TDataDirectory* directory = nullptr;
};

TEST_F(AppendAllocations, AppendingRowsToAResultTableAllocatesNothingPerRow) {
  auto cursor = OpenResult();
  for (const std::string& index : {std::string(), std::string("PorNome")}) {
    SCOPED_TRACE("index '" + index + "'");
    cursor->SetIndexName(index);
    const int first = cursor->RecordCount() + 1;
    Append(*cursor, first, 300); // the cache, the trees and the kept buffers reach their working size
    constexpr int kRows = 400;
    const uint64_t allocations = Append(*cursor, first + 300, kRows);
    // Index pages allocate as they grow, split and are read back, which is now and then; the
    // append's own buffers, keys, hash bytes and undo steps would be several per row.
    EXPECT_LT(allocations, uint64_t(kRows / 4)) << allocations << " allocations for " << kRows << " rows";
  }

  // The rows are all there, in the order of each index.
  EXPECT_EQ(cursor->RecordCount(), 1400);
  ExpectCodesInOrder(*cursor, "", 1400);
}

// A full UPDATE or DELETE writes record after record through one cursor: the record a modify stores,
// the slot's bytes its undo keeps, the keys it changes and the delete's copies reuse the writer's
// buffers instead of allocating per record.
TEST_F(AppendAllocations, ModifyingAndDeletingRowsAllocatesNothingPerRow) {
  auto cursor = OpenResult();
  constexpr int kWarm = 300, kRows = 400;
  Append(*cursor, 1, 2 * (kWarm + kRows));
  std::vector<uint8_t> record(cursor->RecordSize());
  uint8_t value[4] = {};
  bool blank = false;

  // Every record's quantity and name change (the name keys the second index), in primary-key order;
  // rows kWarm to kWarm + kRows are counted.
  cursor->SetIndexName("");
  cursor->SetToBegin();
  uint64_t modifyAllocations = 0;
  for (int row = 0; row < 2 * (kWarm + kRows); ++row) {
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    cursor->GetField(1, record.data(), value, blank);
    const int32_t code = GetInt32(value);
    char name[21];
    std::snprintf(name, sizeof name, "M%07d", code);
    PutInt32(value, code * 2);
    cursor->PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name));
    cursor->PutField(3, record.data(), value);
    const test::TAllocationCount count;
    cursor->ModifyRecord(record.data());
    if (row >= kWarm && row < kWarm + kRows)
      modifyAllocations += count.Count();
  }
  EXPECT_LT(modifyAllocations, uint64_t(kRows / 4)) << modifyAllocations << " allocations for " << kRows;

  // The first kWarm + kRows records go, each the first one left.
  uint64_t deleteAllocations = 0;
  for (int row = 0; row < kWarm + kRows; ++row) {
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    const test::TAllocationCount count;
    cursor->DeleteRecord(record.data());
    if (row >= kWarm)
      deleteAllocations += count.Count();
  }
  EXPECT_LT(deleteAllocations, uint64_t(kRows / 4)) << deleteAllocations << " allocations for " << kRows;

  // What is left: the last kWarm + kRows records, changed, found in the order of the name index.
  EXPECT_EQ(cursor->RecordCount(), kWarm + kRows);
  cursor->SetIndexName("PorNome");
  cursor->SetToBegin();
  int32_t expected = kWarm + kRows + 1;
  while (cursor->GetNextRecord(record.data()) == 0) {
    cursor->GetField(1, record.data(), value, blank);
    ASSERT_EQ(GetInt32(value), expected);
    cursor->GetField(3, record.data(), value, blank);
    ASSERT_EQ(GetInt32(value), expected * 2);
    ++expected;
  }
  EXPECT_EQ(expected, 2 * (kWarm + kRows) + 1);
}

// Rows appended under an insert batch give their index entries to the empty indexes afterwards, in
// key order, filling page after page: each page makes room for the entries it will take once, where
// an entry list growing a quarter at a time would allocate a dozen times or more per page.
TEST_F(AppendAllocations, AnInsertBatchFillsEachIndexPageWithoutRegrowingIt) {
  auto cursor = OpenResult();
  // Nothing reads the indexes while their entries are gathered: the rows go in in physical order.
  cursor->SetIndexPos(kPhysicalOrderPos);
  cursor->BeginIndexKeyBatch(true);
  constexpr int kRows = 3000;
  Append(*cursor, 1, kRows);
  uint64_t allocations = 0;
  {
    const test::TAllocationCount count;
    cursor->ApplyIndexKeyBatch();
    allocations = count.Count();
  }
  cursor->DropIndexKeyBatch();
  // 4-byte codes and 20-byte names in 4 KiB pages: about 30 pages in all, each taking a few
  // allocations of its own (about 110 in all); entry lists regrown as they fill take over 350.
  EXPECT_LT(allocations, uint64_t(kRows / 20)) << allocations << " allocations for " << kRows << " entries";

  for (const char* index : {"", "PorNome"})
    ExpectCodesInOrder(*cursor, index, kRows);
}

} // namespace append_allocations_test
} // namespace qorvan
