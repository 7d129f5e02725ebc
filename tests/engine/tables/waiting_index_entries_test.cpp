// A transaction's appends leave their entries of non-unique indexes waiting and insert them sorted
// later: whatever reads those indexes first (another cursor's walk, seek or range count, an SQL
// statement) finds every appended record; a duplicate primary key still fails its append at once; the
// rollback leaves the indexes as they were; an insert of the waiting entries that fails leaves the
// transaction to its rollback, which makes the table whole; another session never sees them.

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/runtime/engine_error.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/engine/tables/stock_table_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {
namespace waiting_index_entries_test {

using test::StockRow;
using test::StockWriter;

constexpr int32_t kCommitted = 40;
constexpr int32_t kAppended = 300;

// Names that come in no order and repeat, so that the appended entries land all over the index and
// among equal keys.
std::string NameOf(int32_t code) {
  return "N" + std::to_string((code * 7919) % 200 + 1000);
}

class WaitingIndexEntries : public test::StockTableTest {
protected:
  void SetUp() override {
    StockTableTest::SetUp();
    cursor = Open();
    StockWriter writer(*cursor->DataTable());
    for (int32_t code = 1; code <= kCommitted; ++code)
      writer.Append({code, NameOf(code), code % 5});
  }
  TDataTable& Table() { return *cursor->DataTable(); }
  TIndexFile& Index() { return IndexFileOf(Table()); }

  void Append(TDataCursor& into, const StockRow& row) {
    std::vector<uint8_t> record(into.RecordSize());
    into.InitRecord(record.data());
    StockWriter::Put(Table().DataFile(), record.data(), row);
    into.AppendRecord(record.data());
  }
  // Appends codes kCommitted+1 .. kCommitted+count through the fixture's cursor, in a transaction.
  void AppendInTransaction(int32_t count = kAppended) {
    directory->StartTransaction();
    for (int32_t code = kCommitted + 1; code <= kCommitted + count; ++code)
      Append(*cursor, {code, NameOf(code), code % 5});
  }
  static std::vector<StockRow> Rows(TDataCursor& reader) {
    std::vector<StockRow> rows;
    std::vector<uint8_t> record(reader.RecordSize());
    reader.SetToBegin();
    while (reader.GetNextRecord(record.data()) == 0)
      rows.push_back(StockWriter::Get(reader.DataTable()->DataFile(), record.data()));
    return rows;
  }
  static std::vector<std::string> Names(TDataCursor& reader) {
    std::vector<std::string> names;
    for (const StockRow& row : Rows(reader))
      names.push_back(row.name);
    return names;
  }
  // Every name of codes 1 .. last, sorted as the index keeps them.
  static std::vector<std::string> SortedNames(int32_t last) {
    std::vector<std::string> names;
    for (int32_t code = 1; code <= last; ++code)
      names.push_back(NameOf(code));
    std::sort(names.begin(), names.end());
    return names;
  }
  void VerifyIndexes() {
    TRecordWriter writer(Table().DataFile(), Index(), Table().BlobFile());
    test::VerifyTableIndexes(writer, Table().DataFile(), Index());
  }

  std::unique_ptr<TDataCursor> cursor;
};

TEST_F(WaitingIndexEntries, AnyReadOfTheIndexFindsEveryAppendedRecord) {
  // Each read comes first after a fresh batch of appends; entries wait until it looks.
  const struct {
    const char* what;
    void (*read)(TDataFile& file, TDataCursor& byName, int32_t total);
  } reads[] = {
      {"walk",
       [](TDataFile&, TDataCursor& byName, int32_t total) { EXPECT_EQ(Names(byName), SortedNames(total)); }},
      {"seek",
       [](TDataFile& file, TDataCursor& byName, int32_t total) {
         std::vector<uint8_t> record(byName.RecordSize()), found(byName.RecordSize());
         byName.InitRecord(record.data());
         StockWriter::Put(file, record.data(), {0, NameOf(total), 0});
         ASSERT_TRUE(byName.Find(false, record.data(), 1, false, 0, found.data()));
         // The seek stands on the first of the name's records, in record order: the last appended is
         // the last of them.
         std::vector<int32_t> codes;
         for (StockRow row = StockWriter::Get(file, found.data()); row.name == NameOf(total);
              row = StockWriter::Get(file, found.data())) {
           codes.push_back(row.code);
           if (byName.GetNextRecord(found.data()) != 0)
             break;
         }
         std::vector<int32_t> expected;
         for (int32_t code = 1; code <= total; ++code)
           if (NameOf(code) == NameOf(total))
             expected.push_back(code);
         EXPECT_EQ(codes, expected);
       }},
      {"range count",
       [](TDataFile& file, TDataCursor& byName, int32_t total) {
         std::vector<uint8_t> low(byName.RecordSize()), high(byName.RecordSize());
         byName.InitRecord(low.data());
         byName.InitRecord(high.data());
         StockWriter::Put(file, low.data(), {0, "N1050", 0});
         StockWriter::Put(file, high.data(), {0, "N1149", 0});
         byName.SetRange(false, low.data(), 1, high.data(), 1);
         const std::vector<std::string> all = SortedNames(total);
         EXPECT_EQ(byName.RecordCount(), std::count_if(all.begin(), all.end(), [](const std::string& name) {
                     return name >= "N1050" && name <= "N1149";
                   }));
         byName.ResetRange();
       }},
  };
  directory->StartTransaction();
  int32_t code = kCommitted;
  for (const auto& read : reads) {
    SCOPED_TRACE(read.what);
    auto byName = Open(nullptr, "ByName");
    for (int32_t k = 0; k < kAppended / 3; ++k, ++code)
      Append(*cursor, {code + 1, NameOf(code + 1), 0});
    ASSERT_TRUE(Index().EntriesWait()) << "the appends left their ByName entries waiting";
    read.read(Table().DataFile(), *byName, code);
    EXPECT_FALSE(Index().EntriesWait());
    EXPECT_EQ(byName->RecordCount(), code);
  }
  directory->CommitTransaction(true, true);
  auto byName = Open(nullptr, "ByName");
  EXPECT_EQ(Names(*byName), SortedNames(code));
  VerifyIndexes();
}

TEST_F(WaitingIndexEntries, ADuplicatePrimaryKeyFailsItsAppendAtOnce) {
  AppendInTransaction(20);
  try {
    Append(*cursor, {5, "fresh name", 0});
    FAIL() << "a duplicate code was taken";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), QORVAN_KEYVIOL);
  }
  EXPECT_EQ(cursor->RecordCount(), kCommitted + 20);
  EXPECT_TRUE(Index().EntriesWait()) << "the check of the primary key needed none of them";
  directory->CommitTransaction(true, true);
  auto byName = Open(nullptr, "ByName");
  EXPECT_EQ(Names(*byName), SortedNames(kCommitted + 20)) << "the refused record left no entry";
  VerifyIndexes();
}

