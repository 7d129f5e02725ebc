// SELECT results seen through the statement: where the canned result table lives and when it goes,
// what COUNT(*) and TOP read from the source table, and a live request that must be canned.

#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/os_fault_injector.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/qsql/qsql_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace qorvan {
namespace {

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
  test::TempDir privateDir;
};

TEST_F(SelectResults, TheResultIsATemporaryTableOfThePrivateFolderGoneWithTheStatement) {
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
  EXPECT_GT(files(), 0u);
  statements.clear();
  EXPECT_EQ(files(), 0u);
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

} // namespace
} // namespace qorvan
