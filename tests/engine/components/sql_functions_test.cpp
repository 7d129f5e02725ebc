// The program's SQL functions called from statements, the SQL trigger, and a database's Execute.

#include "engine/components/query.h"
#include "engine/runtime/engine_error.h"
#include "platform/data/db_error.h"
#include "tests/engine/components/components_fixture.h"

namespace qorvan::test {
namespace sql_functions_test {

using platform::EDatabaseError;
using platform::TVariant;

class SqlFunctions : public ComponentsTest {
public:
  // The hooks and the function list live on the engine instance, not on the fixture, so without
  // this they would outlast the test. The hooks go first because their lambdas capture locals of a
  // test body that has already ended.
  void TearDown() override {
    EngineInstance().OnCustomFunction = nullptr;
    EngineInstance().SQLTrigger = nullptr;
    ComponentsTest::TearDown();
    EngineInstance().Functions().Clear();
  }

  // Declares the functions with the engine stopped, then opens the database again.
  void Declare(const std::function<void(TQORVANFunctions&)>& declare) {
    // CreateFunction throws while the engine runs, so the database is closed and the engine
    // stopped before `declare` is called. Opening the database afterwards starts the engine again.
    database->Close();
    EngineInstance().SetActive(false);
    declare(EngineInstance().Functions());
    database->Open();
  }

  // The quantities 3 and 20 lie on either side of the threshold 10 that a later test passes as a
  // parameter, so a condition on Qtde can pick B alone.
  void Seed() {
    CreateEstoque();
    auto table = MakeTable();
    table->Open();
    Insert(*table, "A", 3);
    Insert(*table, "B", 20);
  }

  int Exec(const std::string& sql) { return database->Execute(sql); }
};

TEST_F(SqlFunctions, CustomFunctionResultsReachTheRows) {
  Declare([](TQORVANFunctions& functions) {
    functions.CreateFunction(platform::ftInteger, "Dobro").CreateFunctionParam(platform::ftInteger);
    functions.CreateFunction(platform::ftMemo, "Longo");
    functions.CreateFunction(platform::ftInteger, "Ruim");
    functions.CreateFunction(platform::ftString, "Rotulo")
        .SetParams({platform::ftString, platform::ftInteger});
  });
  Seed();
  std::vector<std::string> calls;
  // One handler serves every declared function and tells them apart by name. The name arrives in
  // upper case, so "Dobro" must be compared as "DOBRO".
  EngineInstance().OnCustomFunction = [&](TQORVANEngine&, const std::string& name, TQORVANParams& params,
                                          TVariant& result) {
    calls.push_back(name);
    if (name == "DOBRO")
      result = TVariant(params.Items(0).AsInteger() * 2);
    else if (name == "LONGO")
      result = TVariant(std::string(600, 'x') + "\xC3\xA7");
    else if (name == "RUIM")
      result = TVariant("nao e numero");
    else if (name == "ROTULO")
      result = TVariant(params.Items(0).AsString() + "-" + std::to_string(params.Items(1).AsInteger()));
  };
  // Assignments take effect from left to right within a row. A goes from 3 to 6 before ROTULO
  // reads it and gives "A-6"; B goes from 20 to 40 and gives "B-40".
  EXPECT_EQ(Exec("UPDATE estoque SET Qtde = DOBRO(Qtde), Obs = LONGO(), Nome = ROTULO(Codigo, Qtde)"), 2);
  // The text returned for an integer function does not stop the statement: the row still counts as
  // updated, and its Qtde becomes NULL.
  EXPECT_EQ(Exec("UPDATE estoque SET Qtde = RUIM() WHERE Codigo = 'B'"), 1);
  EXPECT_FALSE(calls.empty());

  auto table = MakeTable();
  table->SetIndexName("PorCodigo");
  table->Open();
  table->First();
  EXPECT_EQ(table->FieldByName("Qtde").AsInteger(), 6);
  EXPECT_EQ(table->FieldByName("Nome").AsString(), "A-6") << "ROTULO reads the Qtde written before it";
  EXPECT_EQ(table->FieldByName("Obs").AsString(), std::string(600, 'x') + "\xC3\xA7");
  table->Next();
  EXPECT_TRUE(table->FieldByName("Qtde").IsNull()) << "a result that does not convert is NULL";
  EXPECT_EQ(table->FieldByName("Nome").AsString(), "B-40");
}

TEST_F(SqlFunctions, DeclarationsAreCheckedAndChangeOnlyWithTheEngineStopped) {
  EXPECT_THROW(EngineInstance().Functions().CreateFunction(platform::ftInteger, "X"), EDatabaseError);
  EXPECT_EQ(EngineInstance().Functions().Count(), 0);

  database->Close();
  EngineInstance().SetActive(false);
  TQORVANFunctions& functions = EngineInstance().Functions();
  functions.CreateFunction(platform::ftMemo, "Texto");
  functions.CreateFunction(platform::ftInteger, "TEXTO"); // resolves to the first
  // The second item was declared as an integer but reports memo, because its type is found through
  // its name and the look-up ignores case.
  EXPECT_EQ(functions.Items(1).ResultType(), platform::ftMemo);
  EXPECT_EQ(&functions.FunctionByName("texto"), &functions.FunctionByName("TEXTO"));
  const auto definitions = functions.BuildFunctionDefinitions();
  ASSERT_EQ(definitions.size(), 2u);
  EXPECT_EQ(definitions[0].ResultType, dtBlob);
  EXPECT_EQ(definitions[0].ResultSubType, stMemo);
  EXPECT_THROW(functions.FunctionByName("nenhuma"), EDatabaseError);

  // A parameter of unknown type is accepted when declared and refused only when the engine starts.
  functions.CreateFunction(platform::ftInteger, "Falta").CreateFunctionParam(platform::ftUnknown);
  try {
    EngineInstance().SetActive(true);
    FAIL() << "started";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Function parameter data type missing for function 'Falta'");
  }
  EXPECT_FALSE(EngineInstance().Active());
  // The faulty declaration has to go before the database opens, or starting the engine would fail
  // on it again.
  functions.Clear();
  database->Open();
}

TEST_F(SqlFunctions, SQLTriggerSeesEveryStatementAndItsErrorsStopThem) {
  Seed();
  struct Seen {
    TSQLStatementType Type;
    std::string Sql;
    int Rows;
    TQORVANDatabase* Database;
  };
  std::vector<Seen> seen;
  EngineInstance().SQLTrigger = [&](TQORVANEngine&, TQORVANSession*, TQORVANDatabase* db,
                                    TSQLStatementType type, const std::string& sql, double, int32_t rows) {
    // The call is recorded before the throw, so a refused statement is listed too.
    seen.push_back({type, sql, rows, db});
    if (sql.find("proibido") != std::string::npos)
      throw std::runtime_error("recusado pelo gatilho");
  };
  auto query = std::make_unique<TQORVANQuery>();
  query->SetDatabaseName("db");
  // One text with two statements calls the trigger twice. The first call gets the named marker as
  // "?" and a CR LF in place of the semicolon.
  query->SQL().SetText("UPDATE estoque SET Qtde = Qtde + :n;\nDELETE FROM estoque WHERE Codigo = 'A'");
  query->ParamByName("n").SetAsInteger(1);
  query->ExecSQL();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Type, TSQLStatementType::stUpdate);
  EXPECT_EQ(seen[0].Sql, "UPDATE estoque SET Qtde = Qtde + ?\r\n");
  EXPECT_EQ(seen[0].Rows, 2);
  EXPECT_EQ(seen[0].Database, database.get());
  EXPECT_EQ(seen[1].Type, TSQLStatementType::stDelete);
  EXPECT_EQ(seen[1].Rows, 1);

