// SELECT results that copy nothing or read little: a live result is the table's own cursor (a change
// through it is a change of the table), MIN and MAX read one end of an index, an index that gives the
// ORDER BY order lets TOP stop early, a result is saved into a new table, and SELECT @@IDENTITY.

#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/support/temp_dir.h"
#include "programs/qsql/qsql_output.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace qorvan {
namespace live_results_test {

// 40 materials M1..M40 in groups i % 4, numbered 1..40; materials 1 to 6 have no group.
class LiveResults : public test::SqlFixture {
protected:
  LiveResults() {
    InstallSharedIndexFile();
    session.SetPrivateDirectory(privateDir.Path().string());
    CreateMaterials(6);
  }
  ~LiveResults() override { statements.clear(); }

  TQueryStatement& PrepareLive(const std::string& text) {
    TQueryStatement& statement = NewStatement();
    statement.SetWantLiveResult(true);
    const test::TSqlError error = test::CatchSqlError([&] { statement.PrepareStatement(text); });
    EXPECT_EQ(error.Code, 0) << text << ": " << error.Text;
    return statement;
  }
  static TDataCursor& Driver(TQueryStatement& statement) {
    return *statement.DataQuery()->MasterSourceTable()->DataCursor();
  }
  static int64_t DriverReads(TQueryStatement& statement) {
    const TSourceTable* driver = statement.DataQuery()->MasterSourceTable();
    return driver == nullptr ? 0 : driver->DataCursor()->RecordsRead();
  }
  // Runs a prepared SELECT and answers its rows as qsql prints them; `reads` gets the records the
  // driver table read.
  static std::string Rows(TQueryStatement& statement, TDataCursor*& result, int64_t* reads = nullptr,
                          std::string* plan = nullptr) {
    std::string planText;
    const int64_t before = DriverReads(statement);
    statement.ExecuteStatement(result, {}, plan != nullptr, planText);
    if (reads != nullptr)
      *reads = DriverReads(statement) - before;
    if (plan != nullptr)
      *plan = PlanAsLines(planText);
    std::ostringstream out;
    if (result != nullptr)
      PrintResultRows(*result, out);
    return out.str();
  }
  std::string Query(const std::string& text) {
    TDataCursor* result = nullptr;
    return Rows(Prepare(text), result);
  }
  size_t PrivateFiles() const {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(privateDir.Path()))
      count += entry.is_regular_file() ? 1 : 0;
    return count;
  }
  test::TempDir privateDir;
};

TEST_F(LiveResults, ALiveResultIsTheTablesCursorAndChangesReachTheTable) {
  TQueryStatement& statement = PrepareLive("SELECT T04_NomeMaterial AS Nome, T04_NumMaterial, T04_NumGrupo "
                                           "FROM T04_MATE WHERE T04_NumGrupo = 2 ORDER BY T04_NumGrupo");
  EXPECT_TRUE(statement.IsLiveResult());
  EXPECT_TRUE(statement.InPlaceResult());
  TDataCursor* result = nullptr;
  EXPECT_EQ(Rows(statement, result),
            "Nome\tT04_NumMaterial\tT04_NumGrupo\nM10\t10\t2\nM14\t14\t2\nM18\t18\t2\n"
            "M22\t22\t2\nM26\t26\t2\nM30\t30\t2\nM34\t34\t2\nM38\t38\t2\n");
  EXPECT_EQ(result, &Driver(statement));
  EXPECT_EQ(statement.RowsAffected(), 8);
  EXPECT_EQ(result->GetIndexDefinition(result->IndexPos()).IndexName, "I04_NUMGRUPO");
  // Nothing was copied into the private folder.
  EXPECT_EQ(PrivateFiles(), 0u);

  // The second row renamed through the result.
  std::vector<uint8_t> row(result->RecordSize());
  result->SetToBegin();
  ASSERT_EQ(result->GetNextRecord(row.data()), 0);
  ASSERT_EQ(result->GetNextRecord(row.data()), 0);
  ASSERT_EQ(result->GetCurrentRecord(row.data(), true), 0);
  std::array<uint8_t, 41> name{};
  std::memcpy(name.data(), "Trocado", 7);
  result->PutField(1, row.data(), name.data());
  result->ModifyRecord(row.data());
  EXPECT_EQ(Query("SELECT T04_NumMaterial, T04_NumGrupo FROM T04_MATE WHERE T04_NomeMaterial = 'Trocado'"),
            "T04_NumMaterial\tT04_NumGrupo\n14\t2\n");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM T04_MATE WHERE T04_NomeMaterial = 'M14'"), "Count Of *\n0\n");
  // Run again: the same cursor, filtered anew.
  EXPECT_EQ(Rows(statement, result).substr(0, 56),
            "Nome\tT04_NumMaterial\tT04_NumGrupo\nM10\t10\t2\nTrocado\t14\t2\n");
  EXPECT_EQ(statement.RowsAffected(), 8);
}

