// SELECT results seen through the statement: where the canned result table lives and when it goes,
// what COUNT(*) and TOP read from the source table, and a live request that must be canned.

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/index/index_file_format.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/md5.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_file.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "programs/qsql/qsql_output.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qorvan {
namespace select_results_test {

class SelectResults : public test::SqlFixture {
protected:
  SelectResults() {
    InstallSharedIndexFile();
    session.SetPrivateDirectory(privateDir.Path().string());
    CreateMaterials();
  }
  // Result tables go before their folder does.
  ~SelectResults() override { statements.clear(); }
  // Runs a prepared SELECT and answers its rows as qsql prints them.
  static int64_t SourceReads(TQueryStatement& statement) {
    return statement.DataQuery()->MasterSourceTable()->DataCursor()->RecordsRead();
  }
  // Records the source table's reads of the execution in `reads`.
  static std::string Rows(TQueryStatement& statement, TDataCursor*& result, int64_t* reads = nullptr) {
    std::string plan;
    const int64_t before = SourceReads(statement);
    statement.ExecuteStatement(result, {}, false, plan);
    if (reads != nullptr)
      *reads = SourceReads(statement) - before;
    std::ostringstream out;
    if (result != nullptr)
      PrintResultRows(*result, out);
    return out.str();
  }
  // Every stored row of `result` carries the hash of its own fields, and rows in the source's order
  // stand in the result's file in that order, keeping the source's rising record IDs.
  static void ExpectStoredRows(TDataCursor* result, bool sourceOrder) {
    ASSERT_NE(result, nullptr);
    std::vector<uint8_t> record(result->RecordSize());
    result->SetIndexPos(kPhysicalOrderPos);
    result->SetToBegin();
    int32_t lastID = 0;
    int read = 0;
    while (result->GetNextRecord(record.data()) == 0) {
      ++read;
      ASSERT_TRUE(SameMD5Digest(GetRecordHash(record.data()), result->CalcRecordHash(record.data())))
          << "row " << read;
      if (sourceOrder) {
        EXPECT_GT(GetRecordID(record.data()), lastID);
      }
      lastID = GetRecordID(record.data());
    }
    EXPECT_EQ(read, result->RecordCount());
    result->SetIndexPos(0);
  }
  // Runs `sql` twice on one prepared statement (the second run fills the kept result again): each run
  // gives `rows`, stored as ExpectStoredRows checks.
  void ExpectRowsOnEachRun(const std::string& sql, const std::string& rows, TDataCursor*& result) {
    SCOPED_TRACE(sql);
    TQueryStatement& statement = Prepare(sql);
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(Rows(statement, result), rows);
      ExpectStoredRows(result, sql.find("ORDER") == std::string::npos);
    }
  }
  test::TempDir privateDir;
};

// A result of a few rows is held in memory: no file of it ever appears in the private folder.
TEST_F(SelectResults, TheResultIsATemporaryTableOfThePrivateFolderHeldInMemory) {
  TQueryStatement& statement = Prepare("SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumGrupo = 2 TOP 3");
  TDataCursor* result = nullptr;
  EXPECT_EQ(Rows(statement, result), "T04_NomeMaterial\nM2\nM6\nM10\n");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->DataDirectory().Directory().rfind(privateDir.Path().string(), 0), 0u);
  EXPECT_TRUE(result->Temporary());
  const std::string name = result->TableName();
  const auto files = [&] {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(privateDir.Path()))
      count += entry.path().filename().string().rfind(name, 0) == 0 ? 1 : 0;
    return count;
  };
  EXPECT_EQ(files(), 0u);
  statements.clear();
  EXPECT_EQ(files(), 0u);
}

TEST_F(SelectResults, AnEncryptedResultLeavesTheSessionWithTheSamePasswords) {
  // The statement's password opens the new table only while it is made, at every execution.
  TQueryStatement& into = Prepare("SELECT T04_NumMaterial INTO Cofre FROM T04_MATE WHERE T04_NumMaterial < 3 "
                                  "ENCRYPTED WITH 'segredo'");
  for (int run = 0; run < 2; ++run) {
    TDataCursor* result = nullptr;
    EXPECT_EQ(Rows(into, result), "T04_NumMaterial\n1\n2\n") << "run " << run;
    EXPECT_FALSE(session.CheckForPassword("segredo")) << "run " << run;
  }
  TQueryStatement& canned = Prepare("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumMaterial = 5 "
                                    "ENCRYPTED WITH 'oculto'");
  TDataCursor* result = nullptr;
  EXPECT_EQ(Rows(canned, result), "T04_NumMaterial\n5\n");
  EXPECT_FALSE(session.CheckForPassword("oculto"));

  // A password the user gave stays.
  session.AddPassword("segredo");
  EXPECT_EQ(Rows(into, result), "T04_NumMaterial\n1\n2\n");
  EXPECT_TRUE(session.CheckForPassword("segredo"));
}

