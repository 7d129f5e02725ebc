/*
 * Checks how a session's data directory handles tables, transactions, cursors and statements,
 * mostly on real files in a temporary folder. A shared fixture gives two sessions a directory
 * object each, a and b, on one folder, so that what one locks, commits or rolls back can be
 * watched from the other. A typical case changes tables through a, then compares the files' raw
 * bytes, the quantities read back and the error code of a refused call, where 0 stands for a call
 * that went through. The last case uses small logging objects to record the order of resets and
 * frees.
 */
#include "engine/core/data_directory.h"

#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "engine/os/os_system.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <type_traits>

namespace qorvan {
namespace data_directory_test {

using test::AppendQuantity;
using test::ErrorOf;
using test::FileBytes;
using test::JoinQuantities;
using test::MessageOf;
using test::ReadQuantities;

// a and b belong to different sessions, so each has its own table objects and use counts for the
// same files. The sessions are declared after dir and are therefore destroyed before it, while the
// folder's object is still alive.
class Directory : public ::testing::Test {
protected:
  // The waits are shortened before any directory is opened, because many cases run into a lock on
  // purpose and sit out its retries. Both tables are created through a after b is open; b finds
  // them without being reopened.
  void SetUp() override {
    test::UseShortLockWaits();
    test::UseTestIndexFile();
    test::UseShortSessionWaits(sessionA);
    test::UseShortSessionWaits(sessionB);
    a = sessionA.OpenDataDirectory("db", Folder());
    b = sessionB.OpenDataDirectory("db", Folder());
    test::CreateStockTable(*a, "stock");
    test::CreateStockTable(*a, "items");
  }
  std::string Folder() const { return dir.Path().string() + "/"; }
  // Each successful call adds a use to the table, which a Close has to take back before the table
  // can be deleted, renamed or opened exclusively.
  TDataTable& Open(TDataDirectory& directory, const std::string& name, bool exclusive = false) {
    TOpenTableOptions options;
    options.Exclusive = exclusive;
    return directory.OpenDataTable(MakeTableName(name, DataEngine().DataExtension), options);
  }
  void Close(TDataDirectory& directory, TDataTable& table) { directory.CloseDataTable(table); }
  // A copy taken before a change and compared afterwards shows whether anything was written, which
  // reading through a table could not, since a table in a transaction also returns its unwritten
  // records.
  std::vector<uint8_t> Files(const std::string& table) {
    return test::TableFileBytes(dir.Path().string(), table);
  }

  test::TempDir dir;
  TDataSession sessionA, sessionB;
  TDataDirectory* a = nullptr;
  TDataDirectory* b = nullptr;
};

TEST_F(Directory, CursorsOfOneDirectoryShareOneTableObject) {
  TDataTable& first = Open(*a, "stock");
  // The leading blank, the upper case and the extension do not count in the lookup, so this finds
  // the object opened above and raises its use count.
  TDataTable& second = Open(*a, " STOCK.dat");
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first.UseCount(), 2);
  EXPECT_EQ(first.ClientUseCount(), 2);
  // The refusal comes from the same directory's own shared uses; no second session is needed for
  // it.
  EXPECT_EQ(ErrorOf([&] { Open(*a, "stock", true); }), QORVAN_OSEACCES);
  Close(*a, first);
  EXPECT_EQ(a->FindDataTable("stock"), &first);
  // first and second are one object, so closing first again gives back the second use. The count
  // goes 2, 1, 0, and at 0 the directory drops the table; the pointer must not be used after that.
  Close(*a, first);
  EXPECT_EQ(a->FindDataTable("stock"), nullptr);

