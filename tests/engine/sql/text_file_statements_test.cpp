// EXPORT TABLE, IMPORT TABLE and UPGRADE TABLE run as statements: the bytes of the written file, rows
// affected, the rows an import adds, the column lists, IF EXISTS, refused names, the files a server
// session may name, and an old-format table upgraded and read back through SELECT.

#include "engine/core/data_engine.h"
#include "engine/index/shared_index_file.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/query_types.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/tables/old_table_files.h"
#include "tests/support/temp_dir.h"
#include "programs/qsql/qsql_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qorvan {
namespace text_file_statements_test {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class TextFileStatements : public test::SqlFixture {
protected:
  TextFileStatements() {
    InstallSharedIndexFile();
    session.SetPrivateDirectory(privateDir.Path().string());
    for (const char* table : {"T04_MATE", "Copia"})
      EXPECT_EQ(Run(std::string("CREATE TABLE ") + table +
                    " (T04_NumMaterial INTEGER, T04_NomeMaterial VARCHAR(40), T04_EstqAtual FLOAT, "
                    "T04_DataCad DATE, PRIMARY KEY (T04_NumMaterial))")
                    .Code,
                0);
    for (const char* values : {"(1, 'PARAFUSO \"M6\"', 10.5, '2026-01-31')", "(2, 'ARRUELA', NULL, NULL)",
                               "(3, 'BROCA, 8mm', 0, '2025-12-01')"})
      EXPECT_EQ(Run(std::string("INSERT INTO T04_MATE VALUES ") + values).Code, 0);
  }
  ~TextFileStatements() override { statements.clear(); }

  // Runs a statement; answers its rows affected, or -1 with the error in `error`.
  int32_t Affected(const std::string& text, test::TSqlError* error = nullptr) {
    TQueryStatement& statement = NewStatement();
    const test::TSqlError failure = test::CatchSqlError([&] {
      statement.PrepareStatement(text);
      TDataCursor* result = nullptr;
      std::string plan;
      statement.ExecuteStatement(result, {}, false, plan);
    });
    if (error != nullptr)
      *error = failure;
    else
      EXPECT_EQ(failure.Code, 0) << text << ": " << failure.Text;
    return failure.Code == 0 ? statement.RowsAffected() : -1;
  }
  // The rows of a SELECT as qsql prints them.
  std::string Rows(const std::string& text) {
    TQueryStatement& statement = Prepare(text);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, {}, false, plan);
    std::ostringstream out;
    if (result != nullptr)
      PrintResultRows(*result, out);
    return out.str();
  }
  // A file name of the statement's text in double quotes.
  static std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

  test::TempDir privateDir, outside;
};