TEST_F(SelectResults, ANewResultSearchesItsFolderOnlyToNameIt) {
  // A name missing from the folder is looked for in every spelling by a search of the folder, which a
  // process watching it sees as the folder being opened. Making a result takes one such search to
  // choose the name; its files, held in memory, take none and leave nothing in the folder.
  TDataCursor* result = nullptr;
  ASSERT_EQ(Rows(Prepare("SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumGrupo = 2 TOP 1"), result),
            "T04_NomeMaterial\nM2\n");
  const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  ASSERT_GE(::inotify_add_watch(watcher, privateDir.Path().c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
  ASSERT_EQ(Rows(Prepare("SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumGrupo = 3 TOP 1"), result),
            "T04_NomeMaterial\nM3\n");
  int folderOpens = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = ::read(watcher, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      folderOpens += (event->mask & (IN_OPEN | IN_ISDIR)) == (IN_OPEN | IN_ISDIR) && event->len == 0 ? 1 : 0;
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watcher);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(privateDir.Path()))
    files += entry.path().stem() == result->TableName() ? 1 : 0;
  EXPECT_EQ(files, 0u);
  EXPECT_EQ(folderOpens, 1);
}

TEST_F(SelectResults, CannedResultsForceNothingToDiskWhileANewTableDoes) {
  // Once the session's private folder is set up by a first execution, every flush to disk fails and
  // is counted: a canned result dies with its statement, so making one (twice: the second execution
  // replaces the first result) must not need any; creating a table must.
  TQueryStatement& statement = Prepare("SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumGrupo = 3 TOP 2");
  TDataCursor* result = nullptr;
  EXPECT_EQ(Rows(statement, result), "T04_NomeMaterial\nM3\nM7\n");
  OSFault fault;
  fault.operation = OSFaultOperation::kFlush;
  fault.repeat = true;
  ScopedOSFault armed(fault);
  EXPECT_EQ(Rows(statement, result), "T04_NomeMaterial\nM3\nM7\n");
  EXPECT_EQ(Rows(statement, result), "T04_NomeMaterial\nM3\nM7\n");
  EXPECT_EQ(OSFaultInjector::Fired(), 0);
  EXPECT_NE(Run("CREATE TABLE T06_GRUP (T06_NumGrupo AUTOINC, T06_Grupo VARCHAR(40))").Code, 0);
  EXPECT_GT(OSFaultInjector::Fired(), 0);
}

TEST_F(SelectResults, APreparedSelectEmptiesItsKeptResultBetweenExecutions) {
  // Each run gives its own rows only; the results, held in memory, put nothing in the folder.
  // Table files only: the folder's lock file stays with the session.
  const auto privateFiles = [&] {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(privateDir.Path()))
      count += entry.path().extension() != ".lck" ? 1 : 0;
    return count;
  };
  struct TCase {
    const char* sql;
    const char* rows;
  };
  const TCase cases[] = {
      {"SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumGrupo = 2 TOP 3",
       "T04_NomeMaterial\nM2\nM6\nM10\n"},
      {"SELECT DISTINCT T04_NumGrupo FROM T04_MATE ORDER BY T04_NumGrupo DESC", "T04_NumGrupo\n3\n2\n1\n0\n"},
      {"SELECT T04_NumGrupo, COUNT(*) FROM T04_MATE WHERE T04_NumMaterial < 7 GROUP BY T04_NumGrupo",
       "T04_NumGrupo\tCount Of *\n0\t1\n1\t2\n2\t2\n3\t1\n"},
      // The count behind an average is mapped away from what the caller sees.
      {"SELECT AVG(T04_NumMaterial) FROM T04_MATE WHERE T04_NumGrupo = 1",
       "Average Of T04_NumMaterial\n19\n"},
  };
  TQueryStatement* first = nullptr;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.sql);
    TQueryStatement& statement = Prepare(test.sql);
    if (first == nullptr)
      first = &statement;
    TDataCursor* result = nullptr;
    ASSERT_EQ(Rows(statement, result), test.rows);
    for (int run = 0; run < 3; ++run)
      EXPECT_EQ(Rows(statement, result), test.rows);
    EXPECT_EQ(privateFiles(), 0u);
  }
  // The kept table shows what the source holds now, not what it held.
  EXPECT_EQ(Run("DELETE FROM T04_MATE WHERE T04_NumMaterial = 6").Code, 0);
  TDataCursor* result = nullptr;
  EXPECT_EQ(Rows(*first, result), "T04_NomeMaterial\nM2\nM10\nM14\n");
  statements.clear();
  EXPECT_EQ(privateFiles(), 0u);
}

