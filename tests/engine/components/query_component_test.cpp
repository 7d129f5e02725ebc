// The query component over real table files: scripts run statement by statement with their
// parameters, values kept across SQL changes, transactions seen from another session, and every
// answer of OnQueryError.

#include "engine/components/query.h"
#include "engine/runtime/engine_error.h"
#include "platform/data/db_error.h"
#include "tests/engine/components/session_kinds_fixture.h"

#include <algorithm>
#include <optional>

namespace qorvan::test {
namespace query_component_test {

using platform::EAbort;
using platform::EDatabaseError;

using Rows = std::vector<std::pair<std::string, int>>;

class QueryComponent : public SessionKindsTest {
public:
  // Each entry becomes one line of the SQL text, so line numbers in errors match positions in the
  // vector. BeginUpdate and EndUpdate make clearing and adding count as one change, so the query
  // does not react to a half-built script. No lines give an empty text.
  std::unique_ptr<TQORVANQuery> MakeQuery(const std::vector<std::string>& lines) {
    auto query = std::make_unique<TQORVANQuery>();
    query->SetSessionName(sessionName);
    query->SetDatabaseName("db");
    query->SQL().BeginUpdate();
    query->SQL().Clear();
    for (const std::string& line : lines)
      query->SQL().Add(line);
    query->SQL().EndUpdate();
    return query;
  }

  // Codigo and Qtde of every row, in code order, read by a table component of `session` (by
  // default the case's).
  std::vector<std::pair<std::string, int>> ReadRows(const std::optional<std::string>& session = {},
                                                    const std::string& db = "db") {
    TQORVANTable table;
    table.SetSessionName(session.value_or(sessionName));
    table.SetDatabaseName(db);
    table.SetTableName("estoque");
    table.SetIndexName("PorCodigo");
    table.Open();
    std::vector<std::pair<std::string, int>> rows;
    for (table.First(); !table.Eof(); table.Next())
      rows.emplace_back(table.FieldByName("Codigo").AsString(), table.FieldByName("Qtde").AsInteger());
    return rows;
  }
};
QORVAN_ON_BOTH_SESSION_KINDS(QueryComponent);

// The query describes one statement at a time. OnGetParams is called before each one, when the
// values of equal names have already come over from the statement before; seen records the
// parameter names at each call.
TEST_P(QueryComponent, ScriptRunsEveryStatementWithItsParametersAndSumsRowsAffected) {
  CreateEstoque();
  // The doubled semicolon makes an empty statement, which is skipped: seen ends up with three
  // entries, not four.
  auto query =
      MakeQuery({"INSERT INTO estoque (Codigo, Qtde, Nome) VALUES (:Codigo, :Qtde, :Nome);",
                 "INSERT INTO estoque (Codigo, Qtde) VALUES (:Outro, :Qtde);;",
                 "UPDATE estoque SET Qtde = Qtde + :Delta", "  WHERE Codigo = :Codigo OR Codigo = :Outro"});
  ASSERT_EQ(query->ParamCount(), 3);
  EXPECT_EQ(query->Params().Own(0).Name(), "Codigo");
  EXPECT_EQ(query->Text(), "INSERT INTO estoque (Codigo, Qtde, Nome) VALUES (?, ?, ?)\r\n");
  query->ParamByName("Codigo").SetAsString("A1");
  query->ParamByName("Qtde").SetAsInteger(5);
  query->ParamByName("Nome").SetAsString("   "); // goes as NULL
  std::vector<std::vector<std::string>> seen;
  query->OnGetParams = [&](TQORVANQuery& q) {
    std::vector<std::string> names;
    for (int i = 0; i < q.ParamCount(); ++i)
      names.push_back(q.Params().Own(i).Name());
    seen.push_back(names);
    // In the second statement Outro is new and gets B2; in the third it arrives bound, and the
    // Bound test leaves it alone.
    if (TQORVANParam* outro = q.Params().FindParam("Outro"); outro != nullptr && !outro->Bound())
      outro->SetAsString("B2");
    if (TQORVANParam* delta = q.Params().FindParam("Delta")) {
      // Values come only from the statement before: Codigo has to be given again here.
      EXPECT_FALSE(q.ParamByName("Codigo").Bound());
      EXPECT_EQ(q.ParamByName("Outro").AsString(), "B2");
      delta->SetAsInteger(10);
      q.ParamByName("Codigo").SetAsString("A1");
    }
  };
  query->ExecSQL();
  // One row from each INSERT and two from the UPDATE. Both quantities start at 5 and gain 10,
  // hence 15 and 15 below.
  EXPECT_EQ(query->RowsAffected(), 4);
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{
                      {"Codigo", "Qtde", "Nome"}, {"Outro", "Qtde"}, {"Delta", "Codigo", "Outro"}}));
  EXPECT_EQ(ReadRows(), (Rows{{"A1", 15}, {"B2", 15}}));
  // Afterwards the query describes its first statement again; values came along by name from the
  // last statement, which had no Qtde.
  EXPECT_EQ(query->Text(), "INSERT INTO estoque (Codigo, Qtde, Nome) VALUES (?, ?, ?)\r\n");
  EXPECT_EQ(query->ParamByName("Codigo").AsString(), "A1");
  EXPECT_FALSE(query->ParamByName("Qtde").Bound());
  auto table = MakeTable();
  table->Open();
  table->FindKey({platform::TVariant(1)});
  EXPECT_TRUE(table->FieldByName("Nome").IsNull());

