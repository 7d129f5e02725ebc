// Runs of one prepared statement with parameters of the same or another type: the conditions are
// verified again only where the new parameters could change their outcome.

#include "engine/index/shared_index_file.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/query_statement.h"
#include "tests/engine/sql/sql_fixture.h"
#include "programs/qsql/qsql_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace qorvan {
namespace parameter_reruns_test {

using test::SqlFixture;
using test::TIntegerParameter;

// One VARCHAR(20) parameter (NULL when text is null).
class TTextParameter {
public:
  explicit TTextParameter(const char* text) {
    FDefinition.DataType = dtString;
    FDefinition.DataSize = 21;
    FDefinition.Offset = 0;
    FBuffer[0] = text != nullptr;
    if (text != nullptr)
      std::strncpy(reinterpret_cast<char*>(FBuffer + 1), text, 20);
    FParameters.Definitions.push_back(&FDefinition);
    FParameters.RecordBuffer = FBuffer;
  }
  const TStatementParameters& Parameters() const { return FParameters; }

private:
  TFieldDefinition FDefinition;
  uint8_t FBuffer[22] = {};
  TStatementParameters FParameters;
};

class ParameterRerunTest : public SqlFixture {
protected:
  ParameterRerunTest() { InstallSharedIndexFile(); }
};

TEST_F(ParameterRerunTest, RunsWithParametersOfTheSameShapeVerifyTheConditionsOnce) {
  CreateMaterials();
  TQueryStatement& statement = NewStatement();
  statement.PrepareStatement("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumMaterial = ?");
  const TDataQuery& query = *statement.DataQuery();
  struct TStep {
    int32_t Value;
    bool Null;
    std::vector<int32_t> Rows;
    int64_t Verifications; // in all, after the run
  };
  const TStep steps[] = {
      {5, false, {5}, 1}, {7, false, {7}, 1},   {99, false, {}, 1},   {5, true, {}, 2},
      {8, true, {}, 2},   {12, false, {12}, 3}, {13, false, {13}, 3},
  };
  for (const TStep& step : steps) {
    TIntegerParameter parameter(step.Value, step.Null);
    EXPECT_EQ(FirstColumnIntegers(statement, parameter.Parameters()), step.Rows) << step.Value;
    EXPECT_EQ(query.ConditionVerifications(), step.Verifications) << step.Value;
  }
}

// A parameter standing alone as a condition is compared with TRUE: every run's value decides, the
// first run's no more than any other, whichever comes first.
TEST_F(ParameterRerunTest, AParameterStandingAloneAsAConditionTakesEachRunsValue) {
  CreateMaterials();
  TQueryStatement& all = NewStatement();
  all.PrepareStatement("SELECT T04_NumMaterial FROM T04_MATE");
  const std::vector<int32_t> every = FirstColumnIntegers(all);
  ASSERT_GT(every.size(), 1u);
  for (const std::vector<int32_t>& values : {std::vector<int32_t>{1, 0, 1}, std::vector<int32_t>{0, 1, 0}}) {
    TQueryStatement& statement = NewStatement();
    statement.PrepareStatement("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumMaterial = 1 OR ?");
    for (int32_t value : values) {
      TIntegerParameter parameter(value, false);
      EXPECT_EQ(FirstColumnIntegers(statement, parameter.Parameters()),
                value != 0 ? every : std::vector<int32_t>{1})
          << value;
    }
  }
}

TEST_F(ParameterRerunTest, TextColumnsBesideAParameterAreComparedWhole) {
  // The text column's value on the last row of one run does not size its value on the next run.
  CreateMaterials();
  TQueryStatement& statement = NewStatement();
  statement.PrepareStatement("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NomeMaterial + '!' = 'M12!' "
                             "OR T04_NomeMaterial = 'M3' OR T04_NumMaterial = ?");
  const std::pair<int32_t, std::vector<int32_t>> steps[] = {
      {40, {3, 12, 40}}, {1, {1, 3, 12}}, {12, {3, 12}}, {39, {3, 12, 39}}};
  for (const auto& [key, rows] : steps) {
    TIntegerParameter parameter(key);
    EXPECT_EQ(FirstColumnIntegers(statement, parameter.Parameters()), rows) << key;
  }
  EXPECT_EQ(statement.DataQuery()->ConditionVerifications(), 1);
}

TEST_F(ParameterRerunTest, AParameterOfAnotherTypeIsCheckedAndRefusedAsOnItsFirstRun) {
  CreateMaterials();
  const std::string text = "SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumMaterial = ?";
  TTextParameter wrong("abc");
  TQueryStatement& fresh = NewStatement();
  fresh.PrepareStatement(text);
  const test::TSqlError expected =
      test::CatchSqlError([&] { FirstColumnIntegers(fresh, wrong.Parameters()); });
  ASSERT_NE(expected.Code, 0);

  TQueryStatement& statement = NewStatement();
  statement.PrepareStatement(text);
  {
    TIntegerParameter first(3);
    EXPECT_EQ(FirstColumnIntegers(statement, first.Parameters()), std::vector<int32_t>{3});
  }
  const test::TSqlError refused =
      test::CatchSqlError([&] { FirstColumnIntegers(statement, wrong.Parameters()); });
  EXPECT_EQ(refused.Code, expected.Code);
  EXPECT_EQ(refused.Text, expected.Text);
  EXPECT_EQ(refused.Line, expected.Line);
  EXPECT_EQ(refused.Column, expected.Column);
  // The refused run is not counted, and what it left is not trusted: the next integer run is checked
  // again (the second verification) and answers, the one after it is not.
  TIntegerParameter again(4);
  EXPECT_EQ(FirstColumnIntegers(statement, again.Parameters()), std::vector<int32_t>{4});
  EXPECT_EQ(FirstColumnIntegers(statement, again.Parameters()), std::vector<int32_t>{4});
  EXPECT_EQ(statement.DataQuery()->ConditionVerifications(), 2);
}

TEST_F(ParameterRerunTest, TextComparedWithADateIsConvertedOnEveryRun) {
  ASSERT_EQ(Run("CREATE TABLE T_DIAS (Num INTEGER, Dia DATE)").Code, 0);
  ASSERT_EQ(Run("INSERT INTO T_DIAS VALUES (1, '2024-01-31')").Code, 0);
  ASSERT_EQ(Run("INSERT INTO T_DIAS VALUES (2, '2024-02-01')").Code, 0);
  TQueryStatement& statement = NewStatement();
  statement.PrepareStatement("SELECT Num FROM T_DIAS WHERE Dia = ?");
  struct TStep {
    const char* Day;
    std::vector<int32_t> Rows;
  };
  const TStep steps[] = {{"2024-02-01", {2}}, {"2024-01-31", {1}}, {"2024-02-01", {2}}, {"2024-03-01", {}}};
  for (const TStep& step : steps) {
    TTextParameter day(step.Day);
    EXPECT_EQ(FirstColumnIntegers(statement, day.Parameters()), step.Rows) << step.Day;
  }
  EXPECT_EQ(statement.DataQuery()->ConditionVerifications(), 4);
  TTextParameter bad("not a day");
  EXPECT_NE(test::CatchSqlError([&] { FirstColumnIntegers(statement, bad.Parameters()); }).Code, 0);
}

TEST_F(ParameterRerunTest, UpdateAndDeleteRunsKeepTheirValuesAndConditions) {
  CreateMaterials();
  TQueryStatement& update = NewStatement();
  update.PrepareStatement("UPDATE T04_MATE SET T04_NumGrupo = 9 WHERE T04_NumMaterial = ?");
  TQueryStatement& remove = NewStatement();
  remove.PrepareStatement("DELETE FROM T04_MATE WHERE T04_NumMaterial = ?");
  for (int32_t key : {2, 3, 5}) {
    TIntegerParameter parameter(key);
    TDataCursor* none = nullptr;
    std::string plan;
    update.ExecuteStatement(none, parameter.Parameters(), false, plan);
    EXPECT_EQ(update.RowsAffected(), 1);
  }
  for (int32_t key : {3, 4}) {
    TIntegerParameter parameter(key);
    TDataCursor* none = nullptr;
    std::string plan;
    remove.ExecuteStatement(none, parameter.Parameters(), false, plan);
    EXPECT_EQ(remove.RowsAffected(), 1);
  }
  EXPECT_EQ(update.DataQuery()->ConditionVerifications(), 1);
  EXPECT_EQ(remove.DataQuery()->ConditionVerifications(), 1);
  TQueryStatement& grouped = NewStatement();
  grouped.PrepareStatement("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = 9");
  EXPECT_EQ(FirstColumnIntegers(grouped), (std::vector<int32_t>{2, 5}));
}

// The rows of a run's result as qsql prints them, one string each with its columns joined by "|".
std::vector<std::string> RowTexts(TQueryStatement& statement, const TStatementParameters& parameters) {
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, parameters, false, plan);
  std::vector<std::string> rows;
  if (result == nullptr) {
    ADD_FAILURE() << "no result cursor";
    return rows;
  }
  std::ostringstream out;
  PrintResultRows(*result, out);
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line); // the column names
  while (std::getline(lines, line)) {
    std::replace(line.begin(), line.end(), '\t', '|');
    rows.push_back(line);
  }
  return rows;
}