TEST_F(SelectResults, APreparedLookupRunAgainWritesNothing) {
  // Each run empties the kept result and fills it anew; nothing outside the process reads it, so no
  // run after the first may write to any file: every write fails and is counted. Nor does emptying it
  // again ask the system how long its files are: their writer knows.
  TQueryStatement& statement = Prepare("SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE "
                                       "WHERE T04_NumMaterial = ?");
  const auto lookup = [&](int32_t key, bool null = false) {
    const test::TIntegerParameter parameter(key, null);
    TDataCursor* result = nullptr;
    std::string plan;
    std::ostringstream out;
    const test::TSqlError error = test::CatchSqlError([&] {
      statement.ExecuteStatement(result, parameter.Parameters(), false, plan);
      PrintResultRows(*result, out);
    });
    return error.Code != 0 ? "error " + std::to_string(error.Code) + ": " + error.Text : out.str();
  };
  EXPECT_EQ(lookup(5), "T04_NumMaterial\tT04_NomeMaterial\n5\tM5\n");
  OSFault fault;
  fault.operation = OSFaultOperation::kWrite;
  fault.repeat = true;
  {
    ScopedOSFault armed(fault);
    EXPECT_EQ(lookup(17), "T04_NumMaterial\tT04_NomeMaterial\n17\tM17\n");
    const int64_t seeks = OSSeekAndSizeCalls(); // the first empty cut the pages the new index had
    EXPECT_EQ(lookup(99), "T04_NumMaterial\tT04_NomeMaterial\n");
    EXPECT_EQ(lookup(0, true), "T04_NumMaterial\tT04_NomeMaterial\n");
    EXPECT_EQ(lookup(40), "T04_NumMaterial\tT04_NomeMaterial\n40\tM40\n");
    EXPECT_EQ(OSFaultInjector::Fired(), 0);
    EXPECT_EQ(OSSeekAndSizeCalls() - seeks, 0);
  }
  // What the cache holds is the result: a copy of it has the last run's row.
  EXPECT_EQ(lookup(23), "T04_NumMaterial\tT04_NomeMaterial\n23\tM23\n");
  statement.SaveResultToTable("", "T04_COPY", false);
  TQueryStatement& copy = Prepare("SELECT * FROM T04_COPY");
  TDataCursor* result = nullptr;
  EXPECT_EQ(Rows(copy, result), "T04_NumMaterial\tT04_NomeMaterial\n23\tM23\n");
}

TEST_F(SelectResults, APreparedLookupReadsOnlyItsMatchesOnEachRun) {
  // Placing the WHERE filter builds the set of matching records from the index; the run then reads
  // the matches from the first one on. Nothing in between reads the table: a lookup of a key costs
  // its one record (and the edge after it), a group its ten, on every run and whatever the run before
  // left the cursor on.
  const auto run = [&](TQueryStatement& statement, int32_t value, int64_t& reads) {
    const test::TIntegerParameter parameter(value);
    TDataCursor* result = nullptr;
    std::string plan;
    const int64_t before = SourceReads(statement);
    statement.ExecuteStatement(result, parameter.Parameters(), false, plan);
    reads = SourceReads(statement) - before;
    std::ostringstream out;
    PrintResultRows(*result, out);
    return out.str();
  };
  TQueryStatement& byKey =
      Prepare("SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial = ?");
  TQueryStatement& byGroup = Prepare("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = ?");
  struct TCase {
    TQueryStatement* Statement;
    int32_t Value;
    const char* Rows;
    int64_t MaxReads;
  };
  const TCase cases[] = {
      {&byKey, 5, "T04_NumMaterial\tT04_NomeMaterial\n5\tM5\n", 2},
      {&byKey, 40, "T04_NumMaterial\tT04_NomeMaterial\n40\tM40\n", 2},
      {&byKey, 99, "T04_NumMaterial\tT04_NomeMaterial\n", 0},
      {&byKey, 17, "T04_NumMaterial\tT04_NomeMaterial\n17\tM17\n", 2},
      {&byGroup, 3, "T04_NumMaterial\n3\n7\n11\n15\n19\n23\n27\n31\n35\n39\n", 11},
      {&byGroup, 0, "T04_NumMaterial\n4\n8\n12\n16\n20\n24\n28\n32\n36\n40\n", 11},
  };
  for (const TCase& c : cases) {
    int64_t reads = -1;
    EXPECT_EQ(run(*c.Statement, c.Value, reads), c.Rows) << c.Value;
    EXPECT_LE(reads, c.MaxReads) << c.Value;
  }
}

