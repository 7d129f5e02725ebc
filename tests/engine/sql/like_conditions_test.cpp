// LIKE in WHERE clauses: each row tested against a pattern prepared once per execution, with the
// engine's own rules (case counts, marks ignored only under a locale, NULL never matches and NOT LIKE
// of NULL holds, but a pattern of nothing but % keeps every row or none), an escape character, and a
// parameter pattern that changes between executions.

#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_definition.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace qorvan {
namespace like_conditions_test {

class LikeConditions : public test::SqlFixture {
protected:
  LikeConditions() {
    InstallSharedIndexFile();
    EXPECT_EQ(Run("CREATE TABLE nomes (Id INTEGER, Nome VARCHAR(20), PRIMARY KEY (Id))").Code, 0);
    const char* names[] = {"'INOX 10%'", "'inox'", "'A\xc7O INOX'", "NULL", "'A_B'", "'AXB'", "'caf\xe9'"};
    int id = 0;
    for (const char* name : names)
      EXPECT_EQ(Run("INSERT INTO nomes VALUES (" + std::to_string(++id) + ", " + name + ")").Code, 0);
  }
};

TEST_F(LikeConditions, RowsOfEachPattern) {
  struct Case {
    std::string Where;
    std::vector<int32_t> Ids;
  } cases[] = {
      {"Nome LIKE '%INOX%'", {1, 3}},
      {"Nome LIKE '%inox'", {2}},
      {"Nome NOT LIKE '%INOX%'", {2, 4, 5, 6, 7}}, // NOT LIKE of NULL holds
      // A pattern of nothing but % is the comparison of two TRUE constants: every row, NULL too.
      {"Nome LIKE '%'", {1, 2, 3, 4, 5, 6, 7}},
      {"Nome LIKE '%%'", {1, 2, 3, 4, 5, 6, 7}},
      {"Nome NOT LIKE '%'", {}},
      {"Nome LIKE ''", {}},
      {"Nome LIKE 'A_B'", {5, 6}},
      {"Nome LIKE 'A!_B' ESCAPE '!'", {5}},
      {"Nome LIKE '%!%' ESCAPE '!'", {1}},
      {"Nome LIKE '%!%%' ESCAPE '!'", {1}},
      {"Nome LIKE '_%X%_'", {1, 6}}, // an X with a character on each side
      {"Nome LIKE 'cafe'", {}},
      {"Nome LIKE 'cafe' LOCALE CODE 1046", {7}}, // marks are ignored under a locale
      {"Nome LIKE 'ACO%' LOCALE CODE 1046", {3}},
      {"Nome LIKE 'aco%' LOCALE CODE 1046", {}}, // case still counts
      {"Nome LIKE '%INOX%' OR Nome LIKE 'a%'", {1, 3}},
  };
  for (const Case& c : cases) {
    // The WHERE clause comes before LOCALE.
    TQueryStatement& statement = Prepare("SELECT Id FROM nomes WHERE " + c.Where);
    EXPECT_EQ(FirstColumnIntegers(statement), c.Ids) << c.Where;
    EXPECT_EQ(FirstColumnIntegers(statement), c.Ids) << c.Where << " (second run)";
  }
}

// The prepared pattern follows the parameter's value at each execution.
TEST_F(LikeConditions, AParameterPatternIsTakenAgainAtEachExecution) {
  TQueryStatement& statement = Prepare("SELECT Id FROM nomes WHERE Nome LIKE ?");
  struct Step {
    const char* Pattern; // nullptr: NULL
    std::vector<int32_t> Ids;
  } steps[] = {{"%INOX%", {1, 3}}, {"A%", {3, 5, 6}}, {nullptr, {}}, {"%INOX%", {1, 3}}, {"in%", {2}}};
  for (const Step& step : steps) {
    TFieldDefinition definition;
    definition.DataType = dtString;
    definition.DataSize = 21;
    definition.Offset = 0;
    uint8_t buffer[22] = {};
    buffer[0] = step.Pattern != nullptr;
    if (step.Pattern != nullptr)
      std::strncpy(reinterpret_cast<char*>(buffer + 1), step.Pattern, 20);
    TStatementParameters parameters;
    parameters.Definitions.push_back(&definition);
    parameters.RecordBuffer = buffer;
    EXPECT_EQ(FirstColumnIntegers(statement, parameters), step.Ids) << (step.Pattern ? step.Pattern : "NULL");
  }
}

// A prefix LIKE an index answers, prepared once: its set is kept from run to run while nothing it rests
// on has moved, and every change of the table made here or by another process shows in the next run.
// Ids 1 to 20 are named "A01", "B02", "A03", ...: more rows pass 'A%' than a look-up reads by key.
class KeptLikeSets : public test::SqlFixture {
protected:
  KeptLikeSets() {
    InstallSharedIndexFile();
    EXPECT_EQ(Run("CREATE TABLE pecas (Id INTEGER, Nome VARCHAR(20), Qtd INTEGER, PRIMARY KEY (Id))").Code,
              0);
    EXPECT_EQ(Run("CREATE INDEX I_NOME ON pecas (Nome)").Code, 0);
    for (int id = 1; id <= 20; ++id) {
      const std::string name =
          (id % 2 == 1 ? "A" : "B") + std::string(id < 10 ? "0" : "") + std::to_string(id);
      EXPECT_EQ(Run("INSERT INTO pecas VALUES (" + std::to_string(id) + ", '" + name + "', 0)").Code, 0);
    }
  }
  // The odd ids 1 to 19 with `added` and without `removed`, in order.
  static std::vector<int32_t> OddIds(std::vector<int32_t> added = {},
                                     const std::vector<int32_t>& removed = {}) {
    for (int32_t id = 1; id <= 19; id += 2)
      added.push_back(id);
    std::erase_if(added,
                  [&](int32_t id) { return std::find(removed.begin(), removed.end(), id) != removed.end(); });
    std::sort(added.begin(), added.end());
    return added;
  }
  struct TStep {
    std::vector<std::string> Changes; // run before the query
    std::vector<int32_t> Ids;
  };
  // Runs the steps on `statement` and gives the sets its driver's cursor built over them.
  int64_t RunSteps(TQueryStatement& statement, const std::vector<TStep>& steps) {
    const TDataCursor& cursor = *statement.DataQuery()->MasterSourceTable()->DataCursor();
    const int64_t before = cursor.FilterSetsBuilt();
    for (const TStep& step : steps) {
      for (const std::string& change : step.Changes)
        EXPECT_EQ(Run(change).Code, 0) << change;
      EXPECT_EQ(FirstColumnIntegers(statement), step.Ids)
          << (step.Changes.empty() ? "(no change)" : step.Changes.back());
    }
    return cursor.FilterSetsBuilt() - before;
  }
  static constexpr const char* kQuery = "SELECT Id FROM pecas WHERE Nome LIKE 'A%'";
};

TEST_F(KeptLikeSets, RunsWithNothingChangedBuildTheSetOnce) {
  TQueryStatement& statement = Prepare(kQuery);
  EXPECT_EQ(RunSteps(statement, {{{}, OddIds()}, {{}, OddIds()}, {{}, OddIds()}}), 1);
}

TEST_F(KeptLikeSets, EveryChangeOfThisSessionShowsInTheNextRun) {
  TQueryStatement& statement = Prepare(kQuery);
  RunSteps(statement, {
                          {{}, OddIds()},
                          {{"UPDATE pecas SET Qtd = 7 WHERE Id = 3"}, OddIds()},
                          {{"INSERT INTO pecas VALUES (21, 'ALFACE', 0)"}, OddIds({21})},
                          {{"UPDATE pecas SET Nome = 'BUCHA' WHERE Id = 3"}, OddIds({21}, {3})},
                          {{"UPDATE pecas SET Nome = 'ARAME' WHERE Id = 4"}, OddIds({4, 21}, {3})},
                          {{"DELETE FROM pecas WHERE Id = 5"}, OddIds({4, 21}, {3, 5})},
                          // A rolled-back transaction and one after it that changes as much elsewhere: the
                          // table's headers count the same changes, but the set is not the first one's.
                          {{"START TRANSACTION", "UPDATE pecas SET Nome = 'AGULHA' WHERE Id = 2"},
                           OddIds({2, 4, 21}, {3, 5})},
                          {{"ROLLBACK", "START TRANSACTION", "UPDATE pecas SET Nome = 'AGULHA' WHERE Id = 6"},
                           OddIds({4, 6, 21}, {3, 5})},
                          {{"ROLLBACK"}, OddIds({4, 21}, {3, 5})},
                          {{"START TRANSACTION", "UPDATE pecas SET Nome = 'AGULHA' WHERE Id = 2", "COMMIT"},
                           OddIds({2, 4, 21}, {3, 5})},
                      });
}

TEST_F(KeptLikeSets, ACommitOfAnotherProcessShowsInTheNextRun) {
  test::CreateStockTable(*directory, "stock");
  TQueryStatement& statement = Prepare(kQuery);
  EXPECT_EQ(FirstColumnIntegers(statement), OddIds());
  test::ChildProcess process;
  ASSERT_EQ(process.Call("sql_open " + Folder() + " shared"), "ok");
  ASSERT_EQ(process.Call("sql UPDATE pecas SET Nome = 'ALMOFADA' WHERE Id = 6"), "ok");
  EXPECT_EQ(FirstColumnIntegers(statement), OddIds({6}));
  ASSERT_EQ(process.Call("sql DELETE FROM pecas WHERE Id = 1"), "ok");
  EXPECT_EQ(FirstColumnIntegers(statement), OddIds({6}, {1}));
  ASSERT_EQ(process.Call("sql_close"), "ok");
  EXPECT_EQ(process.Finish(), 0);
}

// A change of columns no index holds leaves the set as a rebuild would make it: it is kept, whether
// this session or another process made the change; a key change after them still shows.
TEST_F(KeptLikeSets, ChangesOfOtherColumnsKeepTheSet) {
  test::CreateStockTable(*directory, "stock");
  TQueryStatement& statement = Prepare(kQuery);
  EXPECT_EQ(RunSteps(statement, {{{}, OddIds()},
                                 {{"UPDATE pecas SET Qtd = 7 WHERE Id = 3"}, OddIds()},
                                 {{"UPDATE pecas SET Qtd = Qtd + 1"}, OddIds()}}),
            1);
  const TDataCursor& cursor = *statement.DataQuery()->MasterSourceTable()->DataCursor();
  const int64_t built = cursor.FilterSetsBuilt();
  test::ChildProcess process;
  ASSERT_EQ(process.Call("sql_open " + Folder() + " shared"), "ok");
  ASSERT_EQ(process.Call("sql UPDATE pecas SET Qtd = 9 WHERE Id < 10"), "ok");
  EXPECT_EQ(FirstColumnIntegers(statement), OddIds());
  EXPECT_EQ(cursor.FilterSetsBuilt(), built);
  ASSERT_EQ(process.Call("sql UPDATE pecas SET Nome = 'ALMOFADA', Qtd = 1 WHERE Id = 6"), "ok");
  EXPECT_EQ(FirstColumnIntegers(statement), OddIds({6}));
  EXPECT_GT(cursor.FilterSetsBuilt(), built);
  ASSERT_EQ(process.Call("sql_close"), "ok");
  EXPECT_EQ(process.Finish(), 0);
}

TEST_F(KeptLikeSets, AParameterPatternBuildsTheSetAgainOnlyWhenItChanges) {
  TQueryStatement& statement = Prepare("SELECT Id FROM pecas WHERE Nome LIKE ?");
  struct TRun {
    const char* Pattern;
    std::vector<int32_t> Ids;
  } runs[] = {{"A%", OddIds()},
              {"A0%", {1, 3, 5, 7, 9}},
              {"A0%", {1, 3, 5, 7, 9}},
              {"A%", OddIds()},
              {"B1%", {10, 12, 14, 16, 18}},
              {"B%", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
              {"B%", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}}};
  const TDataCursor& cursor = *statement.DataQuery()->MasterSourceTable()->DataCursor();
  const int64_t before = cursor.FilterSetsBuilt();
  for (const TRun& run : runs) {
    TFieldDefinition definition;
    definition.DataType = dtString;
    definition.DataSize = 21;
    definition.Offset = 0;
    uint8_t buffer[22] = {1};
    std::strncpy(reinterpret_cast<char*>(buffer + 1), run.Pattern, 20);
    TStatementParameters parameters;
    parameters.Definitions.push_back(&definition);
    parameters.RecordBuffer = buffer;
    EXPECT_EQ(FirstColumnIntegers(statement, parameters), run.Ids) << run.Pattern;
  }
  // Each new pattern built a set; a repeated one read its few rows by key or kept its set.
  EXPECT_EQ(cursor.FilterSetsBuilt() - before, 5);
}

} // namespace like_conditions_test
} // namespace qorvan