// Expression columns of a live result are computed by the table's cursor from each record it reads:
// the rows equal the canned result's, NULLs included; a stored column written through the cursor
// reaches the table and recomputes the row's expressions; an expression column cannot be written.
TEST_F(LiveResults, ExpressionColumnsAreComputedByTheLiveCursor) {
  const std::string text = "SELECT T04_NumMaterial, T04_NumGrupo + 1 AS Mais, T04_NumGrupo * 2.5 AS Fator, "
                           "UPPER(SUBSTRING(T04_NomeMaterial FROM 2)) || '-x' AS Resto, T04_NomeMaterial, "
                           "T04_NumGrupo = 2 AS Dois FROM T04_MATE WHERE T04_NumMaterial BETWEEN 4 AND 10";
  TQueryStatement& live = PrepareLive(text);
  ASSERT_TRUE(live.IsLiveResult());
  TDataCursor* result = nullptr;
  TDataCursor* canned = nullptr;
  const std::string liveRows = Rows(live, result);
  EXPECT_EQ(liveRows, Rows(Prepare(text), canned));
  EXPECT_EQ(liveRows.substr(0, liveRows.find("\n7\t")),
            "T04_NumMaterial\tMais\tFator\tResto\tT04_NomeMaterial\tDois\n"
            "4\t\\N\t\\N\t4-x\tM4\tFalse\n5\t\\N\t\\N\t5-x\tM5\tFalse\n6\t\\N\t\\N\t6-x\tM6\tFalse");
  ASSERT_EQ(result, &Driver(live));

  // Material 7 (group 3) renamed through the result: the buffer's computed column follows at once.
  std::vector<uint8_t> row(result->RecordSize());
  result->SetToBegin();
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(result->GetNextRecord(row.data()), 0);
  ASSERT_EQ(result->GetCurrentRecord(row.data(), true), 0);
  std::array<uint8_t, 41> name{};
  std::memcpy(name.data(), "Brocas", 6);
  result->PutField(5, row.data(), name.data());
  std::array<uint8_t, 64> value{};
  bool blank = true;
  result->GetField(4, row.data(), value.data(), blank);
  EXPECT_FALSE(blank);
  EXPECT_STREQ(reinterpret_cast<const char*>(value.data()), "ROCAS-x");
  // The computed column refuses a value and the stored row stays as it was.
  const test::TSqlError refused = test::CatchSqlError([&] { result->PutField(2, row.data(), value.data()); });
  EXPECT_EQ(refused.Code, 10000) << refused.Text;
  EXPECT_NE(refused.Text.find("Mais"), std::string::npos) << refused.Text;
  result->ModifyRecord(row.data());
  EXPECT_EQ(Query("SELECT T04_NumMaterial, T04_NumGrupo FROM T04_MATE WHERE T04_NomeMaterial = 'Brocas'"),
            "T04_NumMaterial\tT04_NumGrupo\n7\t3\n");
  // Read again, the cursor computes the new name's column; the canned run agrees.
  const std::string again = Rows(live, result);
  EXPECT_NE(again.find("7\t4\t7.5\tROCAS-x\tBrocas\tFalse\n"), std::string::npos) << again;
  EXPECT_EQ(again, Rows(Prepare(text), canned));

  // INSERT ... SELECT takes computed values from its live source.
  ASSERT_EQ(Run("CREATE TABLE Copia (Num INTEGER, Mais INTEGER, Resto VARCHAR(20))").Code, 0);
  TQueryStatement& copy = Prepare("INSERT INTO Copia SELECT T04_NumMaterial, T04_NumGrupo + 1, "
                                  "UPPER(SUBSTRING(T04_NomeMaterial FROM 2)) FROM T04_MATE "
                                  "WHERE T04_NumMaterial BETWEEN 6 AND 8");
  ASSERT_TRUE(copy.DataQuery()->SubQueries().front()->IsLiveResult());
  std::string plan;
  copy.ExecuteStatement(result, {}, false, plan);
  EXPECT_EQ(copy.RowsAffected(), 3);
  EXPECT_EQ(Query("SELECT * FROM Copia"), "Num\tMais\tResto\n6\t\\N\t6\n7\t4\tROCAS\n8\t1\t8\n");
}

