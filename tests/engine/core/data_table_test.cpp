#include "engine/core/data_table.h"

#include "engine/core/data_directory.h"
#include "engine/os/os_fault_injector.h"
#include "engine/runtime/invariant.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace qorvan {
namespace data_table_test {

using test::AppendQuantity;
using test::ErrorOf;
using test::FileBytes;
using test::JoinQuantities;
using test::MessageOf;
using test::ReadQuantities;

// Two sessions of this process on one folder, each with its own directory and its own object of the
// table "stock": they must conflict exactly as two processes do.
class SharedTable : public ::testing::Test {
protected:
  void SetUp() override {
    test::UseShortLockWaits();
    test::UseTestIndexFile();
    test::UseShortSessionWaits(sessionA);
    test::UseShortSessionWaits(sessionB);
    a = sessionA.OpenDataDirectory("db", Folder());
    b = sessionB.OpenDataDirectory("db", Folder());
    test::CreateStockTable(*a, "stock");
  }
  std::string Folder() const { return dir.Path().string() + "/"; }
  TDataTable& Open(TDataDirectory& directory, const std::string& name = "stock") {
    return directory.OpenDataTable(CutTableName(name), TOpenTableOptions());
  }

  test::TempDir dir;
  TDataSession sessionA, sessionB;
  TDataDirectory* a = nullptr;
  TDataDirectory* b = nullptr;
};

TEST_F(SharedTable, RecordLocksConflictAcrossSessionsAndReportTheTable) {
  TDataTable& ta = Open(*a);
  TDataTable& tb = Open(*b);
  EXPECT_FALSE(ta.LockRecord(3));
  ta.ReadUnlockTable(); // as the cursor operation that locked it does at its end
  EXPECT_TRUE(ta.RecordIsLocked(3));
  EXPECT_EQ(MessageOf([&] { ta.LockRecord(3); }),
            "QORVAN Engine Error # 10258 Cannot lock record in the table 'stock'");
  EXPECT_EQ(ErrorOf([&] { ta.LockRecord(0); }), QORVAN_RECLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { tb.LockRecord(3); }), QORVAN_RECLOCKFAILED);
  EXPECT_FALSE(tb.RecordIsLocked(3));
  // The failed attempts gave their read slots back: a writer gets in.
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(tb, 7); }), 0);
  EXPECT_FALSE(tb.LockRecord(4));
  // A lock that succeeds holds the table's read slot until the caller gives it back.
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(ta, 8); }), QORVAN_WRITELOCK);
  tb.ReadUnlockTable();
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(ta, 8); }), 0);

  EXPECT_EQ(ErrorOf([&] { ta.UnlockRecord(5); }), QORVAN_UNLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { ta.UnlockRecord(0); }), QORVAN_UNLOCKFAILED);
  ta.UnlockRecord(3);
  EXPECT_TRUE(tb.LockRecord(3)); // the lock's read slot saw ta's new record
  tb.ReadUnlockTable();
  // A record number beyond the initial bit sets grows them.
  EXPECT_FALSE(ta.LockRecord(100000));
  EXPECT_TRUE(ta.RecordIsLocked(100000));
}

TEST_F(SharedTable, StrictChangeDetectionLeavesTheReadLockToTheCaller) {
  sessionA.SetStrictChangeDetection(true);
  TDataTable& ta = Open(*a);
  TDataTable& tb = Open(*b);
  AppendQuantity(tb, 1);
  // No read slot and no detection here: the caller holds the read lock in strict mode.
  EXPECT_FALSE(ta.LockRecord(1));
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(tb, 2); }), 0);
  EXPECT_TRUE(ta.ReadLockTable());
  EXPECT_EQ(ErrorOf([&] { AppendQuantity(tb, 3); }), QORVAN_WRITELOCK);
  ta.ReadUnlockTable();
}

