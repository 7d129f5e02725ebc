// Two processes on one database folder: commits, uncommitted changes, rollbacks and a process killed in
// the middle of a transaction.

#include "engine/core/data_directory.h"

#include "tests/engine/core/data_directory_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qorvan {
namespace data_directory_process_test {

using test::AppendQuantity;
using test::ChildProcess;
using test::ErrorOf;
using test::FileBytes;
using test::JoinQuantities;
using test::MessageOf;
using test::ReadQuantities;

// Keeps one table open in this process while a child process works on the same folder. The child
// answers "ok" with a result, or the engine error code as text.
class TwoProcesses : public ::testing::Test {
protected:
  void SetUp() override {
    test::UseShortLockWaits();
    test::UseTestIndexFile();
    test::UseShortSessionWaits(session);
    directory = session.OpenDataDirectory("db", dir.Path().string());
    test::CreateStockTable(*directory, "stock");
    table = &directory->OpenDataTable(CutTableName("stock"), TOpenTableOptions());
    // The child joins last, when the table's files already exist.
    ASSERT_EQ(child.Call("dt_open " + dir.Path().string()), "ok");
  }
  std::vector<uint8_t> TableFiles() { return test::TableFileBytes(dir.Path().string(), "stock"); }

  test::TempDir dir;
  TDataSession session;
  TDataDirectory* directory = nullptr;
  TDataTable* table = nullptr;
  ChildProcess child;
};

TEST_F(TwoProcesses, EachSeesTheOthersCommitsButNeverItsUncommittedRows) {
  AppendQuantity(*table, 1);
  EXPECT_EQ(child.Call("dt_read"), "ok 1");

  // This process writes in a transaction: the other sees nothing and cannot write.
  directory->StartTransaction();
  AppendQuantity(*table, 2);
  EXPECT_EQ(child.Call("dt_read"), "ok 1");
  // Reading stays possible during the transaction, but a write is refused until the commit.
  EXPECT_EQ(child.Call("dt_append 9"), std::to_string(QORVAN_WRITELOCK));
  directory->CommitTransaction(true, true);
  EXPECT_EQ(child.Call("dt_read"), "ok 1,2");

  // The other process writes in a restricted transaction: the same the other way round.
  EXPECT_EQ(child.Call("dt_start stock"), "ok");
  // The reply carries the number of the last record appended: two rows exist, so 3 and 4 become
  // records 3 and 4.
  EXPECT_EQ(child.Call("dt_append 3 4"), "ok 4");
  EXPECT_EQ(JoinQuantities(ReadQuantities(*table)), "1,2");
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(*table, 9); }), QORVAN_WRITELOCK);
  // A transaction without a table list covers the whole database, so the child's lock on "stock"
  // alone is enough to refuse it.
  EXPECT_EQ(ErrorOf([&] { directory->StartTransaction(); }), QORVAN_TRANSLOCK);
  EXPECT_EQ(child.Call("dt_commit"), "ok");
  // The table was open here all along; the read has to detect the child's commit and drop its old
  // buffers.
  EXPECT_EQ(JoinQuantities(ReadQuantities(*table)), "1,2,3,4");
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(*table, 5); }), 0);
  EXPECT_EQ(child.Call("dt_read"), "ok 1,2,3,4,5");
}

TEST_F(TwoProcesses, RollbackLeavesTheTableFilesByteIdentical) {
  AppendQuantity(*table, 1);
  const std::vector<uint8_t> before = TableFiles();
  EXPECT_EQ(child.Call("dt_start"), "ok");
  EXPECT_EQ(child.Call("dt_append 2 3 4"), "ok 4");
  // The child sees its own uncommitted rows, while the files must stay as they were.
  EXPECT_EQ(child.Call("dt_read"), "ok 1,2,3,4");
  EXPECT_EQ(child.Call("dt_rollback"), "ok");
  EXPECT_EQ(TableFiles(), before);
  EXPECT_EQ(child.Call("dt_read"), "ok 1");
  EXPECT_EQ(JoinQuantities(ReadQuantities(*table)), "1");
  // ErrorOf gives 0 when nothing is raised, so the rollback has also released the write lock.
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(*table, 5); }), 0);
}

TEST_F(TwoProcesses, ProcessKilledInATransactionLeavesTheFilesAndFreesItsLocks) {
  AppendQuantity(*table, 1);
  const std::vector<uint8_t> before = TableFiles();
  EXPECT_EQ(child.Call("dt_start stock"), "ok");
  EXPECT_EQ(child.Call("dt_append 2 3"), "ok 3");
  // Confirms that the child holds the lock, so that the same call succeeding after the kill proves
  // it was freed.
  EXPECT_EQ(ErrorOf([&] { directory->StartTransaction({"stock"}); }), QORVAN_TRANSLOCK);
  child.Kill();
  EXPECT_EQ(TableFiles(), before);
  directory->StartTransaction({"stock"});
  AppendQuantity(*table, 4);
  directory->CommitTransaction(true, true);
  // Rows 2 and 3 died with the child; only the row committed here was added.
  EXPECT_EQ(JoinQuantities(ReadQuantities(*table)), "1,4");
}

TEST_F(TwoProcesses, TableLockOfAKilledProcessIsFreed) {
  EXPECT_EQ(child.Call("dt_locktable"), "ok");
  EXPECT_EQ(ErrorOf([&] { table->LockRecord(1); }), QORVAN_RECLOCKFAILED);
  child.Kill();
  // A refused lock raises an error, as above, so returning at all means the lock was obtained;
  // false is not a failure.
  EXPECT_FALSE(table->LockRecord(1));
}

} // namespace data_directory_process_test
} // namespace qorvan