  TDataTable& exclusive = Open(*a, "stock", true);
  // A table opened exclusively has no lock object, so code that reaches for its locks has to allow
  // for null.
  EXPECT_EQ(exclusive.DataTableLocks(), nullptr);
  EXPECT_EQ(ErrorOf([&] { Open(*a, "stock"); }), QORVAN_OSEACCES);
  // Another session cannot share a file opened exclusively.
  EXPECT_EQ(ErrorOf([&] { Open(*b, "stock"); }), QORVAN_OSEACCES);
}

// A running transaction keeps its tables open after their last client has closed them. Such a
// table has no client use left, so an exclusive open is granted and returns the same object
// instead of a new one.
TEST_F(Directory, TableHeldOnlyByATransactionMayBeOpenedExclusively) {
  TDataTable& table = Open(*a, "stock");
  a->StartTransaction();
  Close(*a, table);
  ASSERT_EQ(a->FindDataTable("stock"), &table);
  EXPECT_TRUE(table.IsOpen());
  EXPECT_EQ(&Open(*a, "stock", true), &table);
  // The first argument asks for a durable commit. The second ends the transaction; with false the
  // changes are written but the transaction goes on.
  a->CommitTransaction(false, true);
}

TEST_F(Directory, ClosingAnUnknownTableRaises) {
  TDataTable& table = Open(*b, "stock");
  // The table is open in b, and a searches its own tables alone. The same file name is no match:
  // closing needs the directory that opened the table.
  EXPECT_EQ(ErrorOf([&] { a->CloseDataTable(table); }), QORVAN_OSENOENT);
}

TEST_F(Directory, CreateRenameDeleteAndList) {
  std::vector<std::string> names;
  a->ListTableNames(names);
  // Names come back without extension and in alphabetical order, although the fixture created
  // stock first.
  EXPECT_EQ(names, (std::vector<std::string>{"items", "stock"}));
  // With false as second argument a table on disk is enough; with true it also has to be open in
  // this directory.
  EXPECT_TRUE(a->DataTableExists(CutTableName("items"), false, false));
  EXPECT_TRUE(a->DataTableExists(MakeTableName("items.dat", DataEngine().DataExtension), false, false));
  EXPECT_FALSE(a->DataTableExists(CutTableName("items"), true, false)); // on disk but not open
  EXPECT_FALSE(a->DataTableExists(CutTableName("nothing"), false, false));

  TDataTable& open = Open(*a, "items");
  EXPECT_TRUE(a->DataTableExists(CutTableName("items"), true, false));
  // An open table blocks deletion, renaming and creation over it, even when the directory asked is
  // the one holding it open.
  EXPECT_EQ(ErrorOf([&] { a->DeleteDataTable(CutTableName("items")); }), QORVAN_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { a->RenameDataTable(CutTableName("items"), *a, CutTableName("other"), false); }),
            QORVAN_OSEACCES);
  TNewTableParams params;
  EXPECT_EQ(ErrorOf([&] { a->CreateDataTable(CutTableName("items"), params, test::StockFields()); }),
            QORVAN_OSEACCES);
  // The quantity 3 marks the table, so that reading it back under the new name proves the content
  // moved along with the files.
  AppendQuantity(open, 3);
  Close(*a, open);

  a->RenameDataTable(CutTableName("items"), *a, CutTableName("produtos"), false);
  EXPECT_FALSE(std::filesystem::exists(dir.File("items.dat")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("produtos.idx")));
  EXPECT_EQ(JoinQuantities(ReadQuantities(Open(*b, "produtos"))), "3");
  // With true as last argument the files get backup extensions: stock.dat becomes stock.dbk and
  // stock.idx becomes stock.ibk. That is why source and target may carry the same name here.
  a->RenameDataTable(CutTableName("stock"), *a, CutTableName("stock"), true);
  EXPECT_TRUE(std::filesystem::exists(dir.File("stock.dbk")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("stock.ibk")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("stock.dat")));

  EXPECT_EQ(ErrorOf([&] { a->DeleteDataTable(CutTableName("nothing")); }), QORVAN_OSENOENT);
  // names still holds items and stock from the first call. The list is replaced, not added to, and
  // the backed-up stock no longer counts as a table.
  a->ListTableNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"produtos"}));
}