TEST_F(TextFileStatements, ExportedRowsImportBackEqual) {
  const std::string file = outside.File("materiais.txt");
  EXPECT_EQ(Affected("EXPORT TABLE T04_MATE TO " + Quoted(file) + " WITH HEADERS"), 3);
  EXPECT_EQ(FileText(file), "T04_NumMaterial,T04_NomeMaterial,T04_EstqAtual,T04_DataCad\r\n"
                            "1,\"PARAFUSO \"\"M6\"\"\",10.5,2026-01-31\r\n"
                            "2,\"ARRUELA\",,\r\n"
                            "3,\"BROCA, 8mm\",0,2025-12-01\r\n");

  EXPECT_EQ(Affected("IMPORT TABLE Copia FROM " + Quoted(file) + " WITH HEADERS"), 3);
  const std::string original = Rows("SELECT * FROM T04_MATE");
  EXPECT_EQ(Rows("SELECT * FROM Copia"), original);
  EXPECT_NE(original.find("PARAFUSO \"M6\"\t10.5\t2026-01-31"), std::string::npos) << original;

  // Listed columns in the list's order, another delimiter, no headers; read back by the same list.
  const std::string names = outside.File("nomes.txt");
  EXPECT_EQ(Affected("EXPORT TABLE T04_MATE TO " + Quoted(names) +
                     " DELIMITER ';' COLUMNS (T04_NomeMaterial, T04_NumMaterial)"),
            3);
  EXPECT_EQ(FileText(names), "\"PARAFUSO \"\"M6\"\"\";1\r\n\"ARRUELA\";2\r\n\"BROCA, 8mm\";3\r\n");
  statements.clear(); // the SELECTs above keep their tables open
  EXPECT_EQ(Affected("EMPTY TABLE Copia"), 3);
  EXPECT_EQ(Affected("IMPORT TABLE Copia FROM " + Quoted(names) +
                     " DELIMITER ';' COLUMNS (T04_NomeMaterial, T04_NumMaterial)"),
            3);
  EXPECT_EQ(Rows("SELECT T04_NumMaterial, T04_NomeMaterial, T04_EstqAtual FROM Copia"),
            "T04_NumMaterial\tT04_NomeMaterial\tT04_EstqAtual\n1\tPARAFUSO \"M6\"\t\\N\n2\tARRUELA\t\\N\n"
            "3\tBROCA, 8mm\t\\N\n");

  // Without a column list the statement's own list stays empty after the run.
  TQueryStatement& statement = Prepare("EXPORT TABLE T04_MATE TO " + Quoted(outside.File("todos.txt")));
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, {}, false, plan);
  EXPECT_TRUE(!statement.DataQuery()->FFields || statement.DataQuery()->FFields->empty());
}

