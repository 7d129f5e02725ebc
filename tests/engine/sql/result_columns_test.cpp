// Select-list columns that name a source column: the result row holds exactly the source record's
// field bytes (NULL state included, and zeros after a text's end), so that equal rows hash alike for
// DISTINCT and UNION, in every execution of a prepared statement and on an outer join's missing side;
// a result written INTO a table of another folder.

#include "engine/index/shared_index_file.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/support/temp_dir.h"
#include "programs/qsql/qsql_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace qorvan {
namespace result_columns_test {

constexpr const char* kColumns = "Nome, Qtd, Peq, Preco, Dia, Ativo, Taxa, Momento";

class ResultColumns : public test::SqlFixture {
protected:
  ResultColumns() {
    InstallSharedIndexFile();
    session.SetPrivateDirectory(privateDir.Path().string());
    Exec("CREATE TABLE T_TIPOS (Nome VARCHAR(8), Qtd INTEGER, Peq SMALLINT, Preco DECIMAL(12,2), Dia DATE, "
         "Ativo BOOLEAN, Taxa FLOAT, Momento TIMESTAMP)");
    // A longer text before shorter ones, NULLs in every column, and a row given twice.
    Exec("INSERT INTO T_TIPOS VALUES ('abcdefg', 5, 2, 12.34, '2024-01-31', TRUE, 1.5, '2024-01-31 "
         "10:20:30')");
    Exec("INSERT INTO T_TIPOS VALUES ('ab', NULL, -1, NULL, NULL, FALSE, NULL, NULL)");
    Exec("INSERT INTO T_TIPOS VALUES (NULL, 7, NULL, 0.05, '2000-02-29', NULL, 2.25, '2000-02-29 00:00:01')");
    Exec("INSERT INTO T_TIPOS VALUES ('ab', NULL, -1, NULL, NULL, FALSE, NULL, NULL)");
    Exec(
        "INSERT INTO T_TIPOS VALUES ('abcd', 0, 0, -3.10, '1999-12-31', FALSE, -0.5, '1999-12-31 23:59:59')");
    Exec("CREATE TABLE T_REF (Nome VARCHAR(8), Obs VARCHAR(6))");
    Exec("INSERT INTO T_REF VALUES ('abcd', 'xy')");
  }
  ~ResultColumns() override { statements.clear(); }

  void Exec(const std::string& text) { ASSERT_EQ(Run(text).Code, 0) << text; }

  // Each record of a cursor, in its current order.
  static std::vector<std::vector<uint8_t>> Records(TDataCursor& cursor) {
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
      records.push_back(record);
    return records;
  }
  // The NULL marker and value bytes of a field.
  static std::vector<uint8_t> FieldBytes(const TFieldDefinition& field, const std::vector<uint8_t>& record) {
    const uint8_t* data = FieldData(field, record.data());
    std::vector<uint8_t> bytes{record[field.Offset]};
    bytes.insert(bytes.end(), data, data + field.DataSize);
    return bytes;
  }
  TDataCursor* Execute(TQueryStatement& statement) {
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, {}, false, plan);
    EXPECT_NE(result, nullptr);
    return result;
  }
  static std::string Printed(TDataCursor& result) {
    std::ostringstream out;
    PrintResultRows(result, out);
    return out.str();
  }

  test::TempDir privateDir;
};

TEST_F(ResultColumns, EachColumnHoldsTheSourceFieldsBytesInEveryExecution) {
  TDataCursor source(*directory);
  source.SetTableName("T_TIPOS");
  source.OpenCursor();
  const std::vector<std::vector<uint8_t>> sourceRecords = Records(source);
  ASSERT_EQ(sourceRecords.size(), 5u);

  TQueryStatement& statement = Prepare(std::string("SELECT ") + kColumns + " FROM T_TIPOS");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    TDataCursor* result = Execute(statement);
    ASSERT_NE(result, nullptr);
    const std::vector<std::vector<uint8_t>> rows = Records(*result);
    ASSERT_EQ(rows.size(), sourceRecords.size());
    for (size_t row = 0; row < rows.size(); ++row) {
      for (uint16_t column = 1; column <= 8; ++column) {
        SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
        const TFieldDefinition& target = result->GetFieldDefinitionByPos(column);
        const TFieldDefinition& from = source.GetFieldDefinitionByPos(column);
        EXPECT_EQ(FieldBytes(target, rows[row]), FieldBytes(from, sourceRecords[row]));
        if (target.DataType != dtString)
          continue;
        // Nothing of an earlier, longer text stays behind the end of a shorter one.
        const uint8_t* text = FieldData(target, rows[row].data());
        const size_t length = strnlen(reinterpret_cast<const char*>(text), target.DataSize);
        for (size_t at = length; at < target.DataSize; ++at)
          EXPECT_EQ(text[at], 0) << "byte " << at;
      }
    }
    // VARCHAR(8): the NULL marker, then eight characters and the terminator.
    const TFieldDefinition& name = result->GetFieldDefinitionByPos(1);
    EXPECT_EQ(FieldBytes(name, rows[1]), (std::vector<uint8_t>{1, 'a', 'b', 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(FieldBytes(name, rows[2]), std::vector<uint8_t>(10, 0));
  }
  source.CloseCursor(false);
}

TEST_F(ResultColumns, EqualRowsHashAlikeForDistinctAndUnion) {
  const std::string select = std::string("SELECT ") + kColumns + " FROM T_TIPOS";
  for (const std::string& text :
       {"SELECT DISTINCT " + std::string(kColumns) + " FROM T_TIPOS", select + " UNION " + select}) {
    SCOPED_TRACE(text);
    TQueryStatement& statement = Prepare(text);
    for (int run = 0; run < 2; ++run) {
      TDataCursor* result = Execute(statement);
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(result->RecordCount(), 4);
      const std::string rows = Printed(*result);
      EXPECT_NE(rows.find("abcdefg"), std::string::npos) << rows;
      EXPECT_NE(rows.find("abcd"), std::string::npos) << rows;
    }
  }
}

TEST_F(ResultColumns, AnOuterJoinsMissingSideIsNullWithZeroBytes) {
  TQueryStatement& statement =
      Prepare("SELECT t.Nome, r.Obs, r.Nome FROM T_TIPOS t LEFT OUTER JOIN T_REF r ON t.Nome = r.Nome");
  TDataCursor* result = Execute(statement);
  ASSERT_NE(result, nullptr);
  const std::vector<std::vector<uint8_t>> rows = Records(*result);
  ASSERT_EQ(rows.size(), 5u);
  const TFieldDefinition& obs = result->GetFieldDefinitionByPos(2);
  int matched = 0;
  for (const std::vector<uint8_t>& row : rows) {
    const std::vector<uint8_t> bytes = FieldBytes(obs, row);
    if (bytes[0] != 0) {
      ++matched;
      EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 'x', 'y', 0, 0, 0, 0, 0}));
    } else {
      EXPECT_EQ(bytes, std::vector<uint8_t>(8, 0));
    }
  }
  EXPECT_EQ(matched, 1);
}

