// IN sub-selects and UNION, INTERSECT, EXCEPT seen from the result cursors: what the sub-select's
// result cursor is asked per outer row, and what a merge leaves in the result table (rows only: no
// Merge index, no visible marker column), over repeated executions of one prepared statement.

#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/sql/sql_fixture.h"
#include "programs/qsql/qsql_output.h"

#include <sstream>
#include <string>
#include <vector>

namespace qorvan {
namespace set_operations_test {

class SetOperations : public test::SqlFixture {
protected:
  SetOperations() {
    InstallSharedIndexFile();
    EXPECT_EQ(Run("CREATE TABLE T04_MATE (T04_NumMaterial INTEGER, T04_NumGrupo INTEGER, "
                  "PRIMARY KEY (T04_NumMaterial))")
                  .Code,
              0);
    EXPECT_EQ(Run("CREATE TABLE T20_SAI2 (T20_NumSaida INTEGER, T20_NumMaterial INTEGER, "
                  "PRIMARY KEY (T20_NumSaida))")
                  .Code,
              0);
    for (int material = 1; material <= kMaterials; ++material)
      EXPECT_EQ(Run("INSERT INTO T04_MATE VALUES (" + std::to_string(material) + ", " +
                    std::to_string(material % 3) + ")")
                    .Code,
                0);
    // Issues of every fourth material, material 8 twice.
    int issue = 0;
    for (int material : {4, 8, 8, 12, 16, 20, 24, 28, 32, 36, 40})
      EXPECT_EQ(Run("INSERT INTO T20_SAI2 VALUES (" + std::to_string(++issue) + ", " +
                    std::to_string(material) + ")")
                    .Code,
                0);
  }