TEST_F(ParameterRerunTest, PlainColumnsAreMatchedWithTheResultOnceOverTheRuns) {
  // Materials 1 and 2 have no group: a blank is copied as a blank, and the next run's value is not.
  CreateMaterials(2);
  TQueryStatement& statement = NewStatement();
  statement.PrepareStatement("SELECT T04_NumMaterial, T04_NomeMaterial, T04_NumGrupo, T04_NumMaterial * 10 "
                             "FROM T04_MATE WHERE T04_NumMaterial = ?");
  const std::pair<int32_t, std::vector<std::string>> steps[] = {
      {2, {"2|M2|\\N|20"}}, {7, {"7|M7|3|70"}}, {99, {}}, {1, {"1|M1|\\N|10"}}, {40, {"40|M40|0|400"}}};
  for (const auto& [key, rows] : steps) {
    TIntegerParameter parameter(key);
    EXPECT_EQ(RowTexts(statement, parameter.Parameters()), rows) << key;
  }
  // The three bare columns were looked up once, on the first run; the product is evaluated.
  EXPECT_EQ(statement.DataQuery()->ColumnCopyResolutions(), 3);

  // A grouped result hides its averages' counts after each run and is filled again on the next.
  TQueryStatement& grouped = NewStatement();
  grouped.PrepareStatement("SELECT T04_NumGrupo, AVG(T04_NumMaterial), T04_NumGrupo FROM T04_MATE "
                           "WHERE T04_NumMaterial >= ? GROUP BY T04_NumGrupo");
  const std::pair<int32_t, std::vector<std::string>> groupSteps[] = {
      {33, {"0|38|0", "1|35|1", "2|36|2", "3|37|3"}},
      {38, {"0|40|0", "2|38|2", "3|39|3"}},
      {2, {"\\N|2|\\N", "0|22|0", "1|21|1", "2|22|2", "3|21|3"}}};
  for (const auto& [key, rows] : groupSteps) {
    TIntegerParameter parameter(key);
    EXPECT_EQ(RowTexts(grouped, parameter.Parameters()), rows) << key;
  }
}