TEST_F(SharedTable, TableLockExcludesRecordLocksHereAndElsewhere) {
  TDataTable& ta = Open(*a);
  TDataTable& tb = Open(*b);
  ta.LockRecord(2);
  EXPECT_EQ(MessageOf([&] { ta.LockTable(); }), "QORVAN Engine Error # 10241 Cannot lock the table 'stock'");
  EXPECT_EQ(ErrorOf([&] { tb.LockTable(); }), QORVAN_LOCKED);
  ta.UnlockRecord(2);

  ta.LockTable();
  EXPECT_TRUE(ta.TableIsLocked());
  EXPECT_FALSE(ta.LockRecord(9)); // under the table lock: nothing happens
  EXPECT_FALSE(ta.RecordIsLocked(9));
  ta.UnlockRecord(9); // also nothing
  EXPECT_EQ(ErrorOf([&] { ta.LockTable(); }), QORVAN_LOCKED);
  EXPECT_EQ(ErrorOf([&] { tb.LockRecord(9); }), QORVAN_RECLOCKFAILED);
  ta.UnlockTable();
  EXPECT_EQ(ErrorOf([&] { ta.UnlockTable(); }), QORVAN_UNLOCKFAILED);
  EXPECT_FALSE(tb.LockRecord(9));
}

TEST_F(SharedTable, LocksReleasedInATransactionAreKeptUntilItEnds) {
  TDataTable& ta = Open(*a);
  TDataTable& tb = Open(*b);
  a->StartTransaction({"stock"});
  ta.LockRecord(4);
  ta.UnlockRecord(4);
  EXPECT_FALSE(ta.RecordIsLocked(4));
  EXPECT_TRUE(ta.RecordLockIsKept(4));
  EXPECT_EQ(ErrorOf([&] { tb.LockRecord(4); }), QORVAN_RECLOCKFAILED);
  // Locking it again takes it back from the kept set without touching the file.
  ta.LockRecord(4);
  EXPECT_TRUE(ta.RecordIsLocked(4));
  EXPECT_FALSE(ta.RecordLockIsKept(4));
  ta.UnlockRecord(4);
  // A kept record lock excludes the table lock.
  EXPECT_EQ(ErrorOf([&] { ta.LockTable(); }), QORVAN_LOCKED);

  // A commit that keeps the locks keeps the transaction too.
  a->CommitTransaction(false, false);
  EXPECT_TRUE(ta.InTransaction());
  EXPECT_TRUE(ta.RecordLockIsKept(4));
  EXPECT_EQ(ErrorOf([&] { tb.LockRecord(4); }), QORVAN_RECLOCKFAILED);

  a->CommitTransaction(false, true);
  EXPECT_FALSE(ta.InTransaction());
  EXPECT_FALSE(ta.RecordLockIsKept(4));
  EXPECT_FALSE(tb.LockRecord(4));
}

TEST_F(SharedTable, TableLockReleasedInATransactionIsTakenBackAtOnce) {
  TDataTable& ta = Open(*a);
  TDataTable& tb = Open(*b);
  a->StartTransaction();
  ta.LockTable();
  ta.UnlockTable();
  EXPECT_FALSE(ta.TableIsLocked());
  EXPECT_TRUE(ta.TableLockIsKept());
  EXPECT_EQ(ErrorOf([&] { tb.LockTable(); }), QORVAN_LOCKED);
  EXPECT_FALSE(ta.LockTable());
  EXPECT_TRUE(ta.TableIsLocked());
  ta.UnlockTable();
  a->RollbackTransaction();
  EXPECT_FALSE(ta.TableLockIsKept());
  EXPECT_FALSE(tb.LockTable());
}

TEST_F(SharedTable, SemaphoresReturnFalseInsteadOfRaising) {
  TDataTable& ta = Open(*a);
  TDataTable& tb = Open(*b);
  EXPECT_FALSE(ta.LockSemaphore(0));
  EXPECT_FALSE(ta.LockSemaphore(1025));
  EXPECT_TRUE(ta.LockSemaphore(1024));
  EXPECT_TRUE(ta.LockSemaphore(5));
  EXPECT_TRUE(ta.SemaphoreIsHeld(5));
  EXPECT_FALSE(ta.LockSemaphore(5));
  EXPECT_FALSE(tb.LockSemaphore(5));
  EXPECT_FALSE(ta.UnlockSemaphore(6));
  EXPECT_TRUE(ta.UnlockSemaphore(5));
  EXPECT_TRUE(tb.LockSemaphore(5));
  // Closing the last cursor gives every semaphore back.
  b->CloseDataTable(tb);
  EXPECT_TRUE(ta.LockSemaphore(5));
}

