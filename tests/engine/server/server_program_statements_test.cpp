// Statements of a remote session run by the real server program: positioned errors as on the local
// road, parameters, the client directory's transaction state following transaction statements, and a
// progress callback that stops a statement.

#include "data_request_peer.h"
#include "server_program.h"

#include "engine/core/data_directory.h"
#include "engine/core/remote_parameter_block.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/query_types.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"

#include <algorithm>
#include <filesystem>

namespace qorvan::test {
namespace server_program_statements_test {

// Sends SQL from a client session in the test process to a running server and checks both what
// comes back and what the client then knows. The fixture starts the server with one database and
// one user, logs in and leaves an open directory behind; the tests then work on that directory.
// One-shot statements go through Run, which prepares, executes and drops a statement in a single
// call. Tests that look at the state between prepare and execute, or execute twice, hold a
// TQueryStatement themselves. The last test adds a second, raw connection and packs its request
// bodies by hand, so that it can send malformed ones.
constexpr const char* kUserPassword = "clerk-pw";

// Holds one logged-in client directory per test. A derived fixture changes the user's rights by
// overriding Grant alone, because SetUp hands its result to the server's start.
class ServerProgramStatements : public ServerProgram {
protected:
  // The clerk's rights on the database.
  virtual const char* Grant() const { return "all"; }

  void SetUp() override {
    InstallSharedIndexFile();
    DataEngine().IsServer = false;
    const std::string folder = FDir.File("stock");
    std::filesystem::create_directories(folder);
    // Grant is called here and not in a constructor, so the call reaches the override of a derived
    // fixture.
    StartWithDatabase("stock", folder, "clerk", kUserPassword, Grant());
    // A fatal assertion inside StartWithDatabase leaves just that function. Without this check
    // SetUp would go on to connect to a server that never started.
    if (HasFatalFailure())
      return;
    TDataSession& session = Client("clerk", kUserPassword);
    // The order matters: connect, then log in, then open the directory, which needs a session the
    // server has accepted.
    session.Remote().Connect();
    session.Remote().Login();
    FDirectory = session.OpenDataDirectory("stock", "");
  }

  // Prepares and executes; the result's row count for a SELECT, else the rows affected.
  int32_t Run(const std::string& text, const TStatementParameters& parameters = {}) {
    TQueryStatement statement(*FDirectory);
    statement.PrepareStatement(text);
    // Starts as null so that a statement without a result set falls through to RowsAffected below.
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, parameters, false, plan);
    return result != nullptr ? result->RecordCount() : statement.RowsAffected();
  }

  // Stays null when SetUp stops early. The fixture does not delete it; it comes from the client
  // session.
  TDataDirectory* FDirectory = nullptr;
};

TEST_F(ServerProgramStatements, ErrorsCarryTheirPositionAndTheClientDirectoryFollowsTransactions) {
  Run("CREATE TABLE itens (Code INTEGER, Name VARCHAR(20), PRIMARY KEY (Code))");
  // A parse error counts lines and columns from the caller's offsets, on the server as here.
  TQueryStatement bad(*FDirectory);
  try {
    bad.PrepareStatement("SELECT *\r\nFROM itens WHERE", 5, 3);
    // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
    FAIL() << "prepared";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), 11949);
    EXPECT_EQ(error.ErrorLine(), 6);
    EXPECT_EQ(error.ErrorDatabaseName(), "stock");
  }

  EXPECT_FALSE(FDirectory->InTransaction());
  Run("START TRANSACTION");
  EXPECT_TRUE(FDirectory->InTransaction());
  Run("INSERT INTO itens VALUES (1, 'um')");
  Run("ROLLBACK");
  EXPECT_FALSE(FDirectory->InTransaction());
  // No rows here proves that the rollback undid row 1. The count of 1 after the commit is
  // therefore row 2 alone.
  EXPECT_EQ(Run("SELECT * FROM itens"), 0);
  Run("START TRANSACTION WITH itens");
  Run("INSERT INTO itens VALUES (2, 'dois')");
  Run("COMMIT");
  EXPECT_FALSE(FDirectory->InTransaction());
  EXPECT_EQ(Run("SELECT * FROM itens"), 1);
  // A COMMIT with no transaction fails on the server and leaves the client as it was.
  try {
    Run("COMMIT");
    FAIL() << "committed";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), 11950);
  }
  // The client must still be outside a transaction: a statement that failed on the server may not
  // change the client's own record of it.
  EXPECT_FALSE(FDirectory->InTransaction());
  EXPECT_NE(LogText().find("Transaction committed [COMMIT]"), std::string::npos);
}