  try {
    Exec("UPDATE estoque SET Nome = 'proibido'");
    FAIL() << "ran";
  } catch (const EQORVANEngineError& error) {
    // The plain runtime_error from the trigger reaches the caller as an engine error that keeps
    // its text and adds the database's folder.
    EXPECT_EQ(error.ErrorCode(), 11316);
    EXPECT_NE(std::string(error.what()).find("recusado pelo gatilho"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("on the database '" + dir.Path().string() + "'"),
              std::string::npos)
        << error.what();
  }
}

TEST_F(SqlFunctions, ExecuteRunsTextWithGivenValuesOnAGivenQuery) {
  Seed();
  TQORVANParams values;
  values.CreateParam(platform::ftUnknown, "min").SetAsInteger(10);
  values.CreateParam(platform::ftUnknown, "other").SetAsInteger(99); // no marker of that name
  // With min = 10 only B (20) matches and is set to 0; A (3) stays. The unused value is ignored.
  EXPECT_EQ(database->Execute("UPDATE estoque SET Qtde = 0 WHERE Qtde >= :min", &values), 1);
  TQORVANQuery query;
  // The caller's query runs the statement and keeps its outcome, so the affected count and
  // database name can be read from it afterwards.
  EXPECT_EQ(database->Execute("DELETE FROM estoque WHERE Qtde = 0", nullptr, &query), 1);
  EXPECT_EQ(query.RowsAffected(), 1);
  EXPECT_EQ(query.DatabaseName(), "db");
  // The table the lambda returns lives until the full expression ends, long enough for Codes to
  // read it.
  EXPECT_EQ(Codes(*[&] {
              auto table = MakeTable();
              table->Open();
              return table;
            }()),
            std::vector<std::string>{"A"});
}

} // namespace sql_functions_test
} // namespace qorvan::test