TEST_F(Directory, TemporaryTableNamesStartWithTheThreadID) {
  // At most five digits of the thread ID are used: 140234 would give 14023, while an ID of 417
  // stays whole.
  const std::string prefix = std::to_string(CurrentThreadID()).substr(0, 5);
  EXPECT_EQ(a->GetTempDataTableName(), prefix + "0.dat");
  // With a table now stored under suffix 0, the next free name ends in 1.
  test::CreateStockTable(*a, prefix + "0");
  EXPECT_EQ(a->GetTempDataTableName(), prefix + "1.dat");
}

TEST_F(Directory, TemporaryTableBeingFreedLeavesNothingBehind) {
  TCreateTableOptions options;
  options.Temporary = true;
  options.UseTemporaryFlag = true;
  const std::string name = a->GetTempDataTableName();
  const TTableName tableName = MakeTableName(name, DataEngine().DataTempExtension);
  TDataTable& table = a->CreateDataTable(tableName, TNewTableParams(), test::StockFields(), {}, options);
  EXPECT_TRUE(table.Temporary());
  EXPECT_TRUE(a->DataTableExists(tableName, false, true));
  AppendQuantity(table, 1);
  // Closing with FreeIfTemporary also removes the table from disk, so afterwards neither the open
  // tables, nor the existence check, nor the folder may show it.
  a->CloseDataTable(table, {.FreeIfTemporary = true});
  EXPECT_EQ(a->FindDataTable(DataTableKey(tableName)), nullptr);
  EXPECT_FALSE(a->DataTableExists(tableName, false, true));
  EXPECT_FALSE(std::filesystem::exists(dir.File(name)));
}

TEST_F(Directory, ReadOnlyDirectoryRefusesChangesAndTransactions) {
  // Whether a directory is read-only is settled when it is opened, so both are closed before the
  // lock file loses its write permission, and the folder is then opened anew. These closes free
  // the objects behind a and b, which must not be used further down.
  sessionB.CloseDataDirectory(b);
  sessionA.CloseDataDirectory(a);
  std::filesystem::permissions(dir.File("qorvan.lck"), std::filesystem::perms::owner_read);
  TDataDirectory& readOnly = *sessionA.OpenDataDirectory("db", Folder());
  // A privileged user such as root can write in spite of the permission bits. The directory then
  // opens writable and the case has nothing to check.
  if (!readOnly.ReadOnly())
    GTEST_SKIP() << "the lock file stays writable for this user";
  EXPECT_EQ(ErrorOf([&] { readOnly.DeleteDataTable(CutTableName("stock")); }), QORVAN_OSEACCES);
  TDataTable& table = readOnly.OpenDataTable(CutTableName("stock"), TOpenTableOptions());
  EXPECT_TRUE(table.ReadOnly());
  // Unlike a deletion, starting a transaction here raises nothing and simply does not happen. A
  // caller who needs to know has to ask InTransaction().
  readOnly.StartTransaction();
  EXPECT_FALSE(readOnly.InTransaction());
}

TEST_F(Directory, TransactionCallsAreHarmlessWhenNothingRuns) {
  // Commit and rollback without a transaction return quietly, so cleanup code may call them
  // without asking first.
  a->CommitTransaction(true, true);
  a->RollbackTransaction();
  a->StartTransaction({"stock"});
  EXPECT_TRUE(a->RestrictedTransaction());
  // A second start neither nests nor widens the restricted transaction to a full one, so a single
  // rollback ends it.
  a->StartTransaction(); // already running: nothing
  EXPECT_TRUE(a->RestrictedTransaction());
  a->RollbackTransaction();
  EXPECT_FALSE(a->InTransaction());
}