  // A changed SQL (one change) keeps the values of the names that survive and only those.
  query->ParamByName("Qtde").SetAsInteger(5);
  query->SQL().BeginUpdate();
  query->SQL().Clear();
  query->SQL().Add("UPDATE estoque SET Nome = :Novo");
  // Lower-case qtde still takes over the 5 given to Qtde, so names match regardless of case.
  query->SQL().Add("WHERE Qtde = :qtde");
  query->SQL().EndUpdate();
  ASSERT_EQ(query->ParamCount(), 2);
  EXPECT_EQ(query->ParamByName("Qtde").AsInteger(), 5);
  EXPECT_TRUE(query->ParamByName("Novo").IsNull());
  EXPECT_THROW(query->ParamByName("Codigo"), EDatabaseError);

  // An empty script, or one made of separators and a comment, is an error and not a run with
  // nothing to do.
  EXPECT_THROW(MakeQuery({})->ExecSQL(), EDatabaseError);
  EXPECT_THROW(MakeQuery({" ;", "-- nada", ";"})->ExecSQL(), EDatabaseError);
}

TEST_P(QueryComponent, ErrorPositionsCountFromTheStartOfTheScript) {
  CreateEstoque();
  auto query =
      MakeQuery({"INSERT INTO estoque (Codigo) VALUES ('X');", "", "  UPDATE estoque SETT Qtde = 1"});
  try {
    query->ExecSQL();
    FAIL() << "ran";
  } catch (const EQORVANEngineError& error) {
    // The broken statement is on the third line of the script, after a blank one. SETT begins in
    // column 18, two leading spaces included, so the reported position has to be there or later.
    EXPECT_EQ(error.ErrorLine(), 3);
    EXPECT_GE(error.ErrorColumn(), 18);
  }
}

TEST_P(QueryComponent, TransactionIsSeenByAnotherSessionOnlyAfterCommit) {
  CreateEstoque();
  // Declared before otherDb, which is given its address, so the session is destroyed after it.
  // That database points at the same folder under another name.
  TQORVANSession other;
  other.SetSessionName("Outra");
  TQORVANDatabase otherDb(&other);
  otherDb.SetDatabaseName("db2");
  otherDb.SetDirectory(dir.Path().string());
  otherDb.Open();

  // Rollback goes first because it leaves the table empty; the commit pass then starts without
  // rows and has PED just once.
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    database->StartTransaction();
    auto header = MakeQuery({"INSERT INTO estoque (Codigo, Qtde) VALUES (:Codigo, :Qtde)"});
    header->ParamByName("Codigo").SetAsString("PED");
    header->ParamByName("Qtde").SetAsInteger(0);
    header->ExecSQL();
    // The header's number, read back inside the transaction, goes into every item.
    auto lastId = MakeQuery({"SELECT LASTAUTOINC('estoque') AS Pedido FROM estoque TOP 1"});
    lastId->Open();
    const int headerId = lastId->FieldByName("Pedido").AsInteger();
    lastId->Close();
    auto headerRow = MakeQuery({"SELECT ID FROM estoque WHERE Codigo = 'PED'"});
    headerRow->Open();
    EXPECT_EQ(headerId, headerRow->FieldByName("ID").AsInteger());
    EXPECT_GT(headerId, 0);
    headerRow->Close();
    // Nome carries the header's number as text, which is how the items are counted after the
    // commit.
    auto item = MakeQuery({"INSERT INTO estoque (Codigo, Qtde, Nome) VALUES (:Codigo, :Qtde, :Pedido)"});
    for (int i = 1; i <= 3; ++i) {
      item->ParamByName("Codigo").SetAsString("IT" + std::to_string(i));
      item->ParamByName("Qtde").SetAsInteger(i);
      item->ParamByName("Pedido").SetAsString(std::to_string(headerId));
      item->ExecSQL();
    }
    auto increment = MakeQuery({"UPDATE estoque SET Qtde = Qtde + :N WHERE Codigo = :Codigo"});
    increment->ParamByName("N").SetAsInteger(3);
    increment->ParamByName("Codigo").SetAsString("PED");
    increment->ExecSQL();
    EXPECT_EQ(increment->RowsAffected(), 1);
    // Checked before the transaction ends, so the other session must see none of the four new rows
    // in either pass.
    EXPECT_EQ(ReadRows("Outra", "db2"), Rows{});
    if (commit)
      database->Commit();
    else
      database->Rollback();
    EXPECT_EQ(ReadRows("Outra", "db2"),
              commit ? (Rows{{"IT1", 1}, {"IT2", 2}, {"IT3", 3}, {"PED", 3}}) : Rows{});
    if (commit) {
      auto items = MakeQuery({"SELECT COUNT(*) AS N FROM estoque WHERE Nome = :Pedido"});
      items->ParamByName("Pedido").SetAsString(std::to_string(headerId));
      items->Open();
      EXPECT_EQ(items->FieldByName("N").AsInteger(), 3);
    }
  }
}

