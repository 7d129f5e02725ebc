// A shared table's files are written only under its write access: the debug build ends the process
// when a write would reach them without it, before another process could read half a change.

#include "engine/core/table_write_access.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_table.h"
#include "engine/runtime/invariant.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace table_write_access_test {

class TableWriteAccess : public ::testing::Test {
protected:
  void SetUp() override {
    test::UseShortLockWaits();
    test::UseTestIndexFile();
    test::UseShortSessionWaits(session);
    directory = session.OpenDataDirectory("db", dir.Path().string() + "/");
    test::CreateStockTable(*directory, "stock");
  }

  test::TempDir dir;
  TDataSession session;
  TDataDirectory* directory = nullptr;
};

TEST_F(TableWriteAccess, HeldOnlyWhileTheWriteAreaOrTheWholeTableIsLocked) {
  TDataTable& table = directory->OpenDataTable("stock", TOpenTableOptions());
  EXPECT_FALSE(TableWriteAccessHeld(table));
  table.ReadLockTable();
  EXPECT_FALSE(TableWriteAccessHeld(table)) << "a read lock lets other readers in, not writers out";
  table.ReadUnlockTable();
  table.WriteLockTable();
  EXPECT_TRUE(TableWriteAccessHeld(table));
  table.WriteUnlockTable();
  EXPECT_FALSE(TableWriteAccessHeld(table));
  table.LockTable();
  EXPECT_TRUE(TableWriteAccessHeld(table));
  table.UnlockTable();
  EXPECT_FALSE(TableWriteAccessHeld(table));
}

TEST_F(TableWriteAccess, AWriteWithoutItAborts) {
#if QORVAN_CHECK_INVARIANTS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TDataTable& table = directory->OpenDataTable("stock", TOpenTableOptions());
  test::AppendQuantity(table, 10); // under the write lock: written
  EXPECT_DEATH(
      {
        table.IncRecordCount();
        table.DataFile().WriteHeader(true);
      },
      "QORVAN invariant broken: a shared table's files are written under its write access \\(.*data_table_"
      "transaction.cpp:");
#else
  GTEST_SKIP() << "invariants are compiled out of this build";
#endif
}

} // namespace table_write_access_test
} // namespace qorvan