TEST_F(SelectResults, APreparedLookupKeepsItsFilterWhileTheParameterKeepsItsForm) {
  // The WHERE filter of a prepared lookup outlives the run: the next value goes into its constant and
  // no new filter is added, unless the value would give the filter another form (NULL, a value that
  // loses in the column's type, a text with a trailing *, a text longer than the column); then the
  // filter is built again. Every run answers its own value's rows.
  statements.clear(); // the loading statements let the table go
  EXPECT_EQ(Run("CREATE INDEX I04_NOME ON T04_MATE (T04_NomeMaterial)").Code, 0);
  struct TValue {
    uint8_t Type = dtInteger; // 0: NULL
    int32_t Integer = 0;
    double Float = 0;
    std::string Text{};
  };
  const auto run = [&](TQueryStatement& statement, const TValue& value, int64_t& added) {
    TFieldDefinition definition;
    definition.DataType = value.Type == 0 ? dtInteger : value.Type;
    definition.DataSize = value.Type == dtString ? static_cast<uint16_t>(value.Text.size() + 1) : 8;
    definition.Offset = 0;
    std::vector<uint8_t> buffer(1 + definition.DataSize, 0);
    buffer[0] = value.Type != 0;
    if (value.Type == dtInteger)
      PutInt32(buffer.data() + 1, value.Integer);
    else if (value.Type == dtFloat)
      PutDouble(buffer.data() + 1, value.Float);
    else if (value.Type == dtString)
      std::memcpy(buffer.data() + 1, value.Text.c_str(), value.Text.size() + 1);
    if (value.Type == dtInteger)
      definition.DataSize = 4;
    TStatementParameters parameters;
    parameters.Definitions.push_back(&definition);
    parameters.RecordBuffer = buffer;
    TDataCursor& source = *statement.DataQuery()->MasterSourceTable()->DataCursor();
    const int64_t before = source.FiltersAdded();
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, parameters, false, plan);
    added = source.FiltersAdded() - before;
    std::ostringstream out;
    PrintResultRows(*result, out);
    return out.str();
  };
  TQueryStatement& byKey = Prepare("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumMaterial = ?");
  TQueryStatement& byName = Prepare("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NomeMaterial = ?");
  const std::string none = "T04_NumMaterial\n";
  struct TCase {
    TQueryStatement* Statement;
    TValue Value;
    std::string Rows;
    int64_t Added;
  };
  const TCase cases[] = {
      {&byKey, {dtInteger, 5}, none + "5\n", 1},
      {&byKey, {dtInteger, 40}, none + "40\n", 0},
      {&byKey, {dtInteger, 99}, none, 0},
      {&byKey, {0}, none, 1},
      {&byKey, {dtInteger, 17}, none + "17\n", 1},
      // 2.5 is no integer: the constant keeps its own type, marked, so no index range serves it and
      // the condition is tested on each row instead of as a filter; the kept filter goes.
      {&byKey, {dtFloat, 0, 2.5}, none, 0},
      {&byKey, {dtFloat, 0, 3.0}, none + "3\n", 1},
      {&byKey, {dtFloat, 0, 12.0}, none + "12\n", 0},
      // An integer is no conversion: the constant keeps the parameter's subtype, not the column's.
      {&byKey, {dtInteger, 7}, none + "7\n", 1},
      {&byName, {dtString, 0, 0, "M5"}, none + "5\n", 1},
      {&byName, {dtString, 0, 0, "M40"}, none + "40\n", 0},
      {&byName, {dtString, 0, 0, "M4*"}, none, 1},
      {&byName, {dtString, 0, 0, "M17"}, none + "17\n", 1},
      // Longer than the column: no index range, so no filter at all; the kept one is dropped.
      {&byName, {dtString, 0, 0, std::string(41, 'M')}, none, 0},
      {&byName, {dtString, 0, 0, "M9"}, none + "9\n", 1},
      {&byName, {dtString, 0, 0, "M1"}, none + "1\n", 0},
  };
  int step = 0;
  for (const TCase& c : cases) {
    int64_t added = -1;
    EXPECT_EQ(run(*c.Statement, c.Value, added), c.Rows) << "step " << step;
    EXPECT_EQ(added, c.Added) << "step " << step;
    ++step;
  }
  // A row written by another statement between runs is in the kept filter's next set.
  EXPECT_EQ(Run("INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('M41', 1)").Code, 0);
  EXPECT_EQ(Run("DELETE FROM T04_MATE WHERE T04_NumMaterial = 8").Code, 0);
  for (const TCase& c :
       {TCase{&byKey, {dtInteger, 41}, none + "41\n", 0}, TCase{&byKey, {dtInteger, 8}, none, 0},
        TCase{&byName, {dtString, 0, 0, "M41"}, none + "41\n", 0}}) {
    int64_t added = -1;
    EXPECT_EQ(run(*c.Statement, c.Value, added), c.Rows) << c.Value.Integer << c.Value.Text;
    EXPECT_EQ(added, c.Added) << c.Value.Integer << c.Value.Text;
  }
}