// The third statement inserts DUP a second time and fails. What the handler answers decides
// whether the script goes on, stops or runs that statement again; a failure that raises also
// undoes A1, since the script opened the transaction itself.
TEST_P(QueryComponent, OnQueryErrorAnswersDecideTheRestOfTheScript) {
  struct Case {
    const char* Name;
    bool Handler;
    TAbortAction Answer;
    Rows Expected;
    bool Raises;
  };
  // Continue loses just the failed row, and retry adds A2 in its place. The answer in the first
  // row is not used, as no handler is set.
  const Case cases[] = {
      {"no handler", false, TAbortAction::aaContinue, Rows{{"DUP", 9}}, true},
      {"continue", true, TAbortAction::aaContinue, Rows{{"A1", 1}, {"A3", 3}, {"DUP", 9}}, false},
      {"abort", true, TAbortAction::aaAbort, Rows{{"DUP", 9}}, true},
      {"retry", true, TAbortAction::aaRetry, Rows{{"A1", 1}, {"A2", 2}, {"A3", 3}, {"DUP", 9}}, false},
  };
  CreateEstoque();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Empties the table, and the seed below puts DUP back, so each case starts from one row
    // whatever the last one left.
    auto clean = MakeQuery({"DELETE FROM estoque"});
    clean->ExecSQL();
    auto seed = MakeQuery({"INSERT INTO estoque (Codigo, Qtde) VALUES ('DUP', 9)"});
    seed->ExecSQL();

    auto query = MakeQuery({"START TRANSACTION;", "INSERT INTO estoque (Codigo, Qtde) VALUES ('A1', 1);",
                            "INSERT INTO estoque (Codigo, Qtde) VALUES (:c, 2);",
                            "INSERT INTO estoque (Codigo, Qtde) VALUES ('A3', 3);", "COMMIT"});
    query->OnGetParams = [](TQORVANQuery& q) {
      // Filling c only while it is unbound keeps this from overwriting the A2 that the retry
      // answer sets.
      if (TQORVANParam* code = q.Params().FindParam("c"); code != nullptr && !code->Bound())
        code->SetAsString("DUP");
    };
    int errors = 0, afterExecute = 0;
    query->AfterExecute = [&](TQORVANQuery&) { ++afterExecute; };
    if (c.Handler)
      query->OnQueryError = [&](TQORVANQuery& q, const std::exception&, TAbortAction& action) {
        ++errors;
        EXPECT_EQ(action, TAbortAction::aaContinue) << "the run starts with aaContinue";
        action = c.Answer;
        // Without another value the retry would insert DUP again and fail again; errors staying at
        // 1 shows that one retry is enough.
        if (c.Answer == TAbortAction::aaRetry)
          q.ParamByName("c").SetAsString("A2");
      };
    if (c.Raises) {
      if (c.Handler)
        EXPECT_THROW(query->ExecSQL(), EAbort);
      else
        EXPECT_THROW(query->ExecSQL(), EQORVANEngineError);
    } else {
      query->ExecSQL();
    }
    EXPECT_EQ(errors, c.Handler ? 1 : 0);
    EXPECT_FALSE(database->InTransaction()) << "the script's own transaction never outlives it";
    EXPECT_EQ(ReadRows(), c.Expected);
    // A failure that raises is not counted: START TRANSACTION and A1 give 2. One answered with
    // continue or retry is: the five statements give 5, and retry runs the insert twice, giving 6.
    EXPECT_EQ(afterExecute, c.Raises ? (c.Handler ? 2 : 2) : (c.Answer == TAbortAction::aaRetry ? 6 : 5));
  }
}

} // namespace query_component_test
} // namespace qorvan::test