TEST_F(ServerProgramStatements, ParametersOfEachKindReachTheServer) {
  Run("CREATE TABLE valores (I INTEGER, S SMALLINT, L LARGEINT, F FLOAT, B BOOLEAN, V VARCHAR(10), "
      "D DATE, M MEMO)");
  TParameterBlock block;
  // Builds one parameter: size is the length declared in the definition and count is the number of
  // bytes handed over. They agree for the fixed-size kinds and differ for the memo, which declares
  // 0 and passes 3000.
  const auto add = [&](uint8_t type, uint8_t subType, uint16_t size, const void* bytes, size_t count) {
    TFieldDefinition definition;
    definition.DataType = type;
    definition.SubType = subType;
    definition.DataSize = size;
    block.Add(definition, true, bytes, count);
  };
  const int32_t i = 7;
  const int16_t s = -3;
  // 2 to the power 40 is 1099511627776, the literal in the query below. It does not fit in 32
  // bits, so a value cut short on the way would not match.
  const int64_t l = int64_t{1} << 40;
  const double f = 2.5;
  // A boolean parameter is passed as a 16-bit value, not as a C++ bool.
  const int16_t b = 1;
  const char v[] = "texto";
  const int32_t d = 738000;
  const std::string memo(3000, 'm');
  add(dtInteger, stPlain, 4, &i, 4);
  add(dtSmallInt, stPlain, 2, &s, 2);
  add(dtLargeInt, stPlain, 8, &l, 8);
  add(dtFloat, stPlain, 8, &f, 8);
  add(dtBoolean, stPlain, 2, &b, 2);
  // sizeof counts the terminating null, so the five letters of the text travel as 6 bytes.
  add(dtString, stPlain, sizeof v, v, sizeof v);
  add(dtDate, stPlain, 4, &d, 4);
  add(dtBlob, stMemo, 0, memo.data(), memo.size());
  TStatementParameters parameters;
  // The parameters hold addresses of elements in block.Definitions. The loop therefore runs after
  // the last add, and block has to stay in scope until Run has returned.
  for (const TFieldDefinition& definition : block.Definitions)
    parameters.Definitions.push_back(&definition);
  parameters.RecordBuffer = block.RecordBuffer;
  EXPECT_EQ(Run("INSERT INTO valores VALUES (?, ?, ?, ?, ?, ?, ?, ?)", parameters), 1);
  // Comparing F for equality is sound because 2.5 has an exact binary form. The memo is checked by
  // its length of 3000.
  EXPECT_EQ(Run("SELECT * FROM valores WHERE I = 7 AND S = -3 AND L = 1099511627776 AND F = 2.5 AND B AND "
                "V = 'texto' AND LENGTH(M) = 3000"),
            1);
}

TEST_F(ServerProgramStatements, AProgressCallbackThatAbortsStopsTheStatement) {
  Run("CREATE TABLE muitos (Code INTEGER)");
  Run("START TRANSACTION");
  // Codes 0 to 299 all lie below 1000, so after the update a code of 1000 or more marks a changed
  // row.
  for (int code = 0; code < 300; ++code)
    Run("INSERT INTO muitos VALUES (" + std::to_string(code) + ")");
  Run("COMMIT");
  FDirectory->DataSession().SetProgress(50);
  TQueryStatement statement(*FDirectory);
  std::vector<uint16_t> reported;
  // Answers the first report with abort and notes each call, so a statement that ran on after the
  // abort would show up as a second entry.
  statement.SetAbortProgressCallback(nullptr, [&](TClientData*, uint16_t percent, bool& abort) {
    reported.push_back(percent);
    abort = true;
  });
  statement.PrepareStatement("UPDATE muitos SET Code = Code + 1000");
  TDataCursor* result = nullptr;
  std::string plan;
  // The abort is expected to end the call normally: an exception here would fail the test.
  statement.ExecuteStatement(result, {}, false, plan);
  // The first report was answered with abort: the update stopped there, as on the local road.
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_LT(statement.RowsAffected(), 300);
  // Rows changed before the stop stay changed, and their number must equal RowsAffected. Code 0,
  // for example, becomes 1000 if the update reached it.
  EXPECT_EQ(Run("SELECT * FROM muitos WHERE Code >= 1000"), statement.RowsAffected());
}