TEST_F(Directory, FullTransactionIsInvisibleUntilCommitted) {
  TDataTable& ta = Open(*a, "stock");
  TDataTable& tb = Open(*b, "stock");
  AppendQuantity(ta, 1);
  a->StartTransaction();
  // Taken after the start and before the first change, so a difference can come only from the
  // appends that follow.
  const std::vector<uint8_t> before = Files("stock");
  AppendQuantity(ta, 2);
  // A table opened during a full transaction joins it.
  TDataTable& items = Open(*a, "items");
  EXPECT_TRUE(items.InTransaction());
  AppendQuantity(items, 9);
  EXPECT_EQ(Files("stock"), before);
  // The writer sees its own pending record, while the other session still gets the last committed
  // state and is not kept from reading.
  EXPECT_EQ(JoinQuantities(ReadQuantities(ta)), "1,2");
  EXPECT_EQ(JoinQuantities(ReadQuantities(tb)), "1");
  // Writing is refused to b for as long as the transaction runs. The same append goes through
  // after the commit, which shows that the locks were given back.
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(tb, 5); }), QORVAN_WRITELOCK);

  a->CommitTransaction(false, true);
  EXPECT_FALSE(a->InTransaction());
  EXPECT_EQ(JoinQuantities(ReadQuantities(tb)), "1,2");
  EXPECT_EQ(JoinQuantities(ReadQuantities(Open(*b, "items"))), "9");
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(tb, 5); }), 0);
}

TEST_F(Directory, NothingReachesTheFilesBeforeCommitEvenWhenTheCacheIsFull) {
  TDataEngine& engine = DataEngine();
  // The setting belongs to the process-wide engine, so it has to be put back for the cases that
  // run later.
  const int32_t saved = engine.MaxDataBufferSize;
  engine.MaxDataBufferSize = 200; // a handful of records
  TDataTable& ta = Open(*a, "stock");
  const std::vector<uint8_t> before = Files("stock");
  // Forty records do not fit the reduced buffer, so changed data has to leave it before the
  // commit. If it went to the table's files, the byte comparison after the loop would fail; if it
  // were dropped, the list read at the end would have gaps.
  a->StartTransaction({"stock"});
  std::string expected;
  for (int i = 1; i <= 40; ++i) {
    AppendQuantity(ta, i);
    // The comma goes before every number but the first, giving 1,2,3 and so on up to 40, the form
    // JoinQuantities returns.
    expected += (i > 1 ? "," : "") + std::to_string(i);
  }
  EXPECT_EQ(Files("stock"), before);
  a->CommitTransaction(true, true);
  engine.MaxDataBufferSize = saved;
  EXPECT_EQ(JoinQuantities(ReadQuantities(Open(*b, "stock"))), expected);
}

TEST_F(Directory, RollbackLeavesTheFilesAsTheyWere) {
  TDataTable& ta = Open(*a, "stock");
  // This append runs outside a transaction and is committed at once, so the rollback must keep 1
  // while it drops 2 and 3.
  AppendQuantity(ta, 1);
  const std::vector<uint8_t> before = Files("stock");
  a->StartTransaction();
  AppendQuantity(ta, 2);
  AppendQuantity(ta, 3);
  a->RollbackTransaction();
  EXPECT_EQ(Files("stock"), before);
  EXPECT_EQ(JoinQuantities(ReadQuantities(ta)), "1");
  EXPECT_EQ(JoinQuantities(ReadQuantities(Open(*b, "stock"))), "1");
}

TEST_F(Directory, CommitAndContinueWritesButKeepsTheTransaction) {
  TDataTable& ta = Open(*a, "stock");
  TDataTable& tb = Open(*b, "stock");
  a->StartTransaction();
  AppendQuantity(ta, 4);
  a->CommitTransaction(false, false);
  EXPECT_TRUE(a->InTransaction());
  EXPECT_EQ(JoinQuantities(ReadQuantities(tb)), "4");
  // The commit has written 4 for everyone to read, but the write lock stays with the transaction
  // that goes on.
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(tb, 5); }), QORVAN_WRITELOCK);
  AppendQuantity(ta, 6);
  // A rollback reaches back to the latest commit, not to the start: 6 is dropped and 4 stays.
  a->RollbackTransaction();
  EXPECT_EQ(JoinQuantities(ReadQuantities(tb)), "4");
}

