// DISTINCT over the leading key fields of an index takes only the first record of each value: made
// from its index entry where a non-unique key holds all the row needs, else read. The rows, their
// column names, their order and the bytes of the result's records are those of a scan of the same
// rows, deleted records, refilled slots, NULLs and negative values included; statements of other
// shapes keep to the scan.

#include "engine/core/data_table.h"
#include "engine/index/shared_index_file.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_file.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "programs/qsql/qsql_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qorvan {
namespace distinct_key_reads_test {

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
                    "Qtd FLOAT, Hora TIME, Big LARGEINT, Num WORD)")
                    .Code,
                0);
    for (const char* index :
         {"CREATE INDEX I_MAT_LOTE ON itens (Mat, Lote)", "CREATE INDEX I_DIA ON itens (Dia)",
          "CREATE INDEX I_OK ON itens (Ok)", "CREATE INDEX I_NOME ON itens (Nome)",
          "CREATE INDEX I_QTD ON itens (Qtd)", "CREATE UNIQUE INDEX I_SEQ ON itens (Seq)",
          "CREATE INDEX I_HORA ON itens (Hora)", "CREATE INDEX I_BIG_NUM ON itens (Big, Num)",
          // Unique: its keys hold no record ID, so the first records are read.
          "CREATE UNIQUE INDEX I_NUM_SEQ ON itens (Num, Seq)"})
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
        "1, 30, 2, '2024-03-01', TRUE, 'b', 1.5, '10:00:00', 5000000000, 3",
        "2, -10, 1, '2024-01-01', FALSE, 'A', 0, '08:30:00', -5000000000, 1",
        "3, NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
        "4, 30, -1, '2024-03-01', TRUE, 'a', -0.0, '10:00:00', 5000000000, 3",
        "5, 20, NULL, '1999-12-31', FALSE, 'B', 2, '23:59:59', 0, 65535",
        "6, -10, 2, '2024-01-01', TRUE, 'c', 1.5, '08:30:00', -5000000000, 2",
        "7, NULL, -7, NULL, FALSE, 'a', 0, '00:00:00', -1, 0",
        "8, 40, 1, '2024-04-01', NULL, 'C', 3, NULL, 1, NULL",
        "9, 20, 1, '1999-12-31', TRUE, 'b', 2, '23:59:59', 0, 65535",
        "10, -10, 1, '2024-01-01', FALSE, 'A', 0, '08:30:00', -5000000000, 1",
    };
    for (const char* row : rows)
      OnBoth(std::string("INSERT INTO @ VALUES (") + row + ")");
    OnBoth("DELETE FROM @ WHERE Seq IN (1, 5, 8)");
    for (const char* row : {"11, 40, 2, '2024-04-01', TRUE, 'd', 4, '12:00:00', 1, 7",
                            "12, 20, -7, '1999-12-31', NULL, 'b', 2, '23:59:59', 0, 65535",
                            "13, -50, 1, '2024-05-01', FALSE, 'e', 5, '06:00:00', -4000000000, 4",
                            "14, 30, 2, '2024-03-01', TRUE, 'B', 1.5, '10:00:00', 5000000000, 3"})
      OnBoth(std::string("INSERT INTO @ VALUES (") + row + ")");
    // Each value twice as often: a list of first records is kept only while it is at most half the
    // table.
    OnBoth("INSERT INTO @ SELECT Seq + 100, Mat, Lote, Dia, Ok, Nome, Qtd, Hora, Big, Num FROM @");
  }

  struct TOutcome {
    std::string Rows;
    // The bytes of the result's records (record ID and hash included), in the result's order.
    std::vector<std::vector<uint8_t>> Records;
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
    if (result != nullptr) {
      PrintResultRows(*result, out);
      std::vector<uint8_t> record(result->RecordSize());
      for (uint16_t code = result->GetFirstRecord(record.data()); code == 0;
           code = result->GetNextRecord(record.data()))
        outcome.Records.push_back(record);
    }
    outcome.Rows = out.str();
    return outcome;
  }
  TOutcome Execute(const std::string& text) { return Execute(Prepare(text)); }
  // A scan reads every record; the first records of the values are fewer, and those made from their
  // keys none.
  static constexpr int64_t kLiveRecords = 22;
  enum class TPath { Keys, Records, Scan };
  static TPath PathOf(const TOutcome& outcome) {
    return outcome.RecordsRead == 0             ? TPath::Keys
           : outcome.RecordsRead < kLiveRecords ? TPath::Records
                                                : TPath::Scan;
  }
  // Runs `statement` on `itens` and on `plain`: the indexed run must give the scan's rows and records.
  TOutcome ExpectScansRows(TQueryStatement& indexed, const std::string& select) {
    std::string scanned = select;
    scanned.replace(scanned.find("@"), 1, "plain");
    const TOutcome scan = Execute(scanned);
    const TOutcome keyed = Execute(indexed);
    EXPECT_EQ(keyed.Rows, scan.Rows);
    EXPECT_EQ(keyed.Records, scan.Records);
    EXPECT_EQ(PathOf(scan), TPath::Scan);
    return keyed;
  }
  TQueryStatement& PrepareOnItens(const std::string& select) {
    std::string indexed = select;
    indexed.replace(indexed.find("@"), 1, "itens");
    return Prepare(indexed);
  }

  test::TempDir privateDir;
};