// INTO a table named by the path of another folder: the table is made there, and its memos take the
// largest BLOB block of the tables they come from.
TEST_F(ResultColumns, IntoAnotherFolderByPathKeepsTheSourcesBlobBlocks) {
  Exec("CREATE TABLE T_OBS (Cod INTEGER, Obs MEMO, BLOB BLOCK SIZE 1024)");
  Exec("INSERT INTO T_OBS VALUES (1, 'nota longa')");
  test::TempDir other;
  const std::string target = other.Path().string() + "/Copia";
  Exec("SELECT Cod, Obs INTO \"" + target + "\" FROM T_OBS");
  EXPECT_TRUE(std::filesystem::exists(target + ".dat"));
  // The statement keeps the table it wrote open, exclusively.
  statements.clear();
  TDataDirectory* copyDirectory = session.OpenDataDirectory("", other.Path().string());
  {
    TDataCursor copy(*copyDirectory);
    copy.SetTableName("Copia");
    copy.OpenCursor();
    EXPECT_EQ(copy.BlobBlockSize(), 1024);
    EXPECT_EQ(copy.RecordCount(), 1);
    copy.CloseCursor(false);
  }
  session.CloseDataDirectory(copyDirectory);
}

// A folder named by a path is one folder however the path names it: a table nested below the
// database folder is read where it was made, and no statement writes INTO one of its own sources
// through another name of their folder.
TEST_F(ResultColumns, FoldersNamedByPathAreReadAndComparedAsFolders) {
  std::filesystem::create_directories(dir.Path() / "loja" / "sub");
  const std::string nested = "[" + DatabaseName() + "/loja/sub]\\T_SUB";
  Exec("CREATE TABLE " + nested + " (A INTEGER)");
  Exec("INSERT INTO " + nested + " VALUES (7)");
  TDataCursor* rows = Execute(Prepare("SELECT A FROM " + nested));
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(test::ResultFirstColumnIntegers(*rows), std::vector<int32_t>{7});

  for (const std::string& target :
       {DatabaseName() + "/./T_REF", "./" + std::filesystem::relative(dir.Path() / "T_REF").string()}) {
    SCOPED_TRACE(target);
    const test::TSqlError error = Run("SELECT Nome INTO \"" + target + "\" FROM T_REF");
    EXPECT_EQ(error.Code, 13060) << error.Text;
  }
  const test::TSqlError merged =
      Run("SELECT Nome INTO \"" + DatabaseName() + "/./T_REF\" FROM T_TIPOS UNION SELECT Nome FROM T_REF");
  EXPECT_EQ(merged.Code, 13060) << merged.Text;
  TDataCursor* kept = Execute(Prepare("SELECT Obs FROM T_REF"));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Printed(*kept), "Obs\nxy\n");
}

// An aggregate of a source column keeps the column's origin; an expression and COUNT(*) have none.
TEST_F(ResultColumns, AggregatesOfAColumnKeepItsOrigin) {
  TDataCursor* grouped =
      Execute(Prepare("SELECT Nome, SUM(Qtd), COUNT(*), MAX(Qtd + 1) FROM T_TIPOS GROUP BY Nome"));
  ASSERT_NE(grouped, nullptr);
  const std::vector<std::string> origins{"T_TIPOS.Nome", "T_TIPOS.Qtd", "", ""};
  for (uint16_t column = 1; column <= 4; ++column)
    EXPECT_EQ(grouped->GetFieldDefinitionByPos(column).FieldOrigin, origins[column - 1]) << column;
}

// A canned result whose columns do not fit a record is refused while its table is made; the error
// names it as its other errors do.
TEST_F(ResultColumns, AResultTooWideToCreateIsNamedAsTheQuerysResult) {
  std::string columns;
  for (int i = 0; i < 140; ++i)
    columns += std::string(i ? ", " : "") + "CAST(Nome AS VARCHAR(500))";
  const test::TSqlError error = Run("SELECT " + columns + " FROM T_TIPOS");
  EXPECT_EQ(error.Code, 9477);
  EXPECT_NE(error.Text.find("Maximum record size exceeded in the table 'query ("), std::string::npos)
      << error.Text;
}

} // namespace result_columns_test
} // namespace qorvan
