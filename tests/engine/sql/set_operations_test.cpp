// IN sub-selects and UNION, INTERSECT, EXCEPT seen from the result cursors: what the sub-select's
// result cursor is asked per outer row, and what a merge leaves in the result table (rows only: no
// Merge index, no visible marker column), over repeated executions of one prepared statement.

#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/sql/data_query.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/sql/sql_fixture.h"

#include <string>
#include <vector>

namespace qorvan {
namespace {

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
// row only resets. A second execution builds it again on the new result.
TEST_F(SetOperations, InSubSelectFiltersItsResultOncePerRunAndResetsItPerOuterRow) {
  TQueryStatement& statement = Prepare("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumMaterial <= 21 AND "
                                       "T04_NumMaterial NOT IN (SELECT T20_NumMaterial FROM T20_SAI2)");
  const std::vector<int32_t> expected{1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 21};
  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(FirstColumnIntegers(statement), expected) << "run " << run;
    const TDataQuery& subQuery = *statement.DataQuery()->SubQueries().front();
    ASSERT_NE(subQuery.ResultTable(), nullptr);
    EXPECT_EQ(subQuery.ResultTable()->TotalRecordCount(), 11) << "the sub-select's rows, canned";
    EXPECT_EQ(subQuery.ResultTable()->FiltersAdded(), 1) << "run " << run;
    // The key range is a filter of the materials: only their first 21 rows are candidates.
    EXPECT_EQ(subQuery.ResultTable()->FilterResets(), 20) << "run " << run;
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

} // namespace
} // namespace qorvan