TEST_F(Directory, RestrictedTransactionLocksOnlyItsTables) {
  Open(*a, "items");
  TDataTable& bStock = Open(*b, "stock");
  TDataTable& bItems = Open(*b, "items");
  // "stock" is not open in a: the transaction opens it for itself, twice named.
  a->StartTransaction({"stock", "items", "STOCK"});
  // The list keeps one entry per name given, so stock stands in it twice, once for "stock" and
  // once for "STOCK", beside items.
  ASSERT_EQ(a->TransactionDataTables().size(), 3u);
  TDataTable* stock = a->FindDataTable("stock");
  ASSERT_NE(stock, nullptr);
  // The transaction holds the table without counting as a use, so a count of 0 does not mean that
  // the object may be freed.
  EXPECT_EQ(stock->UseCount(), 0);
  EXPECT_TRUE(stock->InTransaction());
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(bStock, 1); }), QORVAN_WRITELOCK);
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(bItems, 1); }), QORVAN_WRITELOCK);
  // Lock order: ascending slots of the lock file.
  const auto& tables = a->TransactionDataTables();
  // Taking locks in one common order keeps two transactions from each waiting for a table the
  // other already holds. The comparison allows equal slots because the two entries for stock are
  // the same table and stand next to each other.
  for (size_t i = 1; i < tables.size(); ++i)
    EXPECT_LE(tables[i - 1]->DataTableLocks()->TableID(), tables[i]->DataTableLocks()->TableID());
  // The pointer is good only up to the commit, which frees the table the transaction had opened
  // for itself.
  AppendQuantity(*stock, 8);
  a->CommitTransaction(false, true);
  EXPECT_EQ(a->FindDataTable("stock"), nullptr); // opened by the transaction, freed by its end
  EXPECT_EQ(JoinQuantities(ReadQuantities(bStock)), "8");
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(bItems, 1); }), 0);
}

TEST_F(Directory, ConflictingTransactionsWaitThenFail) {
  a->StartTransaction({"stock"});
  // b has no table open, yet its full transaction is refused: it claims the whole folder and so
  // clashes with a restricted one on any table in it.
  EXPECT_EQ(ErrorOf([&] { b->StartTransaction(); }), QORVAN_TRANSLOCK);
  EXPECT_FALSE(b->InTransaction());
  EXPECT_EQ(ErrorOf([&] { b->StartTransaction({"stock"}); }), QORVAN_TRANSLOCK);
  EXPECT_FALSE(b->InTransaction());
  // The refused start had to open stock for itself, and must close it again or the table would
  // stay behind without an owner.
  EXPECT_EQ(b->FindDataTable("stock"), nullptr);
  // Restricted transactions on different tables run side by side. The full one further down has to
  // wait until both have ended.
  b->StartTransaction({"items"});
  EXPECT_TRUE(b->InTransaction());
  b->RollbackTransaction();
  a->RollbackTransaction();
  b->StartTransaction();
  EXPECT_TRUE(b->InTransaction());
}

TEST_F(Directory, TriggersSeeStartCommitAndRollback) {
  std::vector<std::string> calls;
  DataEngine().Hooks().SetTransactionTriggerCallback(
      [&](uint8_t type, TDataSession*, TDataDirectory* directory, const std::vector<std::string>& tables) {
        EXPECT_EQ(directory, a);
        calls.push_back(std::to_string(type) + ":" + std::to_string(tables.size()));
      });
  a->StartTransaction({"stock", "items"});
  a->CommitTransaction(false, false);
  a->CommitTransaction(false, true);
  a->StartTransaction();
  a->RollbackTransaction();
  a->SetSuppressTriggers(true);
  a->StartTransaction();
  a->CommitTransaction(false, true);
  // The callback refers to the local calls and stays registered in the process-wide engine, so it
  // has to be cleared before this function returns.
  DataEngine().Hooks().SetTransactionTriggerCallback({});
  EXPECT_EQ(calls, (std::vector<std::string>{"0:2", "1:0", "0:0", "2:0"}));
}