TEST_F(SharedTable, ChangeDetectionRefreshesAnotherSessionsCache) {
  TDataTable& ta = Open(*a);
  TDataTable& tb = Open(*b);
  AppendQuantity(ta, 10);
  EXPECT_EQ(JoinQuantities(ReadQuantities(tb)), "10");
  AppendQuantity(ta, 20);
  // tb holds record 1 in its cache; the moved stamp drops it and the new record shows.
  EXPECT_TRUE(tb.LockRecord(1));
  tb.ReadUnlockTable();
  EXPECT_EQ(JoinQuantities(ReadQuantities(tb)), "10,20");
  EXPECT_FALSE(tb.PerformChangeDetection());
}

TEST_F(SharedTable, MissingIndexFileIsRecreatedWithDefaultDefinitions) {
  std::filesystem::remove(dir.File("stock.idx"));
  TDataTable& ta = Open(*a);
  EXPECT_TRUE(ta.MissingIndex());
  EXPECT_TRUE(std::filesystem::exists(dir.File("stock.idx")));
  EXPECT_EQ(static_cast<test::TestIndexFile&>(ta.IndexFile().File()).Definitions(), 2);
  a->CloseDataTable(ta);
  TDataTable& again = Open(*a);
  EXPECT_FALSE(again.MissingIndex());
}

TEST_F(SharedTable, TableMarkedReadOnlyTakesNoLockFileLocks) {
  for (const char* extension : {".dat", ".idx"})
    std::filesystem::permissions(dir.File(std::string("stock") + extension),
                                 std::filesystem::perms::owner_read);
  TDataTable& ta = Open(*a);
  EXPECT_TRUE(ta.MarkedReadOnly());
  EXPECT_TRUE(ta.ReadOnly());
  EXPECT_EQ(ta.DataTableLocks(), nullptr);
  EXPECT_FALSE(ta.ReadLockTable());
  EXPECT_FALSE(ta.WriteLockTable());
  // Transactions pass it by.
  a->StartTransaction();
  EXPECT_FALSE(ta.InTransaction());
  a->RollbackTransaction();
}

TEST_F(SharedTable, FailedOpenUndoesTheCountAndClosesTheFiles) {
  std::ofstream(dir.File("broken.dat"), std::ios::binary) << "not a table";
  EXPECT_EQ(ErrorOf([&] { Open(*a, "broken"); }), QORVAN_BADSIGNATURE);
  EXPECT_EQ(a->FindDataTable("broken"), nullptr);
  // The file is free again: it can be deleted and recreated.
  EXPECT_NO_THROW(a->DeleteDataTable(CutTableName("broken")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("broken.dat")));
}

TEST_F(SharedTable, FailedCreateDeletesTheFilesItMade) {
  std::vector<TFieldDefinition> fields = test::StockFields();
  for (uint16_t n = 2; n <= 258; ++n) { // one BLOB field more than a table may have
    TFieldDefinition blob;
    blob.FieldNum = n;
    blob.FieldName = "B" + std::to_string(n);
    blob.DataType = dtBlob;
    fields.push_back(blob);
  }
  EXPECT_EQ(ErrorOf([&] { a->CreateDataTable(CutTableName("big"), TNewTableParams(), fields); }),
            QORVAN_BLOBLIMIT);
  EXPECT_FALSE(std::filesystem::exists(dir.File("big.dat")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("big.idx")));
  EXPECT_EQ(a->FindDataTable("big"), nullptr);
}

TEST_F(SharedTable, TableWithBlobFieldsOwnsItsBlobFile) {
  test::CreateStockTable(*a, "fotos", true);
  EXPECT_TRUE(std::filesystem::exists(dir.File("fotos.blb")));
  TDataTable& ta = Open(*a, "fotos");
  ASSERT_NE(ta.BlobFile(), nullptr);
  EXPECT_TRUE(ta.BlobFile()->IsOpen());
  a->CloseDataTable(ta);
  a->DeleteDataTable(CutTableName("fotos"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("fotos.blb")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("fotos.dat")));
}

