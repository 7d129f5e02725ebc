/*
 * Checks backup and restore of tables through a database directory, with two sessions opened on
 * the same folder so that what one does can be read back through the other. The fixture creates a
 * table with a BLOB field and one without, then collects log lines and progress steps in vectors
 * that the tests inspect. A typical test appends rows, backs up, changes the table, restores, and
 * compares file bytes or the joined quantities. Tables are closed between steps, because a restore
 * is refused while one of its tables is open.
 */
#include "engine/core/data_directory.h"

#include "engine/core/data_session.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qorvan {
namespace data_directory_backup_test {

using test::AppendQuantity;
using test::JoinQuantities;
using test::ReadQuantities;

class DirectoryBackup : public ::testing::Test {
protected:
  void SetUp() override {
    test::UseShortLockWaits();
    // The factory must be installed before the first table is created, since creating a table also
    // creates its index file.
    test::UseTestIndexFile();
    test::UseShortSessionWaits(sessionA);
    test::UseShortSessionWaits(sessionB);
    a = sessionA.OpenDataDirectory("db", Folder());
    b = sessionB.OpenDataDirectory("db", Folder());
    test::CreateStockTable(*a, "stock", true);
    test::CreateStockTable(*a, "items");
    // Set after the tables exist, so the vectors hold only what the tests themselves cause.
    a->SetLogCallback(nullptr, [this](TClientData*, const std::string& text) { log.push_back(text); });
    a->SetSteppedProgressCallback(nullptr, [this](TClientData*, const std::string& text, uint16_t percent) {
      steps.push_back(text + " " + std::to_string(percent));
    });
  }
  // Ends in a slash so that a file name can be appended directly, as in Folder() + "stock.dat".
  std::string Folder() const { return dir.Path().string() + "/"; }
  // The backup goes to a temporary folder of its own, apart from the database files.
  std::string BackupName() const { return backupDir.File("db.bkp"); }
  // Opens and closes the table around the appends, so no open table is left behind to block a
  // later restore.
  void Append(TDataDirectory& directory, const std::string& name, std::initializer_list<int32_t> quantities) {
    TDataTable& table = directory.OpenDataTable(CutTableName(name), {});
    for (int32_t quantity : quantities)
      AppendQuantity(table, quantity);
    directory.CloseDataTable(table);
  }
  std::string Quantities(TDataDirectory& directory, const std::string& name) {
    TDataTable& table = directory.OpenDataTable(CutTableName(name), {});
    const std::string text = JoinQuantities(ReadQuantities(table));
    directory.CloseDataTable(table);
    return text;
  }
  // Covers the .dat and .idx files only; a test that cares about the BLOB file has to compare it
  // separately.
  std::vector<uint8_t> Files(const std::string& table) {
    return test::TableFileBytes(dir.Path().string(), table);
  }
  // Calling back() on an empty vector is undefined, and this is also used in failure messages when
  // nothing was logged.
  std::string LastLog() const { return log.empty() ? std::string() : log.back(); }

