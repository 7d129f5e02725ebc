// DISTINCT over the leading key fields of an index reads only the first record of each value: the
// rows, their column names and their order are those of a scan of the same rows, deleted records,
// refilled slots and NULLs included; statements of other shapes keep to the scan.

#include "engine/core/data_table.h"
#include "engine/index/shared_index_file.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_file.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/qsql/qsql_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace qorvan {
namespace {

class DistinctKeyReads : public test::SqlFixture {
protected:
  DistinctKeyReads() {
    InstallSharedIndexFile();
    session.SetPrivateDirectory(privateDir.Path().string());
  }
  ~DistinctKeyReads() override { statements.clear(); }

  // The same rows in `itens`, with indexes, and in `plain`, without any: a DISTINCT on `plain` is the
  // scan every answer is held to.
  void CreateTables() {
    for (const char* table : {"itens", "plain"})
      ASSERT_EQ(Run(std::string("CREATE TABLE ") + table +
                    " (Seq INTEGER, Mat INTEGER, Lote SMALLINT, Dia DATE, Ok BOOLEAN, Nome VARCHAR(10), "
                    "Qtd FLOAT)")
                    .Code,
                0);
    for (const char* index :
         {"CREATE INDEX I_MAT_LOTE ON itens (Mat, Lote)", "CREATE INDEX I_DIA ON itens (Dia)",
          "CREATE INDEX I_OK ON itens (Ok)", "CREATE INDEX I_NOME ON itens (Nome)",
          "CREATE INDEX I_QTD ON itens (Qtd)", "CREATE UNIQUE INDEX I_SEQ ON itens (Seq)"})
      ASSERT_EQ(Run(index).Code, 0);
  }
  void OnBoth(const std::string& statement) {
    for (const char* table : {"itens", "plain"}) {
      std::string text = statement;
      for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
        text.replace(at, 1, table);
      ASSERT_EQ(Run(text).Code, 0) << text;
    }
  }
  // Values out of key order, NULLs among them, then deletes whose slots later inserts take again, so
  // that a value's first record in the file is not its oldest.
  void FillTables() {
    const char* rows[] = {
        "1, 30, 2, '2024-03-01', TRUE, 'b', 1.5",   "2, 10, 1, '2024-01-01', FALSE, 'A', 0",
        "3, NULL, 1, NULL, NULL, NULL, NULL",       "4, 30, 1, '2024-03-01', TRUE, 'a', -0.0",
        "5, 20, NULL, '2024-02-01', FALSE, 'B', 2", "6, 10, 2, '2024-01-01', TRUE, 'c', 1.5",
        "7, NULL, 3, NULL, FALSE, 'a', 0",          "8, 40, 1, '2024-04-01', NULL, 'C', 3",
        "9, 20, 1, '2024-02-01', TRUE, 'b', 2",     "10, 10, 1, '2024-01-01', FALSE, 'A', 0",
    };
    for (const char* row : rows)
      OnBoth(std::string("INSERT INTO @ VALUES (") + row + ")");
    OnBoth("DELETE FROM @ WHERE Seq IN (1, 5, 8)");
    for (const char* row :
         {"11, 40, 2, '2024-04-01', TRUE, 'd', 4", "12, 20, 2, '2024-02-01', NULL, 'b', 2",
          "13, 50, 1, '2024-05-01', FALSE, 'e', 5", "14, 30, 2, '2024-03-01', TRUE, 'B', 1.5"})
      OnBoth(std::string("INSERT INTO @ VALUES (") + row + ")");
    // Each value twice as often: a list of first records is kept only while it is at most half the
    // table.
    OnBoth("INSERT INTO @ SELECT Seq + 100, Mat, Lote, Dia, Ok, Nome, Qtd FROM @");
  }

  struct TOutcome {
    std::string Rows;
    int64_t RecordsRead = 0;
  };
  TOutcome Execute(TQueryStatement& statement) {
    TOutcome outcome;
    TDataCursor* source = statement.DataQuery()->MasterSourceTable()->DataCursor();
    const int64_t before = source != nullptr ? source->RecordsRead() : 0;
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, {}, false, plan);
    source = statement.DataQuery()->MasterSourceTable()->DataCursor();
    outcome.RecordsRead = source->RecordsRead() - before;
    std::ostringstream out;
    if (result != nullptr)
      PrintResultRows(*result, out);
    outcome.Rows = out.str();
    return outcome;
  }
  TOutcome Execute(const std::string& text) { return Execute(Prepare(text)); }
  // A scan reads every record; the first records of the values are fewer.
  static constexpr int64_t kLiveRecords = 22;
  static bool ReadsKeys(const TOutcome& outcome) { return outcome.RecordsRead < kLiveRecords; }