TEST_F(SharedTable, KeepTablesOpenReleasesLocksButKeepsTheFiles) {
  a->SetKeepTablesOpen(true);
  TDataTable& ta = Open(*a);
  TDataTable& tb = Open(*b);
  ta.LockRecord(1);
  a->CloseDataTable(ta);
  ASSERT_EQ(a->FindDataTable("stock"), &ta);
  EXPECT_TRUE(ta.IsOpen());
  EXPECT_EQ(ta.UseCount(), 0);
  EXPECT_FALSE(ta.RecordIsLocked(1));
  EXPECT_FALSE(tb.LockRecord(1));
  // An idle table kept open may not be opened exclusively.
  TOpenTableOptions exclusive;
  exclusive.Exclusive = true;
  EXPECT_EQ(ErrorOf([&] { a->OpenDataTable(CutTableName("stock"), exclusive); }), QORVAN_OSEACCES);
}

TEST_F(SharedTable, EncryptedTableNeedsItsPassword) {
  TNewTableParams params;
  params.Encrypted = true;
  params.Password = "segredo";
  TDataTable& created = a->CreateDataTable(CutTableName("cofre"), params, test::StockFields());
  AppendQuantity(created, 5);
  a->CloseDataTable(created);
  EXPECT_TRUE(sessionA.CheckForPassword("segredo"));
  EXPECT_EQ(sessionA.PasswordCount(), 1);
  test::PasswordAnswers answers;
  answers.InstallOn(sessionB);

  EXPECT_EQ(MessageOf([&] { Open(*b, "cofre"); }),
            "QORVAN Engine Error # 10498 Insufficient rights to the table 'cofre', a password is required");
  EXPECT_EQ(answers.asked, 1);
  EXPECT_EQ(b->FindDataTable("cofre"), nullptr);
  // A wrong answer first, then the right one: the table asks until it fits.
  answers.answers = {"errado", "segredo"};
  TDataTable& tb = Open(*b, "cofre");
  EXPECT_EQ(answers.asked, 3);
  EXPECT_EQ(JoinQuantities(ReadQuantities(tb)), "5");
}

TEST_F(SharedTable, FailedCommitKeepsTheTransactionAndItsLocks) {
  for (bool releaseLocks : {false, true}) {
    SCOPED_TRACE(releaseLocks ? "releasing" : "continuing");
    TDataTable& ta = Open(*a);
    TDataTable& tb = Open(*b);
    a->StartTransaction();
    AppendQuantity(ta, 1);
    ta.LockRecord(1);
    ta.UnlockRecord(1);
    {
      // A full disk before the journal holds the commit is a failed commit.
      OSFault fault;
      fault.operation = OSFaultOperation::kWrite;
      fault.effect = OSFaultEffect::kShort;
      fault.repeat = true;
      ScopedOSFault armed(fault);
      EXPECT_EQ(ErrorOf([&] { a->CommitTransaction(true, releaseLocks); }), QORVAN_WRITEERR);
    }
    EXPECT_TRUE(a->InTransaction());
    EXPECT_TRUE(ta.InTransaction());
    EXPECT_TRUE(ta.RecordLockIsKept(1));
    EXPECT_EQ(ErrorOf([&] { tb.LockRecord(1); }), QORVAN_RECLOCKFAILED);
    EXPECT_EQ(ErrorOf([&] { AppendQuantity(tb, 2); }), QORVAN_WRITELOCK);
    // The rollback ends it and frees every lock.
    a->RollbackTransaction();
    EXPECT_FALSE(ta.InTransaction());
    EXPECT_FALSE(ta.RecordLockIsKept(1));
    tb.LockRecord(1);
    tb.ReadUnlockTable();
    tb.UnlockRecord(1);
    EXPECT_EQ(ErrorOf([&] { AppendQuantity(tb, 2); }), 0);
    a->CloseDataTable(ta);
    b->CloseDataTable(tb);
  }
}