TEST_F(ParameterRerunTest, AKeptTextConditionTakesEachRunsValueWhateverItsLength) {
  // Values of every length in turn: each run compares its own value, never the bytes of an earlier,
  // longer one, and the condition stays kept through them.
  ASSERT_EQ(Run("CREATE TABLE T04_MATE (T04_NumMaterial AUTOINC, T04_NomeMaterial VARCHAR(40), "
                "PRIMARY KEY (T04_NumMaterial))")
                .Code,
            0);
  ASSERT_EQ(Run("CREATE INDEX I04_NOME ON T04_MATE (T04_NomeMaterial)").Code, 0);
  for (const char* name : {"M1", "M12", "M1 and a longer tail", "M4", "M1 and", "M4"})
    ASSERT_EQ(Run(std::string("INSERT INTO T04_MATE (T04_NomeMaterial) VALUES ('") + name + "')").Code, 0);
  TQueryStatement& byName = NewStatement();
  byName.PrepareStatement("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NomeMaterial = ?");
  const TDataCursor& names = *byName.DataQuery()->MasterSourceTable()->DataCursor();
  const std::pair<const char*, std::vector<int32_t>> steps[] = {
      {"M1 and a longer tail", {3}},
      {"M1", {1}},
      {"M12", {2}},
      {"M1 and a", {}},
      {"M4", {4, 6}},
      {"M1 and", {5}},
      {"M12 ", {}},
      {"M1 and a longer tail", {3}},
  };
  for (const auto& [name, rows] : steps) {
    TTextParameter parameter(name);
    EXPECT_EQ(FirstColumnIntegers(byName, parameter.Parameters()), rows) << name;
  }
  // Only the run that placed the condition built a set of the table.
  EXPECT_EQ(names.FilterSetsBuilt(), 1);
}

} // namespace parameter_reruns_test
} // namespace qorvan

