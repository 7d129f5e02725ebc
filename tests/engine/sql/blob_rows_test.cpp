// Statements that write memo values row after row: more rows than a cursor can hold open BLOBs at once
// (256) go through SELECT, grouped LIST, INSERT ... SELECT and UPDATE with every value in place.

#include "engine/index/shared_index_file.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/support/temp_dir.h"
#include "programs/qsql/qsql_output.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qorvan {
namespace blob_rows_test {

constexpr int kRows = 300;

class BlobRows : public test::SqlFixture {
protected:
  BlobRows() {
    InstallSharedIndexFile();
    session.SetPrivateDirectory(privateDir.Path().string());
    EXPECT_EQ(Run("CREATE TABLE Notas (Num INTEGER, Texto MEMO, PRIMARY KEY (Num))").Code, 0);
    EXPECT_EQ(Run("CREATE TABLE Copia (Num INTEGER, Texto MEMO)").Code, 0);
    for (int i = 1; i <= kRows; ++i)
      EXPECT_EQ(
          Run("INSERT INTO Notas VALUES (" + std::to_string(i) + ", 'nota " + std::to_string(i) + "')").Code,
          0);
    statements.clear();
  }
  ~BlobRows() override { statements.clear(); }

  // Runs a statement: its rows as qsql prints them (empty for other statements) and its rows affected.
  std::string Execute(const std::string& text, int32_t* affected = nullptr) {
    TQueryStatement& statement = Prepare(text);
    TDataCursor* result = nullptr;
    std::string plan;
    const test::TSqlError error =
        test::CatchSqlError([&] { statement.ExecuteStatement(result, {}, false, plan); });
    EXPECT_EQ(error.Code, 0) << text << ": " << error.Text;
    if (affected != nullptr)
      *affected = statement.RowsAffected();
    std::ostringstream out;
    if (result != nullptr)
      PrintResultRows(*result, out);
    return out.str();
  }
  static size_t Lines(const std::string& text) {
    size_t count = 0;
    for (const char c : text)
      count += c == '\n' ? 1 : 0;
    return count;
  }

  test::TempDir privateDir;
};

TEST_F(BlobRows, ManyMemoRowsPassThroughEveryStatement) {
  const std::string rows = Execute("SELECT Num, Texto + '!' AS T FROM Notas");
  EXPECT_EQ(Lines(rows), static_cast<size_t>(kRows) + 1);
  EXPECT_NE(rows.find("\n300\tnota 300!\n"), std::string::npos);

  const std::string lists = Execute("SELECT Num, LIST(Texto, '+') FROM Notas GROUP BY Num");
  EXPECT_EQ(Lines(lists), static_cast<size_t>(kRows) + 1);
  EXPECT_NE(lists.find("\n299\tnota 299\n"), std::string::npos);

  int32_t affected = 0;
  Execute("INSERT INTO Copia SELECT Num, Texto FROM Notas", &affected);
  EXPECT_EQ(affected, kRows);
  statements.clear();
  Execute("UPDATE Notas SET Texto = Texto + ' revista'", &affected);
  EXPECT_EQ(affected, kRows);
  EXPECT_EQ(Execute("SELECT Texto FROM Notas WHERE Num = 257"), "Texto\nnota 257 revista\n");
  EXPECT_EQ(Execute("SELECT COUNT(*), MAX(Num) FROM Copia WHERE Texto = 'nota 300'"),
            "Count Of *\tMax Of Num\n1\t300\n");
}

} // namespace blob_rows_test
} // namespace qorvan