TEST_F(SharedTable, EmptyTableLeavesOnlyTheHeaders) {
  TOpenTableOptions exclusive;
  exclusive.Exclusive = true;
  TDataTable& table = a->OpenDataTable(CutTableName("stock"), exclusive);
  AppendQuantity(table, 1);
  AppendQuantity(table, 2);
  table.FlushBuffers();
  table.EmptyTable();
  table.FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
  EXPECT_EQ(table.GetDataHeader().RecordCount, 0);
  EXPECT_EQ(std::filesystem::file_size(dir.File("stock.dat")), table.DataFile().HeaderSize());
  EXPECT_EQ(JoinQuantities(ReadQuantities(table)), "");
  AppendQuantity(table, 3);
  a->CloseDataTable(table);
  EXPECT_EQ(JoinQuantities(ReadQuantities(Open(*b))), "3");
}

TEST_F(SharedTable, IndexBackupIsRestoredAndMovedHome) {
  std::filesystem::create_directory(dir.File("temp"));
  TDataDirectory& temporary = *sessionA.OpenDataDirectory("temp", dir.File("temp"));
  TDataTable& table = Open(*a);
  const std::vector<uint8_t> original = FileBytes(dir.File("stock.idx"));
  table.InternalBackupIndex(temporary);
  EXPECT_EQ(FileBytes(dir.File("temp/stock.ibk")), original);

  // The rebuild changes the index file; the restore puts the backup back and keeps it at home. Both
  // write the table's files: under its write lock, as its maintenance does.
  table.WriteLockTable();
  table.IndexFile().File().WriteHeader(true);
  ASSERT_NE(FileBytes(dir.File("stock.idx")), original);
  table.InternalRestoreIndex(temporary, false, false);
  table.WriteUnlockTable();
  EXPECT_EQ(FileBytes(dir.File("stock.idx")), original);
  EXPECT_FALSE(std::filesystem::exists(dir.File("temp/stock.ibk")));
  EXPECT_EQ(FileBytes(dir.File("stock.ibk")), original);

  table.InternalBackupIndex(temporary);
  table.InternalRestoreIndex(temporary, true, true);
  EXPECT_FALSE(std::filesystem::exists(dir.File("temp/stock.ibk")));
}

// A shared table is changed and written only under its write lock (or its transaction's lock), and
// its changes reach the files before that lock goes: the debug build ends the process where a routine
// runs without the lock it assumes. Each case does one such thing on a table of its own session.
TEST_F(SharedTable, WritesWithoutTheWriteLockAbort) {
#if QORVAN_CHECK_INVARIANTS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TDataTable& table = Open(*a);
  AppendQuantity(table, 1); // under the lock: sound
  const auto changeRecord = [&] {
    TRecord* record = nullptr;
    table.GetRecord(nullptr, 1, false, 0, record);
    record->SetDirty();
    table.PutRecord(record);
  };
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* invariant;
  };
  const Case cases[] = {
      {"a record changed with no lock", changeRecord,
       "a table's block changes under its write lock or its transaction's lock"},
      {"a header written with no lock", [&] { table.FlushBuffers({.ForceHeaders = {.Data = true}}); },
       "a table's files are written under its write lock"},
      {"the lock given back with a change unwritten",
       [&] {
         table.WriteLockTable();
         changeRecord();
         table.WriteUnlockTable();
       },
       "a table's changes reach its files before its write lock goes"},
      {"a commit written with no write lock",
       [&] {
         table.StartTransaction();
         table.WriteTransaction();
       },
       "a commit writes a table under its write lock"},
  };
  for (const Case& c : cases)
    EXPECT_DEATH(c.run(), std::string("QORVAN invariant broken: ") + c.invariant) << c.what;
  EXPECT_EQ(JoinQuantities(ReadQuantities(table)), "1") << "the cases ran in children only";
#else
  GTEST_SKIP() << "invariants are compiled out of this build";
#endif
}

} // namespace data_table_test
} // namespace qorvan