TEST_F(WaitingIndexEntries, RollbackLeavesTheIndexesAsBefore) {
  auto byName = Open(nullptr, "ByName");
  const std::vector<std::string> before = Names(*byName);
  AppendInTransaction();
  ASSERT_TRUE(Index().EntriesWait());
  directory->RollbackTransaction();
  EXPECT_FALSE(Index().EntriesWait());
  EXPECT_EQ(Names(*byName), before);
  EXPECT_EQ(byName->RecordCount(), kCommitted);
  VerifyIndexes();
  // The cursor that appended goes on as usual.
  Append(*cursor, {kCommitted + 1, NameOf(kCommitted + 1), 0});
  EXPECT_EQ(Names(*byName), SortedNames(kCommitted + 1));
}

TEST_F(WaitingIndexEntries, AFailedInsertOfWaitingEntriesLeavesTheTransactionToItsRollback) {
  auto byName = Open(nullptr, "ByName");
  const std::vector<std::string> before = Names(*byName);
  // The ByName pages come from the file again when the waiting entries go in.
  Table().FreeBuffers();
  AppendInTransaction();
  ASSERT_TRUE(Index().EntriesWait());
  {
    OSFault fault;
    fault.operation = OSFaultOperation::kRead;
    fault.file = Index().FileName();
    fault.repeat = true;
    ScopedOSFault armed(fault);
    EXPECT_THROW(directory->CommitTransaction(true, true), EQORVANEngineError);
    EXPECT_GT(OSFaultInjector::Fired(), 0);
  }
  ASSERT_TRUE(directory->InTransaction());
  // The index lacks entries of records the data file holds: nothing may use it before the rollback.
  EXPECT_THROW(Names(*byName), EQORVANEngineError);
  EXPECT_THROW(directory->CommitTransaction(true, true), EQORVANEngineError);
  directory->RollbackTransaction();
  EXPECT_EQ(Names(*byName), before);
  EXPECT_EQ(Open()->RecordCount(), kCommitted);
  VerifyIndexes();
}

