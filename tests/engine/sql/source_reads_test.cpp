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
namespace source_reads_test {

class SourceReads : public test::SqlFixture {
protected:
  SourceReads() {
    InstallSharedIndexFile();
    session.SetPrivateDirectory(privateDir.Path().string());
    EXPECT_EQ(Run("CREATE TABLE movs (Id INTEGER, Grp INTEGER, Qtd FLOAT, Ok BOOLEAN, Preco DECIMAL(10,2), "
                  "Peq SMALLINT, Nome VARCHAR(12), PRIMARY KEY (Id))")
                  .Code,
              0);
    const char* rows[] = {"1, 1, 9, TRUE, 2.5, 7", "2, NULL, 9.5, TRUE, NULL, -1",
                          "3, 3, NULL, NULL, 0, NULL", "4, 0, -1, FALSE, 9, 0", "5, 9, 0, FALSE, -2.25, 9"};
    for (const char* row : rows)
      EXPECT_EQ(Run(std::string("INSERT INTO movs VALUES (") + row + ", NULL)").Code, 0);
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
      {"Preco = 2.5", {1}}, // decimal against float
      {"Preco < 0", {5}},
      {"9 = Preco", {4}},
      {"Preco >= 0", {1, 3, 4}},
      {"Peq = -1", {2}}, // small integer against integer
      {"Peq <> 0", {1, 2, 3, 5}},
      {"Peq > Grp", {1}}, // two columns go the tree's way
  };
  for (const Case& c : cases) {
    TQueryStatement& statement = Prepare("SELECT Id FROM movs WHERE " + c.Where);
    EXPECT_EQ(FirstColumnIntegers(statement), c.Ids) << c.Where;
    EXPECT_EQ(FirstColumnIntegers(statement), c.Ids) << c.Where << " (second run)";
  }
}

// A scan tests `column op constant` and `column LIKE constant` on every row from where the column lies
// in the record: its definition is looked up once per run, not once per row, and a second run binds
// afresh.
TEST_F(SourceReads, AColumnTestedAgainstAConstantIsLookedUpOncePerRun) {
  constexpr int kRows = 200;
  for (int id = 6; id <= kRows; ++id)
    ASSERT_EQ(Run("INSERT INTO movs (Id, Qtd, Nome) VALUES (" + std::to_string(id) + ", " +
                  std::to_string(id % 10) + ", 'item " + std::to_string(id) + "')")
                  .Code,
              0);
  struct Case {
    std::string Where;
    std::vector<int32_t> Ids;
  } cases[] = {{"Qtd = 9", {1}}, {"Nome LIKE '%9_'", {}}};
  for (int id = 9; id <= kRows; id += 10)
    cases[0].Ids.push_back(id);
  for (int id = 90; id <= kRows; ++id)
    if (id / 10 % 10 == 9)
      cases[1].Ids.push_back(id);
  for (const Case& c : cases) {
    TQueryStatement& statement = Prepare("SELECT Id FROM movs WHERE " + c.Where);
    const TDataCursor& cursor = *statement.DataQuery()->MasterSourceTable()->DataCursor();
    for (int run = 0; run < 2; ++run) {
      const int64_t read = cursor.RecordsRead();
      const int64_t lookups = cursor.FieldDefinitionLookups();
      EXPECT_EQ(FirstColumnIntegers(statement), c.Ids) << c.Where << " run " << run;
      EXPECT_GE(cursor.RecordsRead() - read, kRows) << c.Where << " run " << run;
      EXPECT_LT(cursor.FieldDefinitionLookups() - lookups, kRows / 4) << c.Where << " run " << run;
    }
  }
}

// An INSERT leaves its cursor on the new record wherever it stood before: when another statement
// freed the record it stood on and most of the table, the next INSERT does not read the freed slots
// looking for a neighbour to stand on first.
TEST_F(SourceReads, AnInsertDoesNotSearchFreedSlotsForItsCursorsPlace) {
  constexpr int kRows = 300;
  for (int id = 6; id <= kRows; ++id)
    ASSERT_EQ(Run("INSERT INTO movs (Id, Qtd) VALUES (" + std::to_string(id) + ", 1)").Code, 0);
  TQueryStatement& insert = Prepare("INSERT INTO movs (Id, Qtd) VALUES (?, 2)");
  const TDataCursor& target = *insert.DataQuery()->MasterSourceTable()->DataCursor();
  const auto runInsert = [&](int32_t id) {
    test::TIntegerParameter parameter(id);
    TDataCursor* result = nullptr;
    std::string plan;
    const int64_t read = target.RecordsRead();
    EXPECT_EQ(test::CatchSqlError([&] {
                insert.ExecuteStatement(result, parameter.Parameters(), false, plan);
              }).Code,
              0);
    return target.RecordsRead() - read;
  };
  runInsert(1001);
  // Everything but the first rows goes, the inserted record with it.
  ASSERT_EQ(Run("DELETE FROM movs WHERE Id > 5").Code, 0);
  // The free slot the record takes, and nothing else.
  EXPECT_LE(runInsert(1002), 2);
  EXPECT_EQ(FirstColumnIntegers(Prepare("SELECT Id FROM movs WHERE Qtd = 2")), std::vector<int32_t>{1002});
  EXPECT_EQ(FirstColumnIntegers(Prepare("SELECT COUNT(*) FROM movs")), std::vector<int32_t>{6});
}

} // namespace source_reads_test
} // namespace qorvan
