#pragma once

// Statements over a real database folder: a local session with short lock waits, a directory on a
// fresh temporary folder, and helpers that prepare a text and report the tree or the engine error.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/sql/result_integers.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {

// One INTEGER parameter of a prepared statement (NULL when `null`): keeps the definition and the value
// that its parameters point at.
class TIntegerParameter {
public:
  explicit TIntegerParameter(int32_t value, bool null = false) {
    FDefinition.DataType = dtInteger;
    FDefinition.DataSize = 4;
    FDefinition.Offset = 0;
    FBuffer[0] = null ? 0 : 1;
    PutInt32(FBuffer + 1, value);
    FParameters.Definitions.push_back(&FDefinition);
    FParameters.RecordBuffer = FBuffer;
  }
  TIntegerParameter(const TIntegerParameter&) = delete;
  TIntegerParameter& operator=(const TIntegerParameter&) = delete;

  const TStatementParameters& Parameters() const { return FParameters; }

private:
  TFieldDefinition FDefinition;
  uint8_t FBuffer[5] = {};
  TStatementParameters FParameters;
};

// What a prepare or execute raised.
struct TSqlError {
  uint16_t Code = 0;
  std::string Message; // the error's message item
  std::string Text;    // the whole exception text
  int32_t Line = 0;
  int32_t Column = 0;
  std::string Database;
};

inline TSqlError CatchSqlError(const std::function<void()>& action) {
  TSqlError error;
  try {
    action();
  } catch (const EQORVANEngineError& e) {
    error.Code = e.ErrorCode();
    error.Message = e.ErrorMessage();
    error.Text = e.Message();
    error.Line = e.ErrorLine();
    error.Column = e.ErrorColumn();
    error.Database = e.ErrorDatabaseName();
  }
  return error;
}

// Makes the engine a server's while it lives: the sessions on it act as server sessions.
struct ServerEngine {
  ServerEngine() { DataEngine().IsServer = true; }
  ~ServerEngine() { DataEngine().IsServer = false; }
  ServerEngine(const ServerEngine&) = delete;
  ServerEngine& operator=(const ServerEngine&) = delete;
};

class SqlFixture : public ::testing::Test {
protected:
  SqlFixture() {
    UseShortLockWaits();
    UseTestIndexFile();
    UseShortSessionWaits(session);
    if (DataEngine().LocaleList().GetLocaleNames().size() <= 1)
      DataEngine().PopulateLocales();
    directory = session.OpenDataDirectory("db", Folder());
  }
  ~SqlFixture() override {
    statements.clear();
    session.CloseDataDirectory(directory);
  }

  std::string Folder() const { return dir.Path().string() + "/"; }
  // The database name errors carry: the folder without its trailing separator.
  std::string DatabaseName() const { return dir.Path().string(); }

  // A new statement on the fixture's directory, freed by the fixture.
  TQueryStatement& NewStatement() {
    statements.push_back(std::make_unique<TQueryStatement>(*directory));
    return *statements.back();
  }
  // Prepares a text on a new statement; a failure fails the test.
  TQueryStatement& Prepare(const std::string& text) {
    TQueryStatement& statement = NewStatement();
    const TSqlError error = CatchSqlError([&] { statement.PrepareStatement(text); });
    EXPECT_EQ(error.Code, 0) << text << ": " << error.Text;
    return statement;
  }
  // Reads a text into a new statement's tree without opening its tables; a failure fails the test.
  TQueryStatement& Parse(const std::string& text) {
    TQueryStatement& statement = NewStatement();
    const TSqlError error = CatchSqlError([&] { statement.ParseStatement(text); });
    EXPECT_EQ(error.Code, 0) << text << ": " << error.Text;
    return statement;
  }
  TDataQuery& Tree(const std::string& text) { return *Parse(text).DataQuery(); }
  TSqlError PrepareError(const std::string& text) {
    TQueryStatement& statement = NewStatement();
    return CatchSqlError([&] { statement.PrepareStatement(text); });
  }
  // Prepares and executes a statement without parameters; answers the error (code 0 on success).
  TSqlError Run(const std::string& text, std::string* plan = nullptr) {
    TQueryStatement& statement = NewStatement();
    return CatchSqlError([&] {
      statement.PrepareStatement(text);
      TDataCursor* result = nullptr;
      std::string planText;
      statement.ExecuteStatement(result, {}, plan != nullptr, planText);
      if (plan != nullptr)
        *plan = planText;
    });
  }

  // Executes a prepared SELECT and answers the integers of its first column in the result's order (a
  // blank reads -1).
  std::vector<int32_t> FirstColumnIntegers(TQueryStatement& statement,
                                           const TStatementParameters& parameters = {}) {
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, parameters, false, plan);
    if (result == nullptr) {
      ADD_FAILURE() << "no result cursor";
      return {};
    }
    return ResultFirstColumnIntegers(*result);
  }

  // Lets the session find the fixture's folder as the database "db" (any other name is no database) and
  // records every database name it asks for in askedDatabases.
  void ServeFolderAsDatabase() {
    session.SetGetPathCallback(nullptr, [this](TClientData*, const std::string& name, std::string& path) {
      askedDatabases.push_back(name);
      if (name == "db")
        path = Folder();
    });
  }

  // The materials table T04_MATE: materials M1..M40 numbered 1..40 (AUTOINC primary key) in groups
  // i % 4 under the index I04_NUMGRUPO; materials 1 to `ungrouped` have no group.
  void CreateMaterials(int ungrouped = 0) {
    EXPECT_EQ(Run("CREATE TABLE T04_MATE (T04_NumMaterial AUTOINC, T04_NomeMaterial VARCHAR(40), "
                  "T04_NumGrupo INTEGER, PRIMARY KEY (T04_NumMaterial))")
                  .Code,
              0);
    EXPECT_EQ(Run("CREATE INDEX I04_NUMGRUPO ON T04_MATE (T04_NumGrupo)").Code, 0);
    for (int i = 1; i <= 40; ++i)
      EXPECT_EQ(Run("INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('M" + std::to_string(i) +
                    "', " + (i <= ungrouped ? std::string("NULL") : std::to_string(i % 4)) + ")")
                    .Code,
                0);
  }

  TempDir dir;
  std::vector<std::string> askedDatabases; // kept beyond the session that may ask
  TDataSession session;
  TDataDirectory* directory = nullptr;
  std::vector<std::unique_ptr<TQueryStatement>> statements;
};

} // namespace qorvan::test