TEST_F(WaitingIndexEntries, AnotherSessionNeverSeesWaitingEntries) {
  AppendInTransaction();
  ASSERT_TRUE(Index().EntriesWait());
  TDataSession other;
  test::UseShortSessionWaits(other);
  TDataDirectory* otherDirectory = other.OpenDataDirectory("db", Folder());
  std::vector<std::string> seen;
  try {
    auto byName = Open(otherDirectory, "ByName");
    seen = Names(*byName);
  } catch (const EQORVANEngineError&) {
    // Held off by the transaction's lock: it saw nothing either.
  }
  if (!seen.empty()) {
    EXPECT_EQ(seen, SortedNames(kCommitted));
  }
  EXPECT_TRUE(Index().EntriesWait()) << "the other session's reads went to its own files";
  directory->CommitTransaction(true, true);
  // The commit wrote the entries that waited: the other session reads them from the file.
  auto byName = Open(otherDirectory, "ByName");
  EXPECT_EQ(Names(*byName), SortedNames(kCommitted + kAppended));
  byName.reset();
  other.CloseDataDirectory(otherDirectory);
}

// A writer keeps its batches' room from one transaction to the next: each commit inserts the entries
// of its own appends only, and a rollback, before or after they went in, drops only its own.
TEST_F(WaitingIndexEntries, EachTransactionInsertsAndDropsOnlyItsOwnEntries) {
  auto byName = Open(nullptr, "ByName");
  int32_t code = kCommitted;
  const auto appendTwo = [&] {
    directory->StartTransaction();
    Append(*cursor, {code + 1, NameOf(code + 1), 0});
    Append(*cursor, {code + 2, NameOf(code + 2), 0});
    ASSERT_TRUE(Index().EntriesWait());
  };
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("commit " + std::to_string(round));
    appendTwo();
    directory->CommitTransaction(true, true);
    code += 2;
    EXPECT_EQ(Names(*byName), SortedNames(code));
  }
  for (bool readFirst : {true, false, true}) {
    SCOPED_TRACE(readFirst ? "rolled back after a read inserted them" : "rolled back while they wait");
    appendTwo();
    if (readFirst) {
      EXPECT_EQ(Names(*byName), SortedNames(code + 2));
    }
    directory->RollbackTransaction();
    EXPECT_EQ(Names(*byName), SortedNames(code));
  }
  appendTwo();
  directory->CommitTransaction(true, true);
  EXPECT_EQ(Names(*byName), SortedNames(code + 2));
  VerifyIndexes();
}

// An SQL statement reading the index through the plan finds the appended records too.
TEST_F(WaitingIndexEntries, AnSqlSelectOnTheIndexSeesTheAppendedRecords) {
  AppendInTransaction();
  ASSERT_TRUE(Index().EntriesWait());
  TQueryStatement statement(*directory);
  statement.PrepareStatement(
      "SELECT Code FROM stock WHERE Name >= 'N1050' AND Name <= 'N1149' ORDER BY Code");
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, {}, true, plan);
  ASSERT_NE(result, nullptr);
  EXPECT_NE(plan.find("is OPTIMIZED"), std::string::npos) << "the index serves the condition: " << plan;
  const std::vector<int32_t> codes = test::ResultFirstColumnIntegers(*result);
  std::vector<int32_t> expected;
  for (int32_t code = 1; code <= kCommitted + kAppended; ++code)
    if (NameOf(code) >= "N1050" && NameOf(code) <= "N1149")
      expected.push_back(code);
  EXPECT_EQ(codes, expected);
  directory->RollbackTransaction();
}

} // namespace waiting_index_entries_test
} // namespace qorvan