TEST_F(SelectResults, AKeptResultIsFilledAgainInItsOwnBuffersWithNothingOfTheLastRun) {
  // Emptying the kept result for the next run keeps its cache's buffers for the rows and index pages
  // that run writes: after the first run no buffer is made while a run writes no more than it did.
  // Every run's records are byte for byte those of a statement run for the first time (the row hash
  // covers the bytes after a text's end: "M9" written where "M38" stood).
  const std::string sql = "SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial >= ?";
  const auto run = [&](TQueryStatement& statement, int32_t from, std::vector<std::vector<uint8_t>>& records) {
    const test::TIntegerParameter parameter(from);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, parameter.Parameters(), false, plan);
    records.clear();
    std::vector<uint8_t> record(result->RecordSize());
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0)
      records.push_back(record);
    return result;
  };
  TQueryStatement& kept = Prepare(sql);
  struct TCase {
    int32_t From;
    size_t Rows;
  };
  const TCase cases[] = {{5, 36}, {40, 1}, {38, 3}, {9, 32}, {41, 0}, {20, 21}, {5, 36}};
  int64_t dataMade = 0, indexMade = 0;
  bool first = true;
  for (const TCase& c : cases) {
    std::vector<std::vector<uint8_t>> records, fresh;
    TDataCursor* result = run(kept, c.From, records);
    TDataTable& table = *result->DataTable();
    const int64_t data = table.DataFile().BuffersMade(), index = table.IndexFile().File().BuffersMade();
    if (first) {
      EXPECT_GT(data, 0);
      EXPECT_GT(index, 0);
    } else {
      EXPECT_EQ(data, dataMade) << c.From;
      EXPECT_EQ(index, indexMade) << c.From;
    }
    first = false;
    dataMade = data;
    indexMade = index;
    EXPECT_EQ(records.size(), c.Rows) << c.From;
    run(Prepare(sql), c.From, fresh);
    EXPECT_EQ(records, fresh) << c.From;
  }
}

TEST_F(SelectResults, APreparedDistinctRunAgainFindsEveryRowOfItsOwnRun) {
  // The DISTINCT row set is emptied and filled again by each run: a row the last run had is new to
  // this one, also after the set's budget changed between runs (the set is then made anew, or not
  // at all and the result's index tells the rows apart).
  TQueryStatement& statement =
      Prepare("SELECT DISTINCT T04_NumGrupo FROM T04_MATE WHERE T04_NumMaterial >= ?");
  uint64_t growths = 0;
  const auto run = [&](int32_t from) {
    const test::TIntegerParameter parameter(from);
    TDataCursor* result = nullptr;
    std::string plan;
    const uint64_t before = TResultRowSet::SlotGrowthsOnThisThread();
    statement.ExecuteStatement(result, parameter.Parameters(), false, plan);
    growths = TResultRowSet::SlotGrowthsOnThisThread() - before;
    std::ostringstream out;
    PrintResultRows(*result, out);
    std::istringstream in(out.str());
    std::multiset<std::string> rows;
    for (std::string line; std::getline(in, line);)
      rows.insert(line);
    return rows;
  };
  using TRows = std::multiset<std::string>;
  struct TCase {
    int32_t From;
    size_t Budget;
    TRows Rows;
    uint64_t Growths; // slot arrays made or grown by the run
  };
  const TRows all{"T04_NumGrupo", "0", "1", "2", "3"};
  const TCase cases[] = {
      {1, TResultRowSet::kDefaultMemoryBudget, all, 2},
      {1, TResultRowSet::kDefaultMemoryBudget, all, 0},
      {38, TResultRowSet::kDefaultMemoryBudget, {"T04_NumGrupo", "0", "2", "3"}, 0},
      {40, TResultRowSet::kDefaultMemoryBudget, {"T04_NumGrupo", "0"}, 0},
      {41, TResultRowSet::kDefaultMemoryBudget, {"T04_NumGrupo"}, 0},
      // The run before needed no slots: this one makes them again.
      {1, TResultRowSet::kDefaultMemoryBudget, all, 2},
      {1, 4096, all, 2},
      {39, 4096, {"T04_NumGrupo", "0", "3"}, 0},
      {1, 0, all, 0}, // no row fits: the index alone
      {1, TResultRowSet::kDefaultMemoryBudget, all, 2},
  };
  for (const TCase& c : cases) {
    statement.DataQuery()->SetResultRowSetBudget(c.Budget);
    EXPECT_EQ(run(c.From), c.Rows) << c.From << " " << c.Budget;
    EXPECT_EQ(growths, c.Growths) << c.From << " " << c.Budget;
  }
}

TEST_F(SelectResults, CountStarOverAnIndexedConditionReadsNoRecord) {
  TQueryStatement& statement = Prepare("SELECT COUNT(*) FROM T04_MATE WHERE T04_NumGrupo = 1");
  TDataCursor* result = nullptr;
  int64_t reads = -1;
  EXPECT_EQ(Rows(statement, result, &reads), "Count Of *\n10\n");
  // Refreshing the cursor may read its current record; the count reads nothing more.
  EXPECT_LE(reads, 1);
  // The same count over a condition no index serves reads every record.
  TQueryStatement& scanned = Prepare("SELECT COUNT(*) FROM T04_MATE WHERE T04_NomeMaterial LIKE '%1%'");
  EXPECT_EQ(Rows(scanned, result, &reads), "Count Of *\n13\n");
  EXPECT_GE(reads, 40);
}

