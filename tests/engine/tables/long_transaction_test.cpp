// A transaction that changes more blocks than the table's caches hold, in a second process: killed
// before its commit it leaves the table files as they were; committed, every record and every key is
// there. The process reports how many blocks moved to its spill file, so that the transaction is known
// to have outgrown both caches.

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/storage/rollback_journal.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/tables/long_transaction_rows.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/engine/tables/stock_table_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qorvan {
namespace long_transaction_test {

using test::StockRow;
using test::StockWriter;

// Caches of the second process: a few dozen records and three 1 KiB index pages.
constexpr const char* kSmallCaches = " 2000 3500";
constexpr int32_t kCommitted = 30;
constexpr int32_t kLong = 1500;

class LongTransaction : public test::StockTableTest {
protected:
  void SetUp() override {
    StockTableTest::SetUp();
    auto cursor = Open();
    StockWriter writer(*cursor->DataTable());
    for (int32_t code = 1; code <= kCommitted; ++code)
      writer.Append({code, "C" + std::to_string(code), 0});
  }
  std::vector<uint8_t> TableFiles() const { return test::TableFileBytes(dir.Path().string(), "stock"); }
  // The rows in the cursor's index order.
  static std::vector<StockRow> Rows(TDataCursor& cursor) {
    std::vector<StockRow> rows;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
      rows.push_back(StockWriter::Get(cursor.DataTable()->DataFile(), record.data()));
    return rows;
  }
  // Starts the long transaction in the child; both caches must have overflowed into its spill files.
  void AppendInChild() {
    ASSERT_EQ(child.Call("lt_open " + dir.Path().string() + kSmallCaches), "ok");
    std::istringstream answer(
        child.Call("lt_append " + std::to_string(kCommitted + 1) + " " + std::to_string(kLong)));
    std::string ok;
    size_t dataSpilled = 0, indexSpilled = 0;
    answer >> ok >> dataSpilled >> indexSpilled;
    ASSERT_EQ(ok, "ok");
    EXPECT_GT(dataSpilled, static_cast<size_t>(kLong / 2));
    EXPECT_GT(indexSpilled, 10u);
  }

  test::ChildProcess child;
};

TEST_F(LongTransaction, KilledBeforeItsCommitLeavesTheTableAsItWas) {
  const std::vector<uint8_t> before = TableFiles();
  AppendInChild();
  EXPECT_EQ(TableFiles(), before) << "nothing of the transaction reached the table files";
  child.Kill();
  EXPECT_EQ(TableFiles(), before);

  auto cursor = Open();
  EXPECT_EQ(cursor->RecordCount(), kCommitted);
  const std::vector<StockRow> rows = Rows(*cursor);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kCommitted));
  for (int32_t k = 0; k < kCommitted; ++k)
    EXPECT_EQ(rows[k].code, k + 1);
  // The table takes new records.
  StockWriter(*cursor->DataTable()).Append({kCommitted + 1, "after", 0});
  cursor->Refresh();
  EXPECT_EQ(cursor->RecordCount(), kCommitted + 1);
}

TEST_F(LongTransaction, CommittedReachesTheTableWhole) {
  AppendInChild();
  ASSERT_EQ(child.Call("lt_commit"), "ok");
  child.Finish();

  auto byCode = Open();
  EXPECT_EQ(byCode->RecordCount(), kCommitted + kLong);
  const std::vector<StockRow> rows = Rows(*byCode);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kCommitted + kLong));
  for (int32_t k = 0; k < kCommitted + kLong; ++k) {
    ASSERT_EQ(rows[k].code, k + 1) << k;
    if (k >= kCommitted) {
      EXPECT_EQ(rows[k].qtde, (k + 1) % 50) << k;
    }
  }
  auto byName = Open(nullptr, "ByName");
  const std::vector<StockRow> named = Rows(*byName);
  ASSERT_EQ(named.size(), rows.size());
  EXPECT_TRUE(std::is_sorted(named.begin(), named.end(),
                             [](const StockRow& x, const StockRow& y) { return x.name < y.name; }));
  TDataTable& table = *byCode->DataTable();
  TRecordWriter writer(table.DataFile(), IndexFileOf(table), table.BlobFile());
  test::VerifyTableIndexes(writer, table.DataFile(), IndexFileOf(table));
}

// A commit rewriting every record of a table, its journal written in many small pieces, cut short at
// one write after another (the process killed there): while the pieces go out, after the journal's
// sync while the table files are overwritten, and so on until it goes through. Each time the next
// opener finds the table files byte for byte as before; the commit that goes through holds every
// change.
TEST_F(LongTransaction, BigCommitKilledAtAnyWriteRollsBackExactly) {
  AppendInChild();
  ASSERT_EQ(child.Call("lt_commit"), "ok");
  child.Finish();
  const std::vector<uint8_t> before = TableFiles();
  const std::string journal = dir.Path().string() + "/" + kJournalFileName;
  constexpr size_t kPiece = 16384;
  bool whileJournaling = false, whileWritingTables = false;
  for (int write = 1;; ++write) {
    SCOPED_TRACE("write " + std::to_string(write));
    // Gone (the engine makes a new one), so that its size at the kill is what this commit wrote.
    std::filesystem::remove(journal);
    test::ChildProcess writer;
    ASSERT_EQ(writer.Call("lt_open " + dir.Path().string() + " 10000000 10000000"), "ok");
    const std::string answer =
        writer.Call("lt_rewrite_fault " + std::to_string(kPiece) + " " + std::to_string(write));
    // Through whole: the commit needs fewer writes, or only its last one, emptying the journal once
    // the commit had happened, failed; whoever opens the table next finds every write on the disk.
    if (answer == "ok 0 0" || answer == "ok 1 0") {
      writer.Finish();
      EXPECT_EQ(JournalFileHot(journal), answer == "ok 1 0");
      auto cursor = Open();
      EXPECT_FALSE(JournalFileHot(journal));
      const std::vector<StockRow> rows = Rows(*cursor);
      ASSERT_EQ(rows.size(), static_cast<size_t>(kCommitted + kLong));
      for (int32_t k = kCommitted; k < kCommitted + kLong; ++k)
        ASSERT_EQ(rows[k].qtde, (k + 1) % 50 + 1) << k;
      break;
    }
    // The failing write, and the writes of the committer's own rollback after it.
    ASSERT_EQ(answer.substr(0, 3), "ok ");
    ASSERT_NE(answer.substr(0, 4), "ok 0");
    ASSERT_EQ(answer.substr(answer.size() - 5), " 9218");
    if (TableFiles() == before) {
      // Killed before the sync: pieces of the journal are already in its file.
      if (std::filesystem::file_size(journal) > 2 * kPiece)
        whileJournaling = true;
    } else {
      ASSERT_TRUE(JournalFileHot(journal)) << "no table byte goes out before the journal";
      whileWritingTables = true;
    }
    writer.Kill();
    { auto cursor = Open(); } // the opener rolls the journal back
    EXPECT_FALSE(JournalFileHot(journal));
    ASSERT_TRUE(TableFiles() == before) << "the table files are as before the commit";
  }
  EXPECT_TRUE(whileJournaling);
  EXPECT_TRUE(whileWritingTables);
}

} // namespace long_transaction_test
} // namespace qorvan