  static constexpr int kMaterials = 40;
};

// The sub-select runs once per execution; its result cursor gets one filter, which every later outer
// row only resets. A second execution builds it again on the emptied and refilled result.
TEST_F(SetOperations, InSubSelectFiltersItsResultOncePerRunAndResetsItPerOuterRow) {
  TQueryStatement& statement = Prepare("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumMaterial <= 21 AND "
                                       "T04_NumMaterial NOT IN (SELECT T20_NumMaterial FROM T20_SAI2)");
  const std::vector<int32_t> expected{1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 21};
  int64_t added = 0;
  int64_t resets = 0;
  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(FirstColumnIntegers(statement), expected) << "run " << run;
    const TDataQuery& subQuery = *statement.DataQuery()->SubQueries().front();
    ASSERT_NE(subQuery.ResultTable(), nullptr);
    EXPECT_EQ(subQuery.ResultTable()->TotalRecordCount(), 11) << "the sub-select's rows, canned";
    EXPECT_EQ(subQuery.ResultTable()->FiltersAdded() - added, 1) << "run " << run;
    // The key range is a filter of the materials: only their first 21 rows are candidates.
    EXPECT_EQ(subQuery.ResultTable()->FilterResets() - resets, 20) << "run " << run;
    added = subQuery.ResultTable()->FiltersAdded();
    resets = subQuery.ResultTable()->FilterResets();
  }
}

// INTERSECT ALL and EXCEPT ALL count duplicates; the merge leaves only rows behind, and the prepared
// statement gives the same rows again.
TEST_F(SetOperations, MergesLeaveRowsOnlyAndRepeat) {
  const struct {
    const char* text;
    std::vector<int32_t> rows;
  } cases[] = {
      {"SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_NumMaterial < 20 INTERSECT ALL SELECT T20_NumMaterial "
       "FROM T20_SAI2 WHERE T20_NumMaterial IN (8, 16)",
       {8, 8, 16}},
      {"SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_NumMaterial < 20 INTERSECT SELECT T20_NumMaterial "
       "FROM "
       "T20_SAI2 WHERE T20_NumMaterial IN (8, 16)",
       {8, 16}},
      {"SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_NumMaterial < 20 INTERSECT ALL SELECT T04_NumMaterial "
       "FROM "
       "T04_MATE WHERE T04_NumGrupo = 2",
       {8}},
      {"SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_NumMaterial < 20 EXCEPT ALL SELECT T04_NumMaterial "
       "FROM "
       "T04_MATE WHERE T04_NumMaterial IN (8, 12)",
       {4, 8, 16}},
      {"SELECT T04_NumGrupo FROM T04_MATE UNION SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_NumMaterial > "
       "30 "
       "ORDER BY 1 DESC",
       {40, 36, 32, 2, 1, 0}},
  };
  for (const auto& c : cases) {
    TQueryStatement& statement = Prepare(c.text);
    for (int run = 1; run <= 2; ++run) {
      EXPECT_EQ(FirstColumnIntegers(statement), c.rows) << c.text << " (run " << run << ")";
      const TDataCursor& result = *statement.DataQuery()->ResultTable();
      EXPECT_EQ(result.IndexCount(), 0) << c.text << ": the Merge index is dropped";
      EXPECT_EQ(result.FieldCount(), 1) << c.text << ": the marker column stays hidden";
    }
  }
}

// A merged query's rows join the result in the merged result's own primary order: here its record
// IDs, copied from the driver. The rows are read straight from its data file only where they lie
// there in that order; a driver read through an index, or whose physical order left the record-ID
// order after a delete let a later record into an earlier slot, must not change the order.
TEST_F(SetOperations, MergedRowsFollowTheMergedResultsRecordIDs) {
  constexpr int kRows = 60;
  ASSERT_EQ(Run("CREATE TABLE T_ORDEM (K INTEGER, V INTEGER, PRIMARY KEY (K))").Code, 0);
  ASSERT_EQ(Run("CREATE INDEX I_ORDEM_V ON T_ORDEM (V)").Code, 0);
  // V falls as the record IDs rise: the index on V reads the rows in the opposite order.
  const auto writeRows = [&] {
    for (int k = 1; k <= kRows; ++k)
      ASSERT_EQ(
          Run("INSERT INTO T_ORDEM VALUES (" + std::to_string(k) + ", " + std::to_string(kRows + 1 - k) + ")")
              .Code,
          0);
  };
  writeRows();
  std::vector<int32_t> descending;
  for (int v = kRows; v >= 1; --v)
    descending.push_back(v);
  // Nothing of the first query: the merged rows alone, in the order its result gives them (record IDs).
  const std::string first = "SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_NumMaterial > 1000 UNION ";
  const struct {
    const char* branch;
    const char* how;
  } cases[] = {
      {"SELECT V FROM T_ORDEM WHERE V >= 1", "a condition on the indexed column V"},
      {"SELECT V FROM T_ORDEM WHERE K >= 1", "a condition on the key column K"},
      {"SELECT V FROM T_ORDEM WHERE V + 0 >= 1", "a condition the driver scans for"},
      {"SELECT DISTINCT V FROM T_ORDEM WHERE V + 0 >= 1",
       "a DISTINCT branch, its rows waiting for their look-ups"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FirstColumnIntegers(Prepare(first + c.branch)), descending) << c.how;

  // A later record (record ID 61, V 0) in the slot of a deleted one (K 2, V 59): read physically, the
  // driver gives record IDs out of order.
  ASSERT_EQ(Run("DELETE FROM T_ORDEM WHERE K = 2").Code, 0);
  ASSERT_EQ(Run("INSERT INTO T_ORDEM VALUES (61, 0)").Code, 0);
  std::vector<int32_t> afterDelete;
  for (int v = kRows; v >= 0; --v)
    if (v != kRows - 1)
      afterDelete.push_back(v);
  for (const auto& c : cases)
    EXPECT_EQ(FirstColumnIntegers(Prepare(
                  first + std::string(c.branch).replace(std::string(c.branch).find(">= 1"), 4, ">= 0"))),
              afterDelete)
        << c.how << ", after the delete";

  // Every row deleted and written again: the freed slots are refilled from the last one, so the
  // driver's physical order is the opposite of its record IDs'.
  ASSERT_EQ(Run("DELETE FROM T_ORDEM WHERE K >= 0").Code, 0);
  writeRows();
  for (const auto& c : cases)
    EXPECT_EQ(FirstColumnIntegers(Prepare(first + c.branch)), descending) << c.how << ", written again";
}

// Rows the merged result holds in its primary order, or in the opposite one, are merged without
// reading its index: its index file is read far fewer times than it has rows (through the index, each
// row costs page gets).
TEST_F(SetOperations, MergedRowsInPrimaryOrderAreReadWithoutTheirIndex) {
  ASSERT_EQ(Run("CREATE TABLE T_MUITOS (N INTEGER)").Code, 0);
  ASSERT_EQ(Run("INSERT INTO T_MUITOS VALUES (0)").Code, 0);
  for (int rows = 1; rows < 2048; rows *= 2)
    ASSERT_EQ(Run("INSERT INTO T_MUITOS SELECT N + " + std::to_string(rows) + " FROM T_MUITOS").Code, 0);
  // The result is ordered by the materials' key column: 0 to 2047, materials 1 to 40 once.
  std::vector<int32_t> expected(2048);
  for (int32_t n = 0; n < 2048; ++n)
    expected[static_cast<size_t>(n)] = n;
  const auto merge = [&](const char* how) {
    TQueryStatement& statement =
        Prepare("SELECT T04_NumMaterial FROM T04_MATE UNION SELECT N FROM T_MUITOS WHERE N >= 0");
    EXPECT_EQ(FirstColumnIntegers(statement), expected) << how;
    const TDataCursor& merged = *statement.DataQuery()->MergeQueries().front()->ResultTable();
    EXPECT_EQ(merged.TotalRecordCount(), 2048) << how;
    const TIndexFile& index = IndexFileOf(*merged.DataTable());
    const int64_t pageGets = int64_t(index.CacheHits()) + index.CacheMisses();
    EXPECT_LT(pageGets * 4, 2048) << how << ": " << pageGets << " index page gets for 2048 merged rows";
  };
  merge("record IDs rising in the data file");
  // Written again into the freed slots, from the last one down: record IDs falling.
  ASSERT_EQ(Run("CREATE TABLE T_COPIA (N INTEGER)").Code, 0);
  ASSERT_EQ(Run("INSERT INTO T_COPIA SELECT N FROM T_MUITOS").Code, 0);
  ASSERT_EQ(Run("DELETE FROM T_MUITOS WHERE N >= 0").Code, 0);
  ASSERT_EQ(Run("INSERT INTO T_MUITOS SELECT N FROM T_COPIA").Code, 0);
  merge("record IDs falling in the data file");
}

// A row copied byte for byte keeps the hash its own result gave it; a column of another type is
// converted and hashed again. Either way the Merge index (no memory for the rows) and the rows kept
// in memory find the same duplicates.
TEST_F(SetOperations, CopiedAndConvertedRowsFindTheirDuplicates) {
  ASSERT_EQ(Run("CREATE TABLE T_VARIOS (C AUTOINC, I INTEGER, F FLOAT, T VARCHAR(8), B BOOLEAN, "
                "PRIMARY KEY (C))")
                .Code,
            0);
  for (const char* row :
       {"1, 1.5, 'um', TRUE", "2, NULL, 'dois  ', FALSE", "3, 3, NULL, NULL", "NULL, 4, 'um', TRUE"})
    ASSERT_EQ(Run(std::string("INSERT INTO T_VARIOS (I, F, T, B) VALUES (") + row + ")").Code, 0);
  const struct {
    const char* text;
    const char* rows;
  } cases[] = {
      // Auto-increment against integer columns: the same bytes.
      {"SELECT C FROM T_VARIOS UNION SELECT I FROM T_VARIOS", "C\n\\N\n1\n2\n3\n4\n"},
      {"SELECT I, T, B FROM T_VARIOS UNION SELECT I, T, B FROM T_VARIOS WHERE C > 1",
       "I\tT\tB\n1\tum\tTrue\n2\tdois\tFalse\n3\t\\N\t\\N\n\\N\tum\tTrue\n"},
      // The rows UNION ALL appended are the first result's own duplicates for the UNION after it.
      {"SELECT T FROM T_VARIOS UNION ALL SELECT T FROM T_VARIOS WHERE C > 2 UNION SELECT T FROM T_VARIOS",
       "T\num\ndois\n\\N\n"},
      // Integers into a float column are converted.
      {"SELECT F FROM T_VARIOS UNION SELECT I FROM T_VARIOS", "F\n1.5\n\\N\n3\n4\n1\n2\n"},
  };
  for (const auto& c : cases)
    for (const size_t budget : {TResultRowSet::kDefaultMemoryBudget, size_t{0}}) {
      TQueryStatement& statement = Prepare(c.text);
      statement.DataQuery()->SetResultRowSetBudget(budget);
      TDataCursor* result = nullptr;
      std::string plan;
      statement.ExecuteStatement(result, {}, false, plan);
      ASSERT_NE(result, nullptr);
      std::ostringstream rows;
      PrintResultRows(*result, rows);
      EXPECT_EQ(rows.str(), c.rows) << c.text << " with a budget of " << budget;
    }
}

} // namespace set_operations_test
} // namespace qorvan
