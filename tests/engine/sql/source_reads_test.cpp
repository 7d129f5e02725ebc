// How a statement tests its source rows: a comparison of a column with a constant, taken without the
// walk over the condition's tree, keeps the evaluator's NULL and conversion rules.

#include "engine/index/shared_index_file.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorvan {
namespace {

class SourceReads : public test::SqlFixture {
protected:
  SourceReads() {
    InstallSharedIndexFile();
    session.SetPrivateDirectory(privateDir.Path().string());
    EXPECT_EQ(
        Run("CREATE TABLE movs (Id INTEGER, Grp INTEGER, Qtd FLOAT, Ok BOOLEAN, PRIMARY KEY (Id))").Code, 0);
    const char* rows[] = {"1, 1, 9, TRUE", "2, NULL, 9.5, TRUE", "3, 3, NULL, NULL", "4, 0, -1, FALSE",
                          "5, 9, 0, FALSE"};
    for (const char* row : rows)
      EXPECT_EQ(Run(std::string("INSERT INTO movs VALUES (") + row + ")").Code, 0);
  }
  ~SourceReads() override { statements.clear(); }

  test::TempDir privateDir;
};

TEST_F(SourceReads, AColumnComparedWithAConstantFollowsTheEnginesNullAndConversionRules) {
  struct Case {
    std::string Where;
    std::vector<int32_t> Ids;
  } cases[] = {
      {"Qtd = 9", {1}},
      {"9 = Qtd", {1}},
      {"Qtd <> 9", {2, 3, 4, 5}}, // a NULL differs from every value
      {"Qtd > 0", {1, 2}},
      {"Qtd < 0.5", {4, 5}}, // and is neither below nor above one
      {"0 >= Qtd", {4, 5}},
      {"Qtd <= -1", {4}},
      {"Grp = 0", {4}}, // a NULL integer is no 0
      {"Grp <> 0", {1, 2, 3, 5}},
      {"Grp = 9.0", {5}}, // integer against float
      {"Grp >= 3", {3, 5}},
      {"Ok = TRUE", {1, 2}},
      {"Ok <> TRUE", {3, 4, 5}},
      {"Qtd = NULL", {3}}, // NULL equals NULL
      {"Qtd <> NULL", {1, 2, 4, 5}},
  };
  for (const Case& c : cases) {
    TQueryStatement& statement = Prepare("SELECT Id FROM movs WHERE " + c.Where);
    EXPECT_EQ(FirstColumnIntegers(statement), c.Ids) << c.Where;
    EXPECT_EQ(FirstColumnIntegers(statement), c.Ids) << c.Where << " (second run)";
  }
}

} // namespace
} // namespace qorvan