TEST_F(SelectResults, TopWithoutAnOrderStopsReadingEarly) {
  TQueryStatement& statement = Prepare("SELECT T04_NumMaterial FROM T04_MATE TOP 2");
  TDataCursor* result = nullptr;
  int64_t reads = -1;
  EXPECT_EQ(Rows(statement, result, &reads), "T04_NumMaterial\n1\n2\n");
  // The first walk in physical order finds the table's live records (one read each, 40), then reads
  // the two rows and the candidate that reaches the limit.
  EXPECT_LE(reads, 40 + 5);
  // A later run walks with the set it has: the refresh, the two rows and the candidate that reaches
  // the limit (with read-ahead).
  EXPECT_EQ(Rows(statement, result, &reads), "T04_NumMaterial\n1\n2\n");
  EXPECT_LE(reads, 5);
  // With an order of the result's own every candidate is read and the first two kept.
  TQueryStatement& ordered =
      Prepare("SELECT T04_NumMaterial FROM T04_MATE ORDER BY T04_NumMaterial DESC TOP 2");
  EXPECT_EQ(Rows(ordered, result, &reads), "T04_NumMaterial\n40\n39\n");
  EXPECT_GE(reads, 40);
  EXPECT_EQ(result->RecordCount(), 2);
}

// A result that lists an auto-increment column keeps the source's values, and leaves the session's
// last auto-increment value (@@IDENTITY) at the greatest value it copied: rows held back for a
// look-up, rows gathered in physical order and rows in an order of the result's own alike. A result
// without such a column leaves the value alone.
TEST_F(SelectResults, AnAutoIncrementColumnKeepsItsValuesAndSetsTheSessionsLastValue) {
  const auto rows = [](std::initializer_list<int> numbers) {
    std::string text = "T04_NumMaterial\tT04_NomeMaterial\n";
    for (int n : numbers)
      text += std::to_string(n) + "\tM" + std::to_string(n) + "\n";
    return text;
  };
  struct TCase {
    const char* Sql;
    std::string Rows;
    const char* Identity;
  };
  const TCase cases[] = {
      {"SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial BETWEEN 3 AND 5",
       rows({3, 4, 5}), "5"},
      {"SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE WHERE T04_NomeMaterial LIKE 'M1%'",
       rows({1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}), "19"},
      {"SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial <= 12 "
       "ORDER BY T04_NumMaterial DESC",
       rows({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}), "12"},
      {"SELECT T04_NumGrupo AS T04_NumMaterial, T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial > 20",
       "", "12"},
      {"SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial > 30",
       rows({31, 32, 33, 34, 35, 36, 37, 38, 39, 40}), "40"},
  };
  TQueryStatement& identityQuery = Prepare("SELECT @@IDENTITY");
  const auto identity = [&] {
    TDataCursor* answer = nullptr;
    std::string plan;
    identityQuery.ExecuteStatement(answer, {}, false, plan);
    std::ostringstream out;
    PrintResultRows(*answer, out);
    return out.str();
  };
  TDataCursor* result = nullptr;
  EXPECT_EQ(identity(), "Identity\n40\n");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const std::string found = Rows(Prepare(c.Sql), result);
    if (!c.Rows.empty()) {
      EXPECT_EQ(found, c.Rows);
    }
    EXPECT_EQ(identity(), std::string("Identity\n") + c.Identity + "\n");
  }
}

TEST_F(SelectResults, GatheredRowsKeepTheirOrderAndEachCarriesTheHashOfItsFields) {
  // Matches spread over the table, so that the result fills several buffers, with counts that leave
  // every remainder of the rows hashed four at a time.
  constexpr int kRows = 320;
  EXPECT_EQ(Run("CREATE TABLE T09_PECA (T09_Num AUTOINC, T09_Nome VARCHAR(40), T09_Grupo INTEGER)").Code, 0);
  EXPECT_EQ(Run("CREATE INDEX I09_NOME ON T09_PECA (T09_Nome)").Code, 0);
  const auto name = [](int n) { return (n % 3 == 0 ? "PECA " : "OUTRA ") + std::to_string(n * 7 % 1000); };
  for (int n = 1; n <= kRows; ++n) {
    ASSERT_EQ(Run("INSERT INTO T09_PECA (T09_Nome, T09_Grupo) VALUES ('" + name(n) + "', " +
                  std::to_string(n % 23) + ")")
                  .Code,
              0);
  }
  const auto rows = [&](auto matches) {
    std::string text = "T09_Num\tT09_Nome\n";
    for (int n = 1; n <= kRows; ++n)
      if (matches(n))
        text += std::to_string(n) + "\t" + name(n) + "\n";
    return text;
  };
  const auto startsWith = [&](int n, const std::string& prefix) { return name(n).rfind(prefix, 0) == 0; };
  struct TCase {
    std::string Sql;
    std::string Rows;
  };
  const std::string select = "SELECT T09_Num, T09_Nome FROM T09_PECA WHERE ";
  const TCase cases[] = {
      {select + "T09_Nome LIKE 'PECA%'", rows([&](int n) { return startsWith(n, "PECA"); })},
      {select + "T09_Nome LIKE 'PECA 1%'", rows([&](int n) { return startsWith(n, "PECA 1"); })},
      {select + "T09_Nome LIKE 'OUTRA%'", rows([&](int n) { return startsWith(n, "OUTRA"); })},
      {select + "T09_Grupo = 4", rows([](int n) { return n % 23 == 4; })},
      {select + "T09_Grupo = 4 OR T09_Grupo = 5", rows([](int n) { return n % 23 == 4 || n % 23 == 5; })},
      {select + "T09_Num > 309", rows([](int n) { return n > 309; })},
      {select + "T09_Num > 310", rows([](int n) { return n > 310; })},
      {select + "T09_Num > 308", rows([](int n) { return n > 308; })},
      {select + "T09_Num > 307", rows([](int n) { return n > 307; })},
  };
  TDataCursor* result = nullptr;
  for (const TCase& c : cases)
    ExpectRowsOnEachRun(c.Sql, c.Rows, result);
  // A result kept as a table under its own name holds the same rows.
  TQueryStatement& into =
      Prepare("SELECT T09_Num, T09_Nome INTO T09_COPIA FROM T09_PECA WHERE T09_Nome LIKE 'PECA%'");
  EXPECT_EQ(Rows(into, result), cases[0].Rows);
  ExpectStoredRows(result, true);
}

