// The index file as the shared open table owns it: created, recreated, and kept out of the files until a
// transaction commits.

#include "engine/index/shared_index_file.h"

#include "engine/core/data_directory.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qorvan {
namespace shared_index_file_test {

using test::AppendQuantity;
using test::JoinQuantities;
using test::ReadQuantities;

// Both sessions open the same temporary directory, so a table opened through a and one opened
// through b are the same stock table, seen from two sessions.
class SharedIndexFile : public ::testing::Test {
protected:
  void SetUp() override {
    test::UseShortLockWaits();
    InstallSharedIndexFile();
    test::UseShortSessionWaits(sessionA);
    test::UseShortSessionWaits(sessionB);
    a = sessionA.OpenDataDirectory("db", dir.Path().string());
    b = sessionB.OpenDataDirectory("db", dir.Path().string());
    TNewTableParams params;
    params.IndexPageSize = 1024;
    TDataTable& created = a->CreateDataTable(CutTableName("stock"), params, test::StockFields());
    // Closed again so that no session holds the table when a test starts; the first test removes
    // the index file before it opens anything.
    a->CloseDataTable(created);
  }
  TDataTable& Open(TDataDirectory& directory) {
    return directory.OpenDataTable(CutTableName("stock"), TOpenTableOptions());
  }

  // Members are destroyed in reverse order, so declaring dir first keeps it alive until both
  // sessions are gone.
  test::TempDir dir;
  TDataSession sessionA, sessionB;
  TDataDirectory* a = nullptr;
  TDataDirectory* b = nullptr;
};

// The first pass opens the index file that SetUp created. The second deletes it between two opens,
// which works because the first pass closed its table; the open then reports the index as missing
// and yet yields the same definitions.
TEST_F(SharedIndexFile, NewAndRecreatedIndexFilesHoldTheDefaultDefinitions) {
  for (bool recreated : {false, true}) {
    SCOPED_TRACE(recreated ? "recreated" : "created");
    if (recreated)
      std::filesystem::remove(dir.File("stock.idx"));
    TDataTable& table = Open(*b);
    EXPECT_EQ(table.MissingIndex(), recreated);
    TIndexFile& index = IndexFileOf(table);
    EXPECT_EQ(index.IOBlockSize(), 1024);
    EXPECT_TRUE(index.AutoPrimaryIndex());
    EXPECT_EQ(index.IndexCount(), 0);
    EXPECT_EQ(index.GetIndexDefinition(kTextIndexPos).IndexName, "Sys Text");
    EXPECT_EQ(index.GetIndexDefinition(kTextIndexPos).KeySize, 68);
    b->CloseDataTable(table);
  }
}

TEST_F(SharedIndexFile, IndexPagesReachTheFileOnlyAtCommit) {
  TDataTable& ta = Open(*a);
  TDataTable& tb = Open(*b);
  const std::vector<uint8_t> before = test::TableFileBytes(dir.Path().string(), "stock");
  a->StartTransaction();
  AppendQuantity(ta, 7);
  TIndexFile& index = IndexFileOf(ta);
  TPage& page = index.AppendPage(kPrimaryIndexPos);
  page.MarkDirty();
  index.SetRootPageNumber(kPrimaryIndexPos, 1);
  index.PutPage(page);
  // Forcing both headers out must still leave the table's bytes as they were, since the
  // transaction is open.
  ta.FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
  EXPECT_EQ(test::TableFileBytes(dir.Path().string(), "stock"), before);

  a->CommitTransaction(true, true);
  EXPECT_EQ(JoinQuantities(ReadQuantities(tb)), "7");
  EXPECT_EQ(IndexFileOf(tb).GetNextEndingPage(), 2);
  EXPECT_EQ(IndexFileOf(tb).GetRootPageNumber(kPrimaryIndexPos), 1);
  // The one appended page has number 1, so the next ending page is 2 and the file is its header
  // plus 1 * 1024 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir.File("stock.idx")), kIndexFileHeaderSize + 1024u);
}

TEST_F(SharedIndexFile, RollbackDropsIndexPages) {
  TDataTable& ta = Open(*a);
  const std::vector<uint8_t> before = test::TableFileBytes(dir.Path().string(), "stock");
  a->StartTransaction({"stock"});
  TIndexFile& index = IndexFileOf(ta);
  // Appending takes page 1; after the rollback the next ending page is 1 again, so that number is
  // free for reuse.
  index.PutPage(index.AppendPage(kPrimaryIndexPos));
  AppendQuantity(ta, 1);
  a->RollbackTransaction();
  EXPECT_EQ(test::TableFileBytes(dir.Path().string(), "stock"), before);
  EXPECT_EQ(IndexFileOf(ta).GetNextEndingPage(), 1);
}

} // namespace shared_index_file_test
} // namespace qorvan