TEST_F(ServerProgramStatements, ALiveResultComputesItsExpressionColumnsOnTheClient) {
  Run("CREATE TABLE itens (Code INTEGER, Name VARCHAR(20))");
  Run("INSERT INTO itens VALUES (4, 'quatro')");
  TQueryStatement statement(*FDirectory);
  // Asked for before the prepare, since IsLiveResult is checked right after it and before any
  // execution.
  statement.SetWantLiveResult(true);
  statement.PrepareStatement("SELECT Name, Code * 3 AS Triplo FROM itens");
  ASSERT_TRUE(statement.IsLiveResult());
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, {}, false, plan);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->FieldCount(), 2);
  // GetNextRecord fills a whole record, so the buffer takes its size from the open cursor.
  std::vector<uint8_t> record(result->RecordSize());
  result->SetToBegin();
  ASSERT_EQ(result->GetNextRecord(record.data()), 0);
  std::vector<uint8_t> value(64);
  // Starts as true so that a GetField that left the flag untouched would fail the check below.
  bool blank = true;
  // Field numbers start at 1, so 2 is Triplo. The row holds Code 4, which gives 4 * 3 = 12.
  result->GetField(2, record.data(), value.data(), blank);
  EXPECT_FALSE(blank);
  EXPECT_EQ(GetInt32(value.data()), 12);
}

// The Code column of each row of a result, in its order.
std::vector<int32_t> Codes(TDataCursor& result) {
  std::vector<int32_t> codes;
  std::vector<uint8_t> record(result.RecordSize());
  std::vector<uint8_t> value(16);
  // Rewinds first, so the cursor may stand anywhere when the function is called. The loop ends at
  // the first return value other than 0.
  result.SetToBegin();
  while (result.GetNextRecord(record.data()) == 0) {
    bool blank = true;
    // Reads field 1 as a 32-bit integer, so the caller's result must have Code as its first
    // column.
    result.GetField(1, record.data(), value.data(), blank);
    codes.push_back(GetInt32(value.data()));
  }
  return codes;
}