TEST_F(Directory, FailedStartRollsBackAndReleasesTheLock) {
  // The callback runs as part of the start, so its exception leaves StartTransaction after locks
  // have been taken. The start must undo itself and let the exception through unchanged.
  DataEngine().Hooks().SetTransactionTriggerCallback(
      [](uint8_t, TDataSession*, TDataDirectory*, const std::vector<std::string>&) {
        throw std::runtime_error("refused");
      });
  Open(*a, "stock");
  EXPECT_THROW(a->StartTransaction(), std::runtime_error);
  // Cleared before b starts, whose own start would otherwise be refused by the same callback.
  DataEngine().Hooks().SetTransactionTriggerCallback({});
  EXPECT_FALSE(a->InTransaction());
  EXPECT_FALSE(a->FindDataTable("stock")->InTransaction());
  // A full transaction in b succeeds only if nothing of a's failed start is still locked.
  b->StartTransaction();
  EXPECT_TRUE(b->InTransaction());
  b->RollbackTransaction();
}

TEST_F(Directory, FailedCommitStaysInTheTransactionUntilRolledBack) {
  TDataTable& ta = Open(*a, "stock");
  TDataTable& tb = Open(*b, "stock");
  AppendQuantity(ta, 1);
  const std::vector<uint8_t> before = Files("stock");
  a->StartTransaction({"stock"});
  AppendQuantity(ta, 2);
  {
    OSFault fault;
    fault.operation = OSFaultOperation::kWrite;
    fault.file = dir.File("stock.dat");
    // The fault hits every write to stock.dat while armed is in scope, so a retry inside the
    // commit cannot get past it. Leaving the block disarms it.
    fault.repeat = true;
    ScopedOSFault armed(fault);
    EXPECT_EQ(ErrorOf([&] { a->CommitTransaction(false, true); }), QORVAN_WRITEERR);
  }
  EXPECT_TRUE(a->InTransaction());
  EXPECT_TRUE(ta.InTransaction());
  EXPECT_EQ(Files("stock"), before);
  // Its caches are no proof of what reached the files: a second commit, with the fault gone, fails the
  // same way and writes nothing.
  EXPECT_EQ(ErrorOf([&] { a->CommitTransaction(false, true); }), QORVAN_WRITEERR);
  EXPECT_TRUE(a->InTransaction());
  EXPECT_EQ(Files("stock"), before);
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(tb, 3); }), QORVAN_WRITELOCK);
  // After a failed commit the rollback is the way out: it drops 2 and releases the write lock, so
  // b can append 3 and the table ends up as 1,3.
  a->RollbackTransaction();
  EXPECT_FALSE(ta.InTransaction());
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(tb, 3); }), 0);
  EXPECT_EQ(JoinQuantities(ReadQuantities(ta)), "1,3");
}