  test::TempDir dir, backupDir;
  TDataSession sessionA, sessionB;
  TDataDirectory* a = nullptr;
  TDataDirectory* b = nullptr;
  std::vector<std::string> log, steps;
};

TEST_F(DirectoryBackup, BackupAndRestoreThroughTheDirectory) {
  Append(*a, "stock", {5, 7});
  Append(*a, "items", {1});
  const auto stock = Files("stock");
  const auto blob = test::FileBytes(Folder() + "stock.blb");
  // The second round relies on the restore at the end of the first: the table is back at 5,7, so
  // the saved bytes fit both rounds.
  for (const uint8_t compression : {0, 6}) {
    SCOPED_TRACE(int(compression));
    // The indexes into log below count from the start of this round's backup.
    log.clear();
    steps.clear();
    // A table may be named with its extension; BackupInfo lists "items.dat" as plain "items".
    ASSERT_TRUE(a->Backup(BackupName(), "nightly", compression, {"stock", "items.dat"}, false, false))
        << LastLog();
    EXPECT_EQ(log[1], "Backup file " + BackupName() + " created");
    // The size reported is that of the data file on disk, with compression 6 as well as with 0.
    EXPECT_EQ(log[3], "Backing up table stock (data) " +
                          std::to_string(test::FileBytes(Folder() + "stock.dat").size()) + " bytes");
    EXPECT_EQ(steps.front(), "stock (data) 0");

    std::string description;
    TDateTime created = 0;
    // The stale "x" must be gone afterwards: the list is replaced, not appended to.
    std::vector<std::string> tables{"x"};
    ASSERT_TRUE(a->BackupInfo(BackupName(), description, created, tables));
    EXPECT_EQ(description, "nightly");
    EXPECT_EQ(tables, (std::vector<std::string>{"stock", "items"}));

    // Another session changes the table; the restore brings back what the backup holds.
    Append(*b, "stock", {9});
    EXPECT_EQ(Quantities(*b, "stock"), "5,7,9");
    // The table is found without regard to case, and the check after the loop makes sure its files
    // were not renamed to match.
    ASSERT_TRUE(a->Restore(BackupName(), {"STOCK"}, false, false)) << LastLog();
    EXPECT_EQ(Files("stock"), stock);
    EXPECT_EQ(test::FileBytes(Folder() + "stock.blb"), blob);
    // Session b has just read 5,7,9, so it must notice that the files were replaced under it.
    EXPECT_EQ(Quantities(*b, "stock"), "5,7");
    EXPECT_EQ(Quantities(*a, "stock"), "5,7");
  }
  EXPECT_TRUE(std::filesystem::exists(Folder() + "stock.dat")) << "the table keeps the spelling of its files";
}

TEST_F(DirectoryBackup, TheInMemoryDatabaseRoundTrips) {
  TDataDirectory* memory = sessionA.OpenDataDirectory("Memory", "");
  test::CreateStockTable(*memory, "notes", true);
  Append(*memory, "notes", {4, 2});
  ASSERT_TRUE(memory->Backup(BackupName(), "", 3, {"notes"}, false, false));
  Append(*memory, "notes", {1});
  ASSERT_TRUE(memory->Restore(BackupName(), {"notes"}, false, false));
  EXPECT_EQ(Quantities(*memory, "notes"), "4,2");
  // The backup file is on disk and restores into a folder database as well.
  ASSERT_TRUE(a->Restore(BackupName(), {"notes"}, false, false)) << LastLog();
  // Only "stock" and "items" existed in this folder, so the restore had to create "notes", and the
  // other session can open it.
  EXPECT_EQ(Quantities(*b, "notes"), "4,2");
  memory->DeleteDataTable(CutTableName("notes"));
  sessionA.CloseDataDirectory(memory);
}

TEST_F(DirectoryBackup, ARunningTransactionIsCommittedFirst) {
  a->StartTransaction();
  Append(*a, "items", {3});
  ASSERT_TRUE(a->Backup(BackupName(), "", 0, {"items"}, false, false)) << LastLog();
  // The backup ended the transaction by committing it: row 3 is in the backup, while row 4, added
  // later, is gone after the restore.
  EXPECT_FALSE(a->InTransaction());
  Append(*a, "items", {4});
  ASSERT_TRUE(a->Restore(BackupName(), {"items"}, false, false)) << LastLog();
  EXPECT_EQ(Quantities(*b, "items"), "3");
}

TEST_F(DirectoryBackup, TheDatabaseLocksKeepOtherWorkOut) {
  const auto items = Files("items");
  // Another session's full transaction holds the database transaction lock.
  b->StartTransaction();
  EXPECT_FALSE(a->Backup(BackupName(), "", 0, {"items"}, false, false));
  EXPECT_EQ(LastLog(), "Error during backup of database " + a->ProperDataDirectoryName() +
                           " - QORVAN Engine Error # 10229 Transaction cannot lock the database '" +
                           a->ProperDataDirectoryName() + "'");
  // The refusal comes before a backup file is left on disk.
  EXPECT_FALSE(std::filesystem::exists(BackupName()));
  b->CommitTransaction(true, true);

  ASSERT_TRUE(a->Backup(BackupName(), "", 0, {"items"}, false, false));
  Append(*a, "items", {8});
  // These bytes differ from the backup's, so a refused restore that still wrote something would
  // show.
  const auto changed = Files("items");
  b->StartTransaction();
  EXPECT_FALSE(a->Restore(BackupName(), {"items"}, false, false));
  EXPECT_NE(LastLog().find("# 10229 "), std::string::npos) << LastLog();
  b->RollbackTransaction();
  EXPECT_EQ(Files("items"), changed);
  // Guards the test itself: if the append had not altered the files, the comparisons with changed
  // would prove nothing.
  EXPECT_NE(changed, items);

  // A table a cursor has open keeps its files: the restore is refused and changes nothing.
  TDataTable& open = a->OpenDataTable(CutTableName("items"), {});
  EXPECT_FALSE(a->Restore(BackupName(), {"items"}, false, false));
  EXPECT_NE(LastLog().find("# 11013 "), std::string::npos) << LastLog();
  a->CloseDataTable(open);
  EXPECT_EQ(Files("items"), changed);
  EXPECT_TRUE(a->Restore(BackupName(), {"items"}, false, false)) << LastLog();
  EXPECT_EQ(Files("items"), items);
}

TEST_F(DirectoryBackup, TheSessionHandsNewClientDataToTheProgressCallback) {
  TClientData first, second;
  std::vector<TClientData*> seen;
  a->SetSteppedProgressCallback(
      &first, [&](TClientData* data, const std::string&, uint16_t) { seen.push_back(data); });
  a->DoSteppedProgress("x", 0);
  // Swaps the client data while the callback stays registered, so the same lambda gets &first on
  // one call and &second on the next.
  sessionA.CheckCallbacks(&second);
  a->DoSteppedProgress("x", 100);
  EXPECT_EQ(seen, (std::vector<TClientData*>{&first, &second}));
}

TEST_F(DirectoryBackup, WithoutCallbacksNothingIsReported) {
  // Replaces the callbacks from SetUp with null ones; the backup must still succeed, and both
  // vectors stay empty.
  a->SetLogCallback(nullptr, nullptr);
  a->SetSteppedProgressCallback(nullptr, nullptr);
  EXPECT_TRUE(a->Backup(BackupName(), "", 1, {"items"}, true, true));
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(steps.empty());
}

} // namespace data_directory_backup_test
} // namespace qorvan