TEST_F(LiveResults, LiveRequestsThatMustBeCanned) {
  const char* const canned[] = {
      "SELECT DISTINCT T04_NumGrupo FROM T04_MATE",
      "SELECT T04_NumGrupo, COUNT(*) FROM T04_MATE GROUP BY T04_NumGrupo",
      "SELECT COUNT(*) FROM T04_MATE",
      "SELECT T04_NomeMaterial FROM T04_MATE TOP 3",
      "SELECT T04_NomeMaterial FROM T04_MATE ORDER BY T04_NomeMaterial",
      "SELECT T04_NumGrupo FROM T04_MATE ORDER BY T04_NumGrupo DESC",
      "SELECT a.T04_NomeMaterial FROM T04_MATE a INNER JOIN T04_MATE b ON a.T04_NumMaterial = b.T04_NumGrupo",
      "SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumGrupo IN (SELECT T04_NumGrupo FROM T04_MATE)",
      "SELECT T04_NomeMaterial INTO Copia FROM T04_MATE",
  };
  for (const char* text : canned) {
    TQueryStatement& statement = PrepareLive(text);
    EXPECT_FALSE(statement.IsLiveResult()) << text;
    EXPECT_FALSE(statement.InPlaceResult()) << text;
  }
  // Asked for, the simplest selection is live; not asked for, it is canned.
  EXPECT_TRUE(PrepareLive("SELECT * FROM T04_MATE").IsLiveResult());
  EXPECT_FALSE(Prepare("SELECT * FROM T04_MATE").IsLiveResult());
  // A row limit limits the rows a canned result is built from: it does not stop a result being live,
  // which is the table's own cursor with every row it has.
  TQueryStatement& limited = NewStatement();
  limited.SetWantLiveResult(true);
  limited.SetMaxNumOfRows(3);
  limited.PrepareStatement("SELECT T04_NumMaterial FROM T04_MATE");
  EXPECT_TRUE(limited.IsLiveResult());
  TDataCursor* result = nullptr;
  EXPECT_EQ(Rows(limited, result), Query("SELECT T04_NumMaterial FROM T04_MATE"));
  TQueryStatement& cannedLimited = NewStatement();
  cannedLimited.SetMaxNumOfRows(3);
  cannedLimited.PrepareStatement("SELECT T04_NumMaterial FROM T04_MATE");
  EXPECT_EQ(Rows(cannedLimited, result), "T04_NumMaterial\n1\n2\n3\n");
}

TEST_F(LiveResults, AReadOnlyTableGivesALiveResultThatRefusesChanges) {
  namespace fs = std::filesystem;
  // The files are taken as read-only when the table is opened again.
  statements.clear();
  session.CloseDataDirectory(directory);
  directory = session.OpenDataDirectory("db", Folder());
  for (const char* file : {"T04_MATE.dat", "T04_MATE.idx"})
    fs::permissions(Folder() + file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  TQueryStatement& statement = PrepareLive("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = 2");
  EXPECT_TRUE(statement.IsLiveResult());
  TDataCursor* result = nullptr;
  EXPECT_EQ(Rows(statement, result), "T04_NumMaterial\n10\n14\n18\n22\n26\n30\n34\n38\n");
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->ReadOnly());
  std::vector<uint8_t> row(result->RecordSize());
  result->SetToBegin();
  ASSERT_EQ(result->GetNextRecord(row.data()), 0);
  EXPECT_EQ(test::ErrorOf([&] { result->ModifyRecord(row.data()); }), QORVAN_OSEACCES);
}