// A commit's journal takes each file's length before the commit from what the file object knows of
// it: after its own commit it needs to ask the system nothing, and the length it knows is the one its
// own writes left. Another writer's commit in between makes it ask again. A wrong length would make a
// rolled-back commit cut committed records, its own or that writer's, off the file.
TEST_F(Directory, ARolledBackCommitKeepsWhatAnotherWriterAppendedSinceTheLast) {
  TDataTable& ta = Open(*a, "stock");
  TDataTable& tb = Open(*b, "stock");
  std::string expected;
  int32_t quantity = 0;
  // Quantities count on over both passes, 1 to 3 without and 4 to 6 with durable commits. expected
  // grows with each, whichever session wrote it.
  const auto append = [&](TDataTable& table) {
    AppendQuantity(table, ++quantity);
    expected += (expected.empty() ? "" : ",") + std::to_string(quantity);
  };
  // A commit of one more record that fails at its first table write and is rolled back: the files and
  // both sessions' records are as they were.
  const auto failedCommit = [&](bool durable, const char* after) {
    SCOPED_TRACE(after);
    const std::vector<uint8_t> before = Files("stock");
    a->StartTransaction({"stock"});
    // 1000 is left out of expected, so it would stand out in either session if the rollback missed
    // it.
    AppendQuantity(ta, 1000);
    {
      // Fails the first write to stock.dat once, without repeating, so the writes of the rollback
      // that follows go through.
      ScopedOSFault armed({OSFaultOperation::kWrite, OSFaultEffect::kFail, 1, false, dir.File("stock.dat")});
      EXPECT_EQ(ErrorOf([&] { a->CommitTransaction(durable, true); }), QORVAN_WRITEERR);
    }
    a->RollbackTransaction();
    EXPECT_EQ(Files("stock"), before);
    EXPECT_EQ(JoinQuantities(ReadQuantities(ta)), expected);
    EXPECT_EQ(JoinQuantities(ReadQuantities(tb)), expected);
  };
  for (const bool durable : {false, true}) {
    SCOPED_TRACE(durable ? "durable" : "not durable");
    a->StartTransaction({"stock"});
    append(ta);
    a->CommitTransaction(durable, true);
    a->StartTransaction({"stock"});
    append(ta);
    // The counter runs on for the whole process, so only the difference over this one commit is
    // compared. The commit before it has left the file object knowing the length.
    const int64_t asked = OSSeekAndSizeCalls();
    a->CommitTransaction(durable, true);
    EXPECT_EQ(OSSeekAndSizeCalls() - asked, 0);
    failedCommit(durable, "after its own commits");

    // In the first pass this adds 3 behind a's 1 and 2. If a's next commit relied on the length
    // after 2, its rollback would cut the file there and 3 would be lost.
    append(tb);
    failedCommit(durable, "after another writer's");
  }
}

TEST_F(Directory, ResetAndDestroyRollBackARunningTransaction) {
  TDataTable& ta = Open(*a, "stock");
  const std::vector<uint8_t> before = Files("stock");
  a->StartTransaction();
  AppendQuantity(ta, 2);
  // The argument false leaves cursors alone, yet a running transaction is rolled back all the
  // same.
  a->Reset(false);
  EXPECT_FALSE(a->InTransaction());
  a->StartTransaction();
  AppendQuantity(ta, 3);
  // The directory is freed in the middle of a transaction, so neither a nor ta may be used from
  // here on. The start in b then shows that the locks went with it.
  sessionA.CloseDataDirectory(a); // the last close frees the directory
  EXPECT_EQ(Files("stock"), before);
  b->StartTransaction();
  EXPECT_TRUE(b->InTransaction());
  b->RollbackTransaction();
}

TEST_F(Directory, InMemoryDatabaseSharesTablesAndTransactions) {
  TDataDirectory& memoryA = *sessionA.OpenDataDirectory("Memory", "");
  // The name selects the in-memory database in any letter case. The two sessions get their own
  // directory objects, but the tables and locks behind them are common to both.
  TDataDirectory& memoryB = *sessionB.OpenDataDirectory("memory", "");
  EXPECT_TRUE(memoryA.InMemory());
  EXPECT_EQ(memoryA.Directory(), "");
  test::CreateStockTable(memoryA, "stock");
  TDataTable& ta = Open(memoryA, "stock");
  TDataTable& tb = Open(memoryB, "stock");
  EXPECT_TRUE(ta.DataFile().InMemory());
  memoryA.StartTransaction();
  AppendQuantity(ta, 5);
  EXPECT_EQ(JoinQuantities(ReadQuantities(tb)), "");
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(tb, 6); }), QORVAN_WRITELOCK);
  memoryA.CommitTransaction(false, true);
  EXPECT_EQ(JoinQuantities(ReadQuantities(tb)), "5");
  // Both uses have to go before the deletion, as an open table cannot be deleted. In memory the
  // table outlives its last close, so it is still listed.
  Close(memoryA, ta);
  Close(memoryB, tb);
  std::vector<std::string> names;
  memoryA.ListTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"stock"});
  memoryA.DeleteDataTable(CutTableName("stock"));
  EXPECT_FALSE(memoryB.DataTableExists(CutTableName("stock"), false, false));
}