TEST_F(ServerProgramStatements, AnIntoTableIsMadeByEachExecutionAndReadThroughTheHandleOfThePrepare) {
  Run("CREATE TABLE itens (Code INTEGER, PRIMARY KEY (Code))");
  Run("INSERT INTO itens VALUES (1)");
  Run("INSERT INTO itens VALUES (2)");
  const std::string copyFile = FDir.File("stock") + "/copia.dat";
  TQueryStatement statement(*FDirectory);
  statement.PrepareStatement("SELECT Code INTO copia FROM itens");
  // As on the local road the table is the execution's: the prepare made none.
  EXPECT_FALSE(std::filesystem::exists(copyFile));

  // While another cursor holds a table of that name alone the execution cannot replace it; once it is
  // free, the execution's table is read through the result cursor of the prepare.
  Run("CREATE TABLE copia (Other VARCHAR(5))");
  TDataCursor* result = nullptr;
  std::string plan;
  {
    // The inner scope ends the holder's life before the statement is executed again; an open
    // exclusive cursor would make that execution fail too.
    TDataCursor holder(*FDirectory);
    holder.SetTableName("copia");
    holder.SetExclusive(true);
    holder.OpenCursor();
    EXPECT_THROW(statement.ExecuteStatement(result, {}, false, plan), EQORVANEngineError);
    holder.CloseCursor(false);
  }
  // The same prepared statement is used again, so a failed execution must leave it fit to run.
  statement.ExecuteStatement(result, {}, false, plan);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->TableName(), "copia");
  EXPECT_FALSE(result->Temporary());
  EXPECT_EQ(Codes(*result), (std::vector<int32_t>{1, 2}));
  // Each execution makes the table anew.
  Run("INSERT INTO itens VALUES (3)");
  // Three codes and not five: the second execution replaces the rows of the first instead of
  // adding to them.
  statement.ExecuteStatement(result, {}, false, plan);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(Codes(*result), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(ServerProgramStatements, AFailedExecutionSendsThePlanAsFarAsItGot) {
  Run("CREATE TABLE itens (Code INTEGER, PRIMARY KEY (Code))");
  Run("INSERT INTO itens VALUES (1)");
  Run("INSERT INTO itens VALUES (2)");
  TQueryStatement statement(*FDirectory);
  // Row 2 already holds key 2, so changing row 1 to it violates the primary key and the execution
  // fails with 9729.
  statement.PrepareStatement("UPDATE itens SET Code = 2 WHERE Code = 1");
  TDataCursor* result = nullptr;
  std::string plan;
  try {
    statement.ExecuteStatement(result, {}, true, plan);
    FAIL() << "updated";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), 9729);
  }
  // The header, then the steps the server ran before the failure; no footer.
  const std::vector<std::string>& lines = statement.Plan();
  // Guards the access to lines[4] below, which would otherwise read past the end of a short plan.
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[4], "UPDATE itens SET Code = 2 WHERE Code = 1");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Tables Involved"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "WHERE Clause Execution"), lines.end());
  // rfind with position 0 can match at the start of the line only, which makes it a prefix test.
  EXPECT_EQ(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.rfind(">>>>> ", 0) == 0; }),
            lines.end());
}

// Grants no delete and no update right, so the test can tell the configured rights from full ones
// by trying a delete.
class ServerProgramStatementRights : public ServerProgramStatements {
protected:
  const char* Grant() const override { return "read,insert,create"; }
};

TEST_F(ServerProgramStatementRights, AnIntoTableLeavesTheDatabaseWithTheUsersOwnRights) {
  Run("CREATE TABLE itens (Code INTEGER, PRIMARY KEY (Code))");
  Run("INSERT INTO itens VALUES (1)");
  EXPECT_EQ(Run("SELECT Code INTO copia FROM itens"), 1);
  // The result table lives in the user's database: its rights there are still the configured ones.
  TDataCursor cursor(*FDirectory);
  cursor.SetTableName("itens");
  cursor.OpenCursor();
  std::vector<uint8_t> record(cursor.RecordSize());
  cursor.SetToBegin();
  // The delete needs a record that was really read, so that its refusal is about rights and not
  // about a missing row.
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  try {
    cursor.DeleteRecord(record.data());
    FAIL() << "deleted";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), QORVAN_REMOTENOTAUTH);
  }
  cursor.CloseCursor(false);
  // The row is still there, so the refused delete changed nothing on the server.
  EXPECT_EQ(Run("SELECT * FROM itens"), 1);
}