TEST_F(LiveResults, InsertSelectReadsItsSourceLiveUnlessItIsTheTableWritten) {
  ASSERT_EQ(Run("CREATE TABLE Copia (Nome VARCHAR(40), Grupo INTEGER)").Code, 0);
  TQueryStatement& copy = Prepare("INSERT INTO Copia SELECT T04_NomeMaterial, T04_NumGrupo FROM T04_MATE "
                                  "WHERE T04_NumGrupo = 3 ORDER BY T04_NumGrupo");
  EXPECT_TRUE(copy.DataQuery()->SubQueries().front()->IsLiveResult());
  TDataCursor* result = nullptr;
  std::string plan;
  copy.ExecuteStatement(result, {}, false, plan);
  EXPECT_EQ(copy.RowsAffected(), 9);
  EXPECT_EQ(PrivateFiles(), 0u);
  EXPECT_EQ(Query("SELECT Nome FROM Copia WHERE Nome < 'M2'"), "Nome\nM11\nM15\nM19\n");

  // Reading the table it writes, the source is canned first: each row is copied once.
  const std::string sameTable[] = {
      "INSERT INTO T04_MATE (T04_NomeMaterial) SELECT T04_NomeMaterial FROM T04_MATE",
      "INSERT INTO T04_MATE (T04_NomeMaterial) SELECT T04_NomeMaterial FROM t04_mate",
  };
  int32_t rows = 40;
  for (const std::string& text : sameTable) {
    TQueryStatement& statement = Prepare(text);
    EXPECT_FALSE(statement.DataQuery()->SubQueries().front()->IsLiveResult()) << text;
    statement.ExecuteStatement(result, {}, false, plan);
    EXPECT_EQ(statement.RowsAffected(), rows) << text;
    rows *= 2;
  }
  EXPECT_EQ(Query("SELECT COUNT(*) FROM T04_MATE"), "Count Of *\n160\n");
}