// A cursor or statement as the upper layers make them: registered at creation, unregistered when
// destroyed; it notes what the directory does to it.
template <typename Base> struct Member : Base {
  // Registers itself last, when Log and Name are already set, so the directory gets a finished
  // object. The condition is decided at compile time, so just the call that fits Base is compiled.
  Member(TDataDirectory& directory, std::string& log, std::string name, int32_t remoteID = 0)
      : Directory(directory), Log(log), Name(std::move(name)), ID(remoteID) {
    if constexpr (std::is_same_v<Base, TDirectoryCursor>)
      Directory.AddDataCursor(this);
    else
      Directory.AddQueryStatement(this);
  }
  // This also runs when the directory itself frees the object, so the directory's list shrinks
  // while it is working through it. Directory and Log are references and must still be alive at
  // that point.
  ~Member() override {
    Log += "free " + Name + ";";
    if constexpr (std::is_same_v<Base, TDirectoryCursor>)
      Directory.RemoveDataCursor(this);
    else
      Directory.RemoveQueryStatement(this);
  }
  void Reset() override { Log += "reset " + Name + ";"; }
  // The sign records whether client data was passed: + for a pointer, - for null.
  void CheckCallbacks(TClientData* data) override { Log += "callbacks " + Name + (data ? "+;" : "-;"); }

  TDataDirectory& Directory;
  std::string& Log;
  std::string Name;
  int32_t ID;
};

// Cursors can be looked up by remote ID, so this adds the accessor to Member. Statements use
// Member as it is, and their ID stays 0.
struct Cursor : Member<TDirectoryCursor> {
  using Member::Member;
  int32_t RemoteID() const override { return ID; }
};
using Statement = Member<TDirectoryStatement>;

TEST_F(Directory, ResetsAndFinallyFreesItsCursorsAndStatements) {
  std::string log;
  std::filesystem::create_directory(dir.File("other"));
  TDataDirectory& other = *sessionA.OpenDataDirectory("other", dir.File("other"));
  auto gone = std::make_unique<Cursor>(other, log, "c0", 7);
  // No pointer is kept, because the directory owns what is still registered when it is destroyed.
  // c0, in contrast, is freed by its own pointer and takes itself off the list.
  new Cursor(other, log, "c1", 8); // left to the directory
  new Statement(other, log, "s1");
  gone.reset();
  EXPECT_EQ(other.DataCursors().size(), 1u);
  ASSERT_NE(other.FindCursorByRemoteID(8), nullptr);
  EXPECT_EQ(other.FindCursorByRemoteID(7), nullptr);
  TClientData data;
  other.CheckCallbacks(&data);
  // With false only the statement is reset, with true the statement and then the cursor, which
  // gives "reset s1;" followed by "reset s1;reset c1;" in the log.
  other.Reset(false);
  other.Reset(true);
  EXPECT_EQ(log, "free c0;callbacks c1+;callbacks s1+;reset s1;reset s1;reset c1;");
  log.clear();
  // The close resets the directory, its destruction resets it again, then frees statements first.
  sessionA.CloseDataDirectory(&other);
  EXPECT_EQ(log, "reset s1;reset s1;free s1;free c1;");
}

} // namespace data_directory_test
} // namespace qorvan
