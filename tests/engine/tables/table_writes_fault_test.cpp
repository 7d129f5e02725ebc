// Tables written outside a transaction, cut short by a failing write (as a process killed there
// leaves its files) or by a power loss (the disk keeps only what was flushed), at many moments of the
// work: an exclusive cursor appending more records than its caches hold before its durable flush,
// and the creation of a table with its data, index and BLOB files and its first records. Reopened,
// every table opens whole, holding what its last finished flush or commit left; a creation cut short
// leaves a whole table or no file of it.

#include "engine/storage/rollback_journal.h"
#include "tests/engine/tables/table_writes_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qorvan {
namespace table_writes_fault_test {

using test::ChildProcess;
using test::WritesTableState;

constexpr int32_t kBatch = 60;

class TableWritesFault : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    test::UseShortLockWaits();
    InstallSharedIndexFile();
    folder = dir.Path().string() + "/";
  }

  // Opens the folder in a fresh session (rolling back what a dead writer left) and reads the table.
  WritesTableState Read(const std::string& name) {
    TDataSession session;
    test::UseShortSessionWaits(session);
    return test::ReadWritesTable(*session.OpenDataDirectory("db", folder), name);
  }

  bool JournalHot() const { return JournalFileHot(folder + kJournalFileName); }

  // The moments to cut at: every one of the first writes, then ever further apart.
  static int NextMoment(int n) { return n < 6 ? n + 1 : n + n * 2 / 3; }

  // A writer that stopped at its fault answers how often it fired (the undoing fails too when
  // every later write fails) and the error.
  static bool StoppedByTheFault(const std::string& answer) {
    return answer.rfind("ok ", 0) == 0 && answer.rfind("ok 0 ", 0) != 0 &&
           answer.substr(answer.size() - 5) == " 9218";
  }

  test::TempDir dir;
  std::string folder;
};

TEST_P(TableWritesFault, ExclusiveAppendsCutAnywhereLeaveTheLastFlushWhole) {
  const std::string kind = GetParam();
  {
    TDataSession session;
    test::CreateWritesTable(*session.OpenDataDirectory("db", folder), test::kExclusiveTableName, false);
  }
  {
    ChildProcess writer;
    ASSERT_EQ(writer.Call("tw_exclusive " + folder + " " + std::to_string(kBatch) + " fail 0"), "ok 0 0");
  }
  int undone = 0;
  for (int n = 1;; n = NextMoment(n)) {
    SCOPED_TRACE(kind + " at write " + std::to_string(n));
    const WritesTableState before = Read(test::kExclusiveTableName);
    ASSERT_EQ(before.fault, "");
    ChildProcess writer;
    const std::string answer = writer.Call("tw_exclusive " + folder + " " + std::to_string(kBatch) + " " +
                                           kind + " " + std::to_string(n));
    writer.Kill();
    const WritesTableState after = Read(test::kExclusiveTableName);
    EXPECT_EQ(after.fault, "");
    EXPECT_FALSE(JournalHot());
    if (answer == "ok 0 0") {
      EXPECT_EQ(after.records, before.records + kBatch) << "a flush that returned is on disk";
      ASSERT_GT(n, 20) << "appending and flushing that many records takes more writes than that";
      break;
    }
    ASSERT_TRUE(StoppedByTheFault(answer)) << answer;
    if (after.records == before.records)
      ++undone;
    else
      EXPECT_EQ(after.records, before.records + kBatch) << "part of a flush reached the table";
  }
  EXPECT_GT(undone, 0);
}

TEST_P(TableWritesFault, CreationCutAnywhereLeavesAWholeTableOrNoFileOfIt) {
  const std::string kind = GetParam();
  int gone = 0;
  for (int n = 1;; n = NextMoment(n)) {
    SCOPED_TRACE(kind + " at write " + std::to_string(n));
    const std::string name = "criada" + std::to_string(n);
    ChildProcess writer;
    const std::string answer =
        writer.Call("tw_create " + folder + " " + name + " " + kind + " " + std::to_string(n));
    writer.Kill();
    const WritesTableState state = Read(name);
    EXPECT_FALSE(JournalHot());
    if (answer == "ok 0 0") {
      EXPECT_EQ(state.fault, "");
      EXPECT_EQ(state.records, test::kCreatedTableRecords);
      ASSERT_GT(n, 8) << "creating a table takes more writes than that";
      break;
    }
    ASSERT_TRUE(StoppedByTheFault(answer)) << answer;
    if (state.records < 0) {
      ++gone;
      for (const char* extension : {".idx", ".blb"})
        EXPECT_FALSE(std::filesystem::exists(folder + name + extension)) << extension << " left behind";
      continue;
    }
    // Each append of a shared table is a commit of its own: whole records, in order.
    EXPECT_EQ(state.fault, "");
    EXPECT_LE(state.records, test::kCreatedTableRecords);
  }
  EXPECT_GT(gone, 0);
}

INSTANTIATE_TEST_SUITE_P(KilledOrPowerLost, TableWritesFault, ::testing::Values("fail", "power"));

} // namespace table_writes_fault_test
} // namespace qorvan