// An IN sub-select over an indexed column is answered by its table's own cursor: one filter per run,
// reset for every later outer row, the same rows and filter counts as a canned sub-select (DISTINCT
// keeps it canned without changing what IN finds), and rows added between runs are seen.
TEST_F(LiveResults, InSubSelectsReadTheirTableLiveAndAnswerAsCannedOnes) {
  ASSERT_EQ(Run("CREATE TABLE Grupos (Grupo INTEGER, Ativo BOOLEAN)").Code, 0);
  ASSERT_EQ(Run("CREATE INDEX IGrupo ON Grupos (Grupo)").Code, 0);
  for (const char* row : {"(1, TRUE)", "(3, TRUE)", "(3, TRUE)", "(2, FALSE)", "(NULL, TRUE)"})
    ASSERT_EQ(Run(std::string("INSERT INTO Grupos VALUES ") + row).Code, 0);
  struct TCase {
    const char* Condition;
    const char* Rows;
  } const cases[] = {
      // The engine's NULL equals NULL: the ungrouped materials 1 to 6 find the NULL group.
      {"T04_NumGrupo IN", "T04_NumMaterial\n1\n2\n3\n4\n5\n6\n7\n9\n11\n13\n15\n17\n19\n21\n"},
      {"T04_NumGrupo NOT IN", "T04_NumMaterial\n8\n10\n12\n14\n16\n18\n20\n"},
  };
  for (const TCase& c : cases) {
    const std::string outer =
        "SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumMaterial <= 21 AND " + std::string(c.Condition);
    TQueryStatement& live = Prepare(outer + " (SELECT Grupo FROM Grupos WHERE Ativo = TRUE)");
    TQueryStatement& canned = Prepare(outer + " (SELECT DISTINCT Grupo FROM Grupos WHERE Ativo = TRUE)");
    const TDataQuery& liveSub = *live.DataQuery()->SubQueries().front();
    const TDataQuery& cannedSub = *canned.DataQuery()->SubQueries().front();
    ASSERT_TRUE(liveSub.IsLiveResult()) << c.Condition;
    ASSERT_FALSE(cannedSub.IsLiveResult()) << c.Condition;
    for (int run = 1; run <= 2; ++run) {
      TDataCursor* result = nullptr;
      // The canned result is kept between runs: its counts are taken per run.
      const int64_t cannedAdded = cannedSub.ResultTable() ? cannedSub.ResultTable()->FiltersAdded() : 0;
      const int64_t cannedResets = cannedSub.ResultTable() ? cannedSub.ResultTable()->FilterResets() : 0;
      EXPECT_EQ(Rows(canned, result), c.Rows) << c.Condition << " run " << run;
      const int64_t added = liveSub.ResultTable() ? liveSub.ResultTable()->FiltersAdded() : 0;
      const int64_t resets = liveSub.ResultTable() ? liveSub.ResultTable()->FilterResets() : 0;
      EXPECT_EQ(Rows(live, result), c.Rows) << c.Condition << " run " << run;
      const TDataCursor& table = *liveSub.ResultTable();
      EXPECT_EQ(&table, liveSub.MasterSourceTable()->DataCursor()) << "the table's own cursor";
      EXPECT_EQ(table.IndexPos(), kPhysicalOrderPos);
      // The live cursor also carries the sub-select's own WHERE condition as a filter.
      EXPECT_EQ(cannedSub.ResultTable()->FiltersAdded() - cannedAdded, 1) << c.Condition;
      EXPECT_EQ(table.FiltersAdded() - added, 2) << c.Condition;
      EXPECT_EQ(table.FilterResets() - resets, cannedSub.ResultTable()->FilterResets() - cannedResets)
          << c.Condition;
      EXPECT_EQ(table.FilterResets() - resets, 20) << "one reset per outer row after the first";
    }
  }
  // A sub-select answers through a table column: an expression column keeps it canned.
  EXPECT_FALSE(
      Prepare("SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo IN (SELECT Grupo + 0 FROM Grupos)")
          .DataQuery()
          ->SubQueries()
          .front()
          ->IsLiveResult());
  // Group 2 activated: both forms see it on their next run.
  ASSERT_EQ(Run("UPDATE Grupos SET Ativo = TRUE WHERE Grupo = 2").Code, 0);
  TDataCursor* result = nullptr;
  const std::string rows = "T04_NumMaterial\n1\n2\n3\n4\n5\n6\n7\n9\n10\n11\n";
  const std::string outer =
      "SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumMaterial <= 11 AND T04_NumGrupo IN ";
  EXPECT_EQ(Rows(Prepare(outer + "(SELECT Grupo FROM Grupos WHERE Ativo = TRUE)"), result), rows);
  EXPECT_EQ(Rows(Prepare(outer + "(SELECT DISTINCT Grupo FROM Grupos WHERE Ativo = TRUE)"), result), rows);
}

// A sub-select that reads the table its statement changes keeps a copy of its rows: every row is
// judged against the table as it was before the statement.
TEST_F(LiveResults, InSubSelectsOfTheTableBeingChangedAreCanned) {
  // Material 8 is the first of group 0: read live, the sub-select would find no group after it moved.
  TQueryStatement& update = Prepare("UPDATE T04_MATE SET T04_NumGrupo = 5 WHERE T04_NumGrupo IN "
                                    "(SELECT T04_NumGrupo FROM T04_MATE WHERE T04_NumMaterial = 8)");
  EXPECT_FALSE(update.DataQuery()->SubQueries().front()->IsLiveResult());
  TDataCursor* result = nullptr;
  std::string plan;
  update.ExecuteStatement(result, {}, false, plan);
  EXPECT_EQ(update.RowsAffected(), 9);
  EXPECT_EQ(Query("SELECT T04_NumGrupo, COUNT(*) FROM T04_MATE GROUP BY T04_NumGrupo"),
            "T04_NumGrupo\tCount Of *\n\\N\t6\n1\t8\n2\t8\n3\t9\n5\t9\n");
  // Another table's sub-select is read live.
  ASSERT_EQ(Run("CREATE TABLE Grupos (Grupo INTEGER)").Code, 0);
  ASSERT_EQ(Run("CREATE INDEX IGrupo ON Grupos (Grupo)").Code, 0);
  ASSERT_EQ(Run("INSERT INTO Grupos VALUES (5)").Code, 0);
  TQueryStatement& remove = Prepare("DELETE FROM T04_MATE WHERE T04_NumGrupo IN (SELECT Grupo FROM Grupos)");
  EXPECT_TRUE(remove.DataQuery()->SubQueries().front()->IsLiveResult());
  remove.ExecuteStatement(result, {}, false, plan);
  EXPECT_EQ(remove.RowsAffected(), 9);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM T04_MATE"), "Count Of *\n31\n");
}