  test::TempDir privateDir;
};

TEST_F(DistinctKeyReads, GivesTheScansRowsInTheScansOrder) {
  CreateTables();
  FillTables();
  struct TCase {
    const char* Select;
    bool ReadsKeys;
  } cases[] = {
      {"SELECT DISTINCT Mat FROM @", true},
      {"SELECT DISTINCT Mat, Lote FROM @", true},
      {"SELECT DISTINCT Lote AS L, Mat FROM @", true}, // the key's fields in another order
      {"SELECT DISTINCT Mat AS M, Mat AS N FROM @", true},
      {"SELECT DISTINCT Dia FROM @", true},
      {"SELECT DISTINCT Ok FROM @", true},
      // Not one value per run of key bytes, or nothing to save, or the rows must be tested or cut.
      {"SELECT DISTINCT Nome FROM @", false}, // the index folds case
      {"SELECT DISTINCT Qtd FROM @", false},  // 0 and -0 are one key
      {"SELECT DISTINCT Seq FROM @", false},  // unique: a run per record
      {"SELECT DISTINCT Lote FROM @", false}, // not a leading field
      {"SELECT DISTINCT Mat FROM @ WHERE Lote > 1", false},
      {"SELECT DISTINCT Mat FROM @ TOP 2", false},
      {"SELECT DISTINCT Mat + 1 FROM @", false},
      {"SELECT DISTINCT Mat FROM @ ORDER BY Mat DESC", false},
  };
  for (const TCase& c : cases) {
    std::string indexed = c.Select, scanned = c.Select;
    indexed.replace(indexed.find("@"), 1, "itens");
    scanned.replace(scanned.find("@"), 1, "plain");
    SCOPED_TRACE(indexed);
    TQueryStatement& statement = Prepare(indexed);
    const TOutcome scan = Execute(scanned);
    for (int run = 0; run < 2; ++run) {
      const TOutcome keyed = Execute(statement);
      EXPECT_EQ(keyed.Rows, scan.Rows);
      EXPECT_EQ(ReadsKeys(keyed), c.ReadsKeys);
    }
    EXPECT_FALSE(ReadsKeys(scan));
  }
}

TEST_F(DistinctKeyReads, ReadsOnlyTheFirstRecordOfEachValue) {
  CreateTables();
  FillTables();
  // NULL, 10, 20, 30, 40 and 50: six values of 22 live records; ten pairs with Lote.
  EXPECT_EQ(Execute("SELECT DISTINCT Mat FROM itens").RecordsRead, 6);
  EXPECT_EQ(Execute("SELECT DISTINCT Mat, Lote FROM itens").RecordsRead, 10);
  EXPECT_GE(Execute("SELECT DISTINCT Mat FROM plain").RecordsRead, 22);
  // A record that goes between two runs is not read, nor counted.
  OnBoth("DELETE FROM @ WHERE Mat = 50");
  EXPECT_EQ(Execute("SELECT DISTINCT Mat FROM itens").Rows, Execute("SELECT DISTINCT Mat FROM plain").Rows);
}

TEST_F(DistinctKeyReads, ReadsCloseRecordsInFewTransfers) {
  ASSERT_EQ(Run("CREATE TABLE movs (Seq INTEGER, Mat INTEGER)").Code, 0);
  ASSERT_EQ(Run("CREATE INDEX I_MAT ON movs (Mat)").Code, 0);
  // Values 0-399 in the first 400 records, then each again in 1,600 more.
  ASSERT_EQ(Run("INSERT INTO movs VALUES (0, 0)").Code, 0);
  for (int rows = 1; rows < 2000; rows *= 2)
    ASSERT_EQ(Run("INSERT INTO movs SELECT Seq + " + std::to_string(rows) + ", Mod(Seq + " +
                  std::to_string(rows) + ", 400) FROM movs WHERE Seq + " + std::to_string(rows) + " < 2000")
                  .Code,
              0);
  TQueryStatement& statement = Prepare("SELECT DISTINCT Mat FROM movs");
  TDataCursor& source = *statement.DataQuery()->MasterSourceTable()->DataCursor();
  source.FreeBuffers(true, true, true);
  const int32_t misses = source.DataTable()->DataFile().CacheMisses();
  const TOutcome outcome = Execute(statement);
  EXPECT_EQ(outcome.RecordsRead, 400);
  EXPECT_LE(source.DataTable()->DataFile().CacheMisses() - misses, 10);
}

} // namespace
} // namespace qorvan