TEST_F(DistinctKeyReads, GivesTheScansRowsInTheScansOrder) {
  CreateTables();
  FillTables();
  struct TCase {
    const char* Select;
    TPath Path;
  } cases[] = {
      {"SELECT DISTINCT Mat FROM @", TPath::Keys}, // negative values and NULL
      {"SELECT DISTINCT Mat, Lote FROM @", TPath::Keys},
      {"SELECT DISTINCT Lote AS L, Mat FROM @", TPath::Keys}, // the key's fields in another order
      {"SELECT DISTINCT Mat AS M, Mat AS N FROM @", TPath::Keys},
      {"SELECT DISTINCT Dia FROM @", TPath::Keys},
      {"SELECT DISTINCT Ok FROM @", TPath::Keys},
      {"SELECT DISTINCT Hora FROM @", TPath::Keys},
      {"SELECT DISTINCT Big FROM @", TPath::Keys},
      {"SELECT DISTINCT Num, Big FROM @", TPath::Keys},
      {"SELECT DISTINCT Num FROM @", TPath::Records}, // its index is unique over (Num, Seq)
      // Not one value per run of key bytes, or nothing to save, or the rows must be tested or cut.
      {"SELECT DISTINCT Nome FROM @", TPath::Scan}, // the index folds case
      {"SELECT DISTINCT Qtd FROM @", TPath::Scan},  // 0 and -0 are one key
      {"SELECT DISTINCT Seq FROM @", TPath::Scan},  // unique: a run per record
      {"SELECT DISTINCT Lote FROM @", TPath::Scan}, // not a leading field
      {"SELECT DISTINCT Mat FROM @ WHERE Lote > 1", TPath::Scan},
      {"SELECT DISTINCT Mat FROM @ TOP 2", TPath::Scan},
      {"SELECT DISTINCT Mat + 1 FROM @", TPath::Scan},
      {"SELECT DISTINCT Mat FROM @ ORDER BY Mat DESC", TPath::Scan},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Select);
    TQueryStatement& statement = PrepareOnItens(c.Select);
    for (int run = 0; run < 2; ++run)
      EXPECT_EQ(PathOf(ExpectScansRows(statement, c.Select)), c.Path) << "run " << run;
  }
}

TEST_F(DistinctKeyReads, TakesOnlyTheFirstRecordOfEachValue) {
  CreateTables();
  FillTables();
  // Made from the keys: no record is read. Num's unique index reads the first record of each of its
  // 8 values (NULL among them) of 22 live records.
  EXPECT_EQ(Execute("SELECT DISTINCT Mat FROM itens").RecordsRead, 0);
  EXPECT_EQ(Execute("SELECT DISTINCT Mat, Lote FROM itens").RecordsRead, 0);
  EXPECT_EQ(Execute("SELECT DISTINCT Num FROM itens").RecordsRead, 8);
  EXPECT_GE(Execute("SELECT DISTINCT Mat FROM plain").RecordsRead, 22);
  // A value whose records are all gone has no run left.
  OnBoth("DELETE FROM @ WHERE Mat = -50");
  ExpectScansRows(PrepareOnItens("SELECT DISTINCT Mat FROM @"), "SELECT DISTINCT Mat FROM @");
}