TEST_F(LiveResults, MinAndMaxReadOneEndOfTheirIndex) {
  struct Case {
    const char* text;
    const char* rows;
    int64_t maxReads;
  };
  const Case cases[] = {
      // Six null groups lead the index; MIN reads past them only (a refresh and the index switch read
      // one record each).
      {"SELECT MIN(T04_NumGrupo) FROM T04_MATE", "Min Of T04_NumGrupo\n0\n", 12},
      {"SELECT MAX(T04_NumGrupo) AS Maior FROM T04_MATE", "Maior\n3\n", 4},
      {"SELECT MAX(T04_NumMaterial) FROM T04_MATE", "Max Of T04_NumMaterial\n40\n", 4},
      {"SELECT MIN(T04_NumGrupo) FROM T04_MATE WHERE T04_NumMaterial <= 6", "Min Of T04_NumGrupo\n\\N\n", 40},
      // Without an index every record is read.
      {"SELECT MAX(T04_NomeMaterial) FROM T04_MATE", "Max Of T04_NomeMaterial\nM9\n", 1000},
  };
  for (const Case& c : cases) {
    TQueryStatement& statement = Prepare(c.text);
    TDataCursor* result = nullptr;
    int64_t reads = -1;
    EXPECT_EQ(Rows(statement, result, &reads), c.rows) << c.text;
    EXPECT_LE(reads, c.maxReads) << c.text;
    // Run again: the same row.
    EXPECT_EQ(Rows(statement, result), c.rows) << c.text;
  }
  TQueryStatement& scanned = Prepare("SELECT MAX(T04_NomeMaterial) FROM T04_MATE");
  TDataCursor* result = nullptr;
  int64_t reads = -1;
  Rows(scanned, result, &reads);
  EXPECT_GE(reads, 40);
}

TEST_F(LiveResults, AnIndexInTheOrderByOrderLetsTopStopEarly) {
  TQueryStatement& statement = Prepare("SELECT T04_NumMaterial, T04_NumGrupo FROM T04_MATE "
                                       "WHERE T04_NumGrupo IS NOT NULL ORDER BY T04_NumGrupo TOP 3");
  TDataCursor* result = nullptr;
  int64_t reads = -1;
  std::string plan;
  EXPECT_EQ(Rows(statement, result, &reads, &plan), "T04_NumMaterial\tT04_NumGrupo\n8\t0\n12\t0\n16\t0\n");
  EXPECT_LE(reads, 10);
  EXPECT_NE(
      plan.find(
          "Result set will be canned\n\nResult set will consist of one or more rows\n\n"
          "Result set will be ordered by the secondary index I04_NUMGRUPO for the table \nT04_MATE\n\n"),
      std::string::npos)
      << plan;
  // Without TOP the result's own index orders the rows: every candidate is read.
  TQueryStatement& all =
      Prepare("SELECT T04_NumMaterial, T04_NumGrupo FROM T04_MATE ORDER BY T04_NumGrupo, T04_NumMaterial");
  EXPECT_EQ(Rows(all, result, &reads, &plan).substr(0, 63),
            "T04_NumMaterial\tT04_NumGrupo\n1\t\\N\n2\t\\N\n3\t\\N\n4\t\\N\n5\t\\N\n6\t\\N\n8\t0\n");
  EXPECT_GE(reads, 40);
  EXPECT_NE(
      plan.find("using a case-sensitive \ntemporary index:\n\nT04_NumGrupo ASC\nT04_NumMaterial ASC\n\n"),
      std::string::npos)
      << plan;
}