TEST_F(SelectResults, RowsGoingInTogetherGiveEachStatementItsRowsInItsOrder) {
  // More matches than a small cache holds, so that result blocks are written out while it fills.
  constexpr int kRows = 900;
  EXPECT_EQ(Run("CREATE TABLE T09_PECA (T09_Num AUTOINC, T09_Nome VARCHAR(40), T09_Grupo INTEGER, "
                "T09_Nota MEMO)")
                .Code,
            0);
  EXPECT_EQ(Run("CREATE INDEX I09_NOME ON T09_PECA (T09_Nome)").Code, 0);
  // Names are unique (7 is a unit modulo 1009), so that every order is a total one.
  const auto name = [](int n) { return (n % 3 == 0 ? "PECA " : "OUTRA ") + std::to_string(n * 7 % 1009); };
  const auto group = [](int n) { return n % 23; };
  for (int n = 1; n <= kRows; ++n) {
    ASSERT_EQ(Run("INSERT INTO T09_PECA (T09_Nome, T09_Grupo, T09_Nota) VALUES ('" + name(n) + "', " +
                  std::to_string(group(n)) + ", 'nota " + std::to_string(n) + "')")
                  .Code,
              0);
  }
  const auto isPeca = [&](int n) { return name(n).rfind("PECA", 0) == 0; };
  std::vector<int> matches;
  for (int n = 1; n <= kRows; ++n)
    if (isPeca(n))
      matches.push_back(n);
  const auto rows = [&](const std::vector<int>& numbers, bool withNote = false) {
    std::string text = withNote ? "T09_Num\tT09_Nome\tT09_Nota\n" : "T09_Num\tT09_Nome\n";
    for (int n : numbers)
      text += std::to_string(n) + "\t" + name(n) + (withNote ? "\tnota " + std::to_string(n) : "") + "\n";
    return text;
  };
  std::vector<int> byNameDesc = matches;
  std::sort(byNameDesc.begin(), byNameDesc.end(), [&](int a, int b) { return name(a) > name(b); });
  std::set<int> groups;
  for (int n : matches)
    groups.insert(group(n));
  std::string distinctGroups = "T09_Grupo\n";
  for (int g : groups)
    distinctGroups += std::to_string(g) + "\n";
  std::vector<int> first10(matches.begin(), matches.begin() + 10), pecaOne;
  for (int n : matches)
    if (name(n).rfind("PECA 1", 0) == 0)
      pecaOne.push_back(n);
  struct TCase {
    std::string Sql;
    std::string Rows;
  };
  const std::string select = "SELECT T09_Num, T09_Nome FROM T09_PECA WHERE T09_Nome LIKE 'PECA%'";
  const TCase cases[] = {
      {select, rows(matches)},
      {select + " TOP 10", rows(first10)},
      {select + " ORDER BY T09_Nome DESC", rows(byNameDesc)},
      {"SELECT DISTINCT T09_Grupo FROM T09_PECA WHERE T09_Nome LIKE 'PECA%' ORDER BY T09_Grupo",
       distinctGroups},
      {"SELECT T09_Num, T09_Nome, T09_Nota FROM T09_PECA WHERE T09_Nome LIKE 'PECA 1%'", rows(pecaOne, true)},
  };
  TDataEngine& engine = DataEngine();
  struct TRestoreCache {
    TDataEngine& Engine;
    int32_t Bytes;
    ~TRestoreCache() { Engine.MaxDataBufferSize = Bytes; }
  } restoreCache{engine, engine.MaxDataBufferSize};
  engine.MaxDataBufferSize = 4000;
  TDataCursor* result = nullptr;
  for (const TCase& c : cases)
    ExpectRowsOnEachRun(c.Sql, c.Rows, result);
  // A result kept as a table of its own: the rows read back from its files.
  TQueryStatement& into =
      Prepare("SELECT T09_Num, T09_Nome INTO T09_COPIA FROM T09_PECA WHERE T09_Nome LIKE 'PECA%'");
  EXPECT_EQ(Rows(into, result), rows(matches));
  ExpectStoredRows(result, true);
  statements.clear();
  TQueryStatement& copy = Prepare("SELECT T09_Num, T09_Nome FROM T09_COPIA");
  EXPECT_EQ(Rows(copy, result), rows(matches));
}