// Each run takes the index as it is then: a commit of another process between two runs shows in the
// next one, in its values and in the record IDs the rows carry.
TEST_F(DistinctKeyReads, ACommitOfAnotherProcessShowsInTheNextRun) {
  CreateTables();
  FillTables();
  test::CreateStockTable(*directory, "stock");
  const std::string select = "SELECT DISTINCT Mat, Lote FROM @";
  TQueryStatement& statement = PrepareOnItens(select);
  EXPECT_EQ(PathOf(ExpectScansRows(statement, select)), TPath::Keys);
  test::ChildProcess process;
  ASSERT_EQ(process.Call("sql_open " + Folder() + " shared"), "ok");
  // The values stay at most half the records, as the list asks.
  for (std::string change :
       {"DELETE FROM @ WHERE Mat = 40", "INSERT INTO @ (Seq, Mat, Lote) VALUES (200, -70, -3)",
        "UPDATE @ SET Mat = 60 WHERE Seq IN (13, 113)", "UPDATE @ SET Lote = 9 WHERE Mat = 60"}) {
    SCOPED_TRACE(change);
    std::string onItens = change, onPlain = change;
    onItens.replace(onItens.find("@"), 1, "itens");
    onPlain.replace(onPlain.find("@"), 1, "plain");
    ASSERT_EQ(process.Call("sql " + onItens), "ok");
    ASSERT_EQ(Run(onPlain).Code, 0);
    EXPECT_EQ(PathOf(ExpectScansRows(statement, select)), TPath::Keys);
  }
  ASSERT_EQ(process.Call("sql_close"), "ok");
  EXPECT_EQ(process.Finish(), 0);
}

// Many values whose first records lie in another order than their keys: the runs, found in key
// order, must come out in record order as the scan gives them.
TEST_F(DistinctKeyReads, ManyValuesComeInTheScansOrder) {
  for (const char* table : {"itens", "plain"})
    ASSERT_EQ(Run(std::string("CREATE TABLE ") + table + " (Seq INTEGER, Mat INTEGER)").Code, 0);
  ASSERT_EQ(Run("CREATE INDEX I_MAT ON itens (Mat)").Code, 0);
  // 600 values, first met in a scrambled order (7919 is prime to 600), then each again and again.
  OnBoth("INSERT INTO @ VALUES (0, 0)");
  for (int rows = 1; rows < 1500; rows *= 2)
    OnBoth("INSERT INTO @ SELECT Seq + " + std::to_string(rows) + ", Mod((Seq + " + std::to_string(rows) +
           ") * 7919, 600) FROM @ WHERE Seq + " + std::to_string(rows) + " < 1500");
  const std::string select = "SELECT DISTINCT Mat FROM @";
  const TOutcome outcome = ExpectScansRows(PrepareOnItens(select), select);
  EXPECT_EQ(PathOf(outcome), TPath::Keys);
  EXPECT_EQ(outcome.Records.size(), 600u);
}

TEST_F(DistinctKeyReads, ReadsCloseRecordsInFewTransfers) {
  ASSERT_EQ(Run("CREATE TABLE movs (Seq INTEGER, Mat INTEGER)").Code, 0);
  // Unique: the first records are read, not made from the keys.
  ASSERT_EQ(Run("CREATE UNIQUE INDEX I_MAT ON movs (Mat, Seq)").Code, 0);
  // Values 0-399 in the first 400 records, then each again in 1,600 more.
  ASSERT_EQ(Run("INSERT INTO movs VALUES (0, 0)").Code, 0);
  for (int rows = 1; rows < 2000; rows *= 2)
    ASSERT_EQ(Run("INSERT INTO movs SELECT Seq + " + std::to_string(rows) + ", Mod(Seq + " +
                  std::to_string(rows) + ", 400) FROM movs WHERE Seq + " + std::to_string(rows) + " < 2000")
                  .Code,
              0);
  TQueryStatement& statement = Prepare("SELECT DISTINCT Mat FROM movs");
  TDataCursor& source = *statement.DataQuery()->MasterSourceTable()->DataCursor();
  source.FreeBuffers({.AdjustBuffers = true, .ReadHeaders = true, .ReadIndexes = true});
  const int32_t misses = source.DataTable()->DataFile().CacheMisses();
  const TOutcome outcome = Execute(statement);
  EXPECT_EQ(outcome.RecordsRead, 400);
  EXPECT_LE(source.DataTable()->DataFile().CacheMisses() - misses, 10);
}

} // namespace distinct_key_reads_test
} // namespace qorvan