TEST_F(LiveResults, SavedResultsKeepRowsAndTheIndexesOfTheirColumns) {
  // A canned result goes into the statement's database, not the private folder.
  TQueryStatement& canned =
      Prepare("SELECT T04_NomeMaterial, T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = 3 ORDER BY "
              "T04_NomeMaterial DESC");
  TDataCursor* result = nullptr;
  const std::string rows = Rows(canned, result);
  canned.SaveResultToTable("", "Salvo", false);
  EXPECT_EQ(Query("SELECT * FROM Salvo"), rows);

  // A live result maps the table's columns: the copy's primary index follows T04_NumMaterial to its
  // new position and the index of a column left out is not copied.
  TQueryStatement& live =
      PrepareLive("SELECT T04_NomeMaterial, T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = 1");
  ASSERT_TRUE(live.IsLiveResult());
  Rows(live, result);
  live.SaveResultToTable(Folder(), "Vivo", false);
  TDataCursor copy(*directory);
  copy.SetTableName("Vivo");
  copy.OpenCursor(false, false);
  EXPECT_EQ(copy.IndexCount(), 0);
  EXPECT_EQ(copy.GetIndexDefinition(0).KeyFields[0], 2);
  EXPECT_TRUE(copy.GetIndexDefinition(0).KeyUnique);
  copy.CloseCursor(false);
  EXPECT_EQ(Query("SELECT * FROM Vivo"),
            "T04_NomeMaterial\tT04_NumMaterial\nM9\t9\nM13\t13\nM17\t17\nM21\t21\nM25\t25\nM29\t29\nM33\t33\n"
            "M37\t37\n");

  const struct {
    bool execute;
    const char* table;
    const char* message;
  } refused[] = {
      {false, "Nada", "There is no result to save: the SELECT statement has not been executed"},
      {true, "../Fora", "Invalid table name ../Fora"},
  };
  for (const auto& c : refused) {
    TQueryStatement& statement = Prepare("SELECT T04_NomeMaterial FROM T04_MATE");
    if (c.execute)
      Rows(statement, result);
    const test::TSqlError error =
        test::CatchSqlError([&] { statement.SaveResultToTable("", c.table, false); });
    EXPECT_EQ(error.Code, 11950) << c.table;
    EXPECT_EQ(error.Message, c.message);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path().parent_path() / "Fora.dat"));
}

// A remote session's result goes into a database of the server, never into a folder it names.
TEST_F(LiveResults, OnTheServerSavedResultsGoIntoDatabases) {
  ServeFolderAsDatabase();
  {
    const test::ServerEngine server;
    TQueryStatement& statement = Prepare("SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial < 3");
    TDataCursor* result = nullptr;
    Rows(statement, result);
    statement.SaveResultToTable("db", "NoServidor", false);
    const test::TSqlError folder =
        test::CatchSqlError([&] { statement.SaveResultToTable("/elsewhere", "Fora", false); });
    EXPECT_EQ(folder.Code, 11950);
    // The folder's path is read as a database name, one the server does not know.
    EXPECT_EQ(folder.Message, "Invalid database name elsewhere") << folder.Text;
  }
  EXPECT_EQ(askedDatabases.back(), "elsewhere");
  EXPECT_EQ(Query("SELECT * FROM NoServidor"), "T04_NomeMaterial\nM1\nM2\n");
  EXPECT_FALSE(std::filesystem::exists(privateDir.Path() / "Fora.dat"));
}

TEST_F(LiveResults, IdentityIsTheSessionsLastAutoIncrementValue) {
  TQueryStatement& statement = Prepare("SELECT @@IDENTITY");
  TDataCursor* result = nullptr;
  EXPECT_EQ(Rows(statement, result), "Identity\n40\n");
  ASSERT_EQ(Run("INSERT INTO T04_MATE (T04_NomeMaterial) VALUES ('M41')").Code, 0);
  EXPECT_EQ(Rows(statement, result), "Identity\n41\n");
  EXPECT_EQ(statement.RowsAffected(), 1);
  // Another session has assigned nothing.
  TDataSession other;
  other.SetPrivateDirectory(privateDir.Path().string());
  TDataDirectory* otherDirectory = other.OpenDataDirectory("db2", Folder());
  {
    TQueryStatement fresh(*otherDirectory);
    fresh.PrepareStatement("SELECT @@IDENTITY");
    TDataCursor* otherResult = nullptr;
    std::string plan;
    fresh.ExecuteStatement(otherResult, {}, false, plan);
    std::ostringstream out;
    PrintResultRows(*otherResult, out);
    EXPECT_EQ(out.str(), "Identity\n0\n");
  }
  other.CloseDataDirectory(otherDirectory);
}

} // namespace live_results_test
} // namespace qorvan