TEST_F(TextFileStatements, MissingTablesUnknownColumnsAndMissingFilesFail) {
  test::TSqlError error;
  const std::string file = outside.File("x.txt");
  EXPECT_EQ(Affected("EXPORT TABLE T04_MATE TO " + Quoted(file) + " COLUMNS (T04_Nada)", &error), -1);
  EXPECT_EQ(error.Code, 9985);
  EXPECT_FALSE(std::filesystem::exists(file));

  EXPECT_EQ(Affected("EXPORT TABLE IF EXISTS Nenhuma TO " + Quoted(file)), 0);
  EXPECT_EQ(Affected("IMPORT TABLE IF EXISTS Nenhuma FROM " + Quoted(file)), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(Affected("EXPORT TABLE Nenhuma TO " + Quoted(file), &error), -1);
  EXPECT_EQ(error.Code, 11010);
  EXPECT_FALSE(std::filesystem::exists(file));

  // A bad line stops the import at that line; the rows before it stay.
  std::ofstream(file, std::ios::binary) << "7,\"A\",1,2026-01-01\r\n8,\"B\",x y,2026-01-01\r\n";
  EXPECT_EQ(Affected("IMPORT TABLE Copia FROM " + Quoted(file), &error), -1);
  EXPECT_EQ(error.Code, 11309);
  EXPECT_EQ(error.Line, 2);
  EXPECT_EQ(Rows("SELECT T04_NumMaterial FROM Copia"), "T04_NumMaterial\n7\n");
  // A missing file is named in the error, not the table.
  const std::string missing = outside.File("ausente.txt");
  EXPECT_EQ(Affected("IMPORT TABLE Copia FROM " + Quoted(missing), &error), -1);
  EXPECT_EQ(error.Code, 11010);
  EXPECT_NE(error.Text.find("Table or backup file '" + missing + "' does not exist"), std::string::npos)
      << error.Text;
}

// A server session names files of the database folder only: no paths, no links, and it needs the
// maintain right besides the statement's own.
TEST_F(TextFileStatements, ServerSessionFilesStayInTheDatabaseFolder) {
  ServeFolderAsDatabase();
  std::vector<int32_t> asked;
  bool refuseMaintain = false;
  session.SetCheckRightsCallback(nullptr, [&](TClientData*, TDataDirectory&, int32_t right) {
    asked.push_back(right);
    if (right == drMaintain && refuseMaintain)
      RaiseError(11288, TErrorContext{});
  });
  const std::string secret = outside.File("segredo.txt");
  std::ofstream(secret, std::ios::binary) << "99,\"SEGREDO\",1,2026-01-01\r\n";
  std::filesystem::create_symlink(secret, dir.File("atalho.txt"));
  const test::ServerEngine server;

  EXPECT_EQ(Affected("EXPORT TABLE T04_MATE TO saida"), 3);
  EXPECT_EQ(asked, (std::vector<int32_t>{drRead, drRead, drMaintain}));
  EXPECT_EQ(FileText(dir.File("saida")).substr(0, 2), "1,");
  EXPECT_EQ(Affected("IMPORT TABLE Copia FROM saida"), 3);

  test::TSqlError error;
  for (const std::string& name : {Quoted(secret), Quoted("../segredo.txt"), Quoted("sub\\\\x.txt")}) {
    EXPECT_EQ(Affected("IMPORT TABLE Copia FROM " + name, &error), -1) << name;
    EXPECT_EQ(error.Code, 11950) << name;
    EXPECT_NE(error.Message.find("Invalid file name"), std::string::npos) << error.Message;
  }
  for (const char* text :
       {"IMPORT TABLE Copia FROM \"atalho.txt\"", "EXPORT TABLE T04_MATE TO \"atalho.txt\""}) {
    EXPECT_EQ(Affected(text, &error), -1) << text;
    EXPECT_EQ(error.Code, 11950) << text;
  }
  EXPECT_EQ(FileText(secret), "99,\"SEGREDO\",1,2026-01-01\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("atalho.txt")));

  refuseMaintain = true;
  EXPECT_EQ(Affected("EXPORT TABLE T04_MATE TO outra", &error), -1);
  EXPECT_EQ(error.Code, 11288);
  EXPECT_FALSE(std::filesystem::exists(dir.File("outra")));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM Copia"), "Count Of *\n3\n");
  session.SetCheckRightsCallback(nullptr, {});
}

TEST_F(TextFileStatements, UpgradeConvertsAnOldTableAndLogsThroughTheStatement) {
  const test::OldTable old(3);
  old.WriteFiles(dir.File("estoque"));
  const TDataEngine& engine = DataEngine();

  std::vector<std::string> log;
  const auto upgrade = [&](const std::string& text) {
    TQueryStatement& statement = Prepare(text);
    statement.SetLogCallback(nullptr, [&](TClientData*, const std::string& line) { log.push_back(line); });
    TDataCursor* result = nullptr;
    std::string plan;
    const test::TSqlError error =
        test::CatchSqlError([&] { statement.ExecuteStatement(result, {}, false, plan); });
    EXPECT_EQ(error.Code, 0) << error.Text;
    return statement.RowsAffected();
  };
  EXPECT_EQ(upgrade("UPGRADE TABLE estoque"), 0);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().rfind("Upgrade of table estoque to version 4.00 completed at ", 0), 0u) << log.back();
  EXPECT_EQ(test::ReadFile(dir.File("estoque" + engine.DataUpgradeExtension)), old.data);
  EXPECT_EQ(Rows("SELECT Codigo, Preco FROM estoque ORDER BY Codigo"),
            "Codigo\tPreco\nA1\t\\N\nB2\t-0.50\nC3\t12.34\n");

  // A current table is only logged; a missing one with IF EXISTS does nothing.
  statements.clear(); // the SELECT above keeps the table open
  log.clear();
  EXPECT_EQ(upgrade("UPGRADE TABLE estoque"), 0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log.front().find("already at the highest table version of 4.00"), std::string::npos)
      << log.front();
  log.clear();
  EXPECT_EQ(upgrade("UPGRADE TABLE IF EXISTS Nenhuma"), 0);
  EXPECT_TRUE(log.empty());
}

} // namespace text_file_statements_test
} // namespace qorvan