namespace qorvan {
namespace parameter_reruns_test {

TEST_F(ParameterRerunTest, AnEqualityOnAKeyReadsItsRecordsWithoutABitSetAndSeesChangesBetweenRuns) {
  CreateMaterials(2);
  TQueryStatement& byNumber = NewStatement();
  byNumber.PrepareStatement(
      "SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial = ?");
  TQueryStatement& byGroup = NewStatement();
  byGroup.PrepareStatement("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = ?");
  const TDataCursor& numbers = *byNumber.DataQuery()->MasterSourceTable()->DataCursor();
  const TDataCursor& groups = *byGroup.DataQuery()->MasterSourceTable()->DataCursor();
  struct TStep {
    std::string Change; // run by another statement before the look-up
    int32_t Key;
    std::vector<std::string> Rows;
  };
  const TStep steps[] = {
      {"", 7, {"7|M7"}},
      {"", 12, {"12|M12"}},
      {"", 99, {}},
      {"DELETE FROM T04_MATE WHERE T04_NumMaterial = 12", 12, {}},
      {"UPDATE T04_MATE SET T04_NomeMaterial = 'Outro' WHERE T04_NumMaterial = 13", 13, {"13|Outro"}},
      {"INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('M41', 1)", 41, {"41|M41"}},
      {"DELETE FROM T04_MATE WHERE T04_NumMaterial = 41", 41, {}},
  };
  int64_t built = -1;
  for (const TStep& step : steps) {
    if (!step.Change.empty()) {
      ASSERT_EQ(Run(step.Change).Code, 0) << step.Change;
    }
    TIntegerParameter parameter(step.Key);
    const int64_t read = numbers.RecordsRead();
    EXPECT_EQ(RowTexts(byNumber, parameter.Parameters()), step.Rows) << step.Key;
    // The record found is the one record read.
    EXPECT_EQ(numbers.RecordsRead() - read, static_cast<int64_t>(step.Rows.size())) << step.Key;
    // The first run builds the condition's set; the later runs read the index alone.
    if (built < 0)
      built = numbers.FilterSetsBuilt();
    EXPECT_EQ(numbers.FilterSetsBuilt(), built) << step.Key;
  }
  EXPECT_EQ(built, 1);

  // A key of several records gives them in the table's order. More records than a look-up reads go
  // through the condition's set, and the next few come keyed again; NULL finds the ungrouped ones.
  ASSERT_EQ(Run("UPDATE T04_MATE SET T04_NumGrupo = 9 WHERE T04_NumMaterial IN (4, 17, 29)").Code, 0);
  struct TGroupStep {
    int32_t Group;
    bool Null;
    std::vector<int32_t> Rows;
    int64_t Built; // sets built in all after the run (-1: a new parameter shape places the condition again)
  };
  const TGroupStep groupSteps[] = {
      {9, false, {4, 17, 29}, 1},
      {9, false, {4, 17, 29}, 1},
      {3, false, {3, 7, 11, 15, 19, 23, 27, 31, 35, 39}, 2},
      {9, false, {4, 17, 29}, 2},
      {0, true, {1, 2}, -1},
  };
  // Progress is reported over the records read, as when the cursor hands them out.
  std::vector<std::vector<uint16_t>> heard;
  byGroup.SetAbortProgressCallback(
      nullptr, [&](TClientData*, uint16_t percent, bool&) { heard.back().push_back(percent); });
  for (const TGroupStep& step : groupSteps) {
    heard.emplace_back();
    TIntegerParameter parameter(step.Group, step.Null);
    EXPECT_EQ(FirstColumnIntegers(byGroup, parameter.Parameters()), step.Rows) << step.Group;
    if (step.Built >= 0) {
      EXPECT_EQ(groups.FilterSetsBuilt(), step.Built) << step.Group;
    }
  }
  EXPECT_EQ(heard[0], (std::vector<uint16_t>{33, 67, 100}));
  EXPECT_EQ(heard[1], heard[0]);
  EXPECT_EQ(heard[3], heard[0]);
}

} // namespace parameter_reruns_test
} // namespace qorvan