TEST_F(ServerProgramStatements, HostileStatementRequestsGetErrorRepliesAndTheConnectionServesOn) {
  Run("CREATE TABLE itens (Code INTEGER)");
  const std::unique_ptr<RawPeer> loggedIn = LoggedInPeer(FPort, "clerk", kUserPassword);
  // Checked before the pointer is dereferenced, because a failed login may leave nothing usable
  // behind it.
  if (HasFailure())
    return;
  RawPeer& peer = *loggedIn;
  TFrameReader reply;
  ASSERT_EQ(Call(
                peer, 60,
                [](TFrameBuilder& body) {
                  body.PackString("stock");
                  body.PackBool(false);
                },
                reply),
            0);
  // Handles chain from here: the database handle goes into request 790, whose statement handle
  // goes into 800, 810 and 820.
  const int32_t database = reply.Int32();
  ASSERT_EQ(Call(
                peer, 790, [&](TFrameBuilder& body) { body.PackInt32(database); }, reply),
            0);
  const int32_t statement = reply.Int32();
  const std::string text = "SELECT * FROM itens";
  ASSERT_EQ(Call(
                peer, 800,
                [&](TFrameBuilder& body) {
                  body.PackInt32(statement);
                  body.PackInt32(static_cast<int32_t>(text.size()));
                  body.PackString(text);
                  body.PackBool(false);
                  body.PackInt32(-1);
                  body.PackInt32(1);
                  body.PackInt32(1);
                },
                reply),
            0);
  // The reply is read in sequence, so these five values must be consumed, with their exact types,
  // to reach the cursor handle behind them.
  reply.Byte();
  reply.Bool();
  reply.Bool();
  reply.Bool();
  reply.Int32();
  const int32_t resultCursor = reply.Int32();
  struct Case {
    const char* what;
    uint16_t code;
    std::function<void(TFrameBuilder&)> pack;
  };
  // The lambdas capture the handles and the text by reference and run in the loop below, on the
  // same connection. A case that broke the connection would also fail the valid requests at the
  // end.
  const std::vector<Case> cases = {
      {"a text shorter than its length", 800,
       [&](TFrameBuilder& body) {
         body.PackInt32(statement);
         // Announces 1000 characters for a text of 19.
         body.PackInt32(1000);
         body.PackString(text);
       }},
      {"a statement handle that names nothing", 810, [](TFrameBuilder& body) { body.PackInt32(77); }},
      {"more parameters than allowed", 810,
       [&](TFrameBuilder& body) {
         body.PackInt32(statement);
         // The announced count is the fault here: no definitions follow it.
         body.PackWord(5000);
       }},
      {"a parameter definition of the wrong size", 810,
       [&](TFrameBuilder& body) {
         body.PackInt32(statement);
         body.PackWord(1);
         body.PackString("short");
       }},
      {"freeing the statement's result cursor", 170,
       [&](TFrameBuilder& body) { body.PackInt32(resultCursor); }},
      {"closing the statement's result cursor", 160,
       [&](TFrameBuilder& body) { body.PackInt32(resultCursor); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(Call(peer, c.code, c.pack, reply), 0);
  }
  // A statement's result cursor is not the client's to point at a table of its own for whole-table work.
  const std::vector<Case> wholeTable = {
      {"deleting a table through the result cursor", 520,
       [&](TFrameBuilder& body) {
         body.PackInt32(resultCursor);
         body.PackString("itens");
       }},
      {"renaming a table through the result cursor", 530,
       [&](TFrameBuilder& body) {
         body.PackInt32(resultCursor);
         body.PackString("itens");
         body.PackString("outros");
       }},
      {"upgrading a table through the result cursor", 500,
       [&](TFrameBuilder& body) {
         body.PackInt32(resultCursor);
         body.PackString("itens");
         body.PackBool(false);
         body.PackBool(false);
       }},
  };
  for (const Case& c : wholeTable) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Call(peer, c.code, c.pack, reply), QORVAN_REMOTEINVREQUEST);
  }
  // The statement still runs, and its result reads through the cursor it announced.
  ASSERT_EQ(Call(
                peer, 810,
                [&](TFrameBuilder& body) {
                  body.PackInt32(statement);
                  // A parameter count of 0 means that no definitions follow, and the flags come
                  // next.
                  body.PackWord(0);
                  body.PackBool(false);
                  body.PackBool(false);
                  body.PackBool(false);
                  body.PackBool(false);
                },
                reply),
            0);
  ASSERT_EQ(Call(
                peer, 820, [&](TFrameBuilder& body) { body.PackInt32(statement); }, reply),
            0);
  // The first 820 used the handle up, so the same request must now fail.
  EXPECT_NE(Call(
                peer, 820, [&](TFrameBuilder& body) { body.PackInt32(statement); }, reply),
            0);
}

} // namespace server_program_statements_test
} // namespace qorvan::test
