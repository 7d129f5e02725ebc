// LIKE in WHERE clauses: each row tested against a pattern prepared once per execution, with the
// engine's own rules (case counts, marks ignored only under a locale, NULL never matches and NOT LIKE
// of NULL holds), an escape character, and a parameter pattern that changes between executions.

#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_definition.h"
#include "tests/engine/sql/sql_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorvan {
namespace {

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
      {"Nome LIKE '%'", {1, 2, 3, 5, 6, 7}},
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

} // namespace
} // namespace qorvan