// An ORDER BY that no index of the source gives: the result holds its rows in its file in that order,
// so that a walk of its index reads the file from start to end. The rows and their order (equal values
// in the order the rows came, nulls, descending parts, a collation) are those of the same statement with
// a TOP that keeps every row, which puts each row through the result's index as it comes; a budget of a
// few rows puts them in order through a temporary file. Each run of a prepared statement alike.
TEST_F(SelectResults, AnOrderedResultHoldsItsRowsInItsOrderInItsFile) {
  EXPECT_EQ(Run("CREATE TABLE T09_PECA (T09_Num AUTOINC, T09_Nome VARCHAR(40), T09_Grupo INTEGER, "
                "T09_Valor FLOAT, Locale Code 1046)")
                .Code,
            0);
  EXPECT_EQ(Run("CREATE INDEX I09_GRUPO ON T09_PECA (T09_Grupo)").Code, 0);
  // CP1252 names that only the collation orders; an empty name is null.
  const char* const names[] = {"\301baco", "abacate",    "Zebra", "\351clair", "\311den",
                               "zinco",    "Ma\347\343", "maca",  ""};
  for (int n = 1; n <= 300; ++n) {
    const std::string name = names[n * 7 % std::size(names)];
    ASSERT_EQ(Run("INSERT INTO T09_PECA (T09_Nome, T09_Grupo, T09_Valor) VALUES (" +
                  (name.empty() ? std::string("NULL") : "'" + name + "'") + ", " +
                  (n % 11 == 0 ? std::string("NULL") : std::to_string(n % 5)) + ", " +
                  std::to_string((n * 37 % 101) / 4.0) + ")")
                  .Code,
              0);
  }
  const std::string select = "SELECT T09_Num, T09_Nome, T09_Grupo, T09_Valor FROM T09_PECA ";
  const char* const clauses[] = {
      "ORDER BY T09_Grupo",
      "ORDER BY T09_Grupo DESC, T09_Nome",
      "ORDER BY T09_Nome",
      "ORDER BY T09_Nome DESC, T09_Valor",
      "WHERE T09_Grupo >= 2 ORDER BY T09_Nome, T09_Grupo DESC",
  };
  // The record IDs of the result's rows as a walk of `indexPos` meets them.
  const auto recordIDs = [](TDataCursor& result, uint8_t indexPos) {
    std::vector<int32_t> ids;
    std::vector<uint8_t> record(result.RecordSize());
    result.SetIndexPos(indexPos);
    result.SetToBegin();
    while (result.GetNextRecord(record.data()) == 0)
      ids.push_back(GetRecordID(record.data()));
    result.SetIndexPos(0);
    return ids;
  };
  for (const char* clause : clauses) {
    SCOPED_TRACE(clause);
    TDataCursor* result = nullptr;
    const std::string expected = Rows(Prepare(select + clause + " TOP 1000"), result);
    ASSERT_GT(std::count(expected.begin(), expected.end(), '\n'), 100);
    TQueryStatement& statement = Prepare(select + clause);
    for (const size_t budget : {TDataQuery::kDefaultOrderedResultBudget, size_t(2048), size_t(2048)}) {
      statement.DataQuery()->SetOrderedResultBudget(budget);
      EXPECT_EQ(Rows(statement, result), expected) << budget;
      const std::vector<int32_t> inIndexOrder = recordIDs(*result, 0);
      EXPECT_EQ(recordIDs(*result, kPhysicalOrderPos), inIndexOrder) << budget;
      EXPECT_EQ(inIndexOrder.size(), static_cast<size_t>(result->RecordCount()));
      ExpectStoredRows(result, false);
    }
  }
}

TEST_F(SelectResults, ALiveRequestThatNeedsOrderingIsCanned) {
  TQueryStatement& statement = NewStatement();
  statement.SetWantLiveResult(true);
  statement.PrepareStatement("SELECT DISTINCT T04_NumGrupo FROM T04_MATE ORDER BY T04_NumGrupo DESC");
  EXPECT_FALSE(statement.DataQuery()->IsLiveResult());
  TDataCursor* result = nullptr;
  EXPECT_EQ(Rows(statement, result), "T04_NumGrupo\n3\n2\n1\n0\n");
  EXPECT_TRUE(result->ResultSet());
  // Run again: a new result, the same rows.
  EXPECT_EQ(Rows(statement, result), "T04_NumGrupo\n3\n2\n1\n0\n");
}

} // namespace select_results_test
} // namespace qorvan
