// Statements of a session: made on one of its databases, prepared with SQL text, executed with a
// parameter block (the client's callbacks forwarded while they run), their result saved into a table
// and freed. A SELECT's result cursor is registered in the session, so the client reads it with the
// cursor requests. Statement texts reach the server log with their passwords masked.

#include "engine/core/data_directory.h"
#include "engine/core/data_table.h"
#include "engine/core/remote_frame.h"
#include "engine/core/remote_parameter_block.h"
#include "engine/expr/packed_exp_tokens.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/cursor_reply_block.h"
#include "engine/server/data_server.h"
#include "engine/server/server_configuration.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_requests.h"
#include "engine/server/server_session.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/query_types.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"

#include <array>
#include <memory>
#include <strings.h>

namespace qorvan::data_requests {

namespace requests_statement {

constexpr int64_t kVersionTableName = 40100;      // 4.01: a prepare reply names the statement's table
constexpr int64_t kVersionParameterCount = 40400; // above 4.03: a prepare reply counts the parameters
constexpr int64_t kVersionTransactionTables = 40600;
constexpr int64_t kVersionTextOffsets = 40900; // 4.09: a prepare carries the text's line and column
constexpr int64_t kVersionPlans = 41100;       // 4.11: an execute asks for a plan and callbacks
constexpr int64_t kVersionDatabaseHandle = 42400;
constexpr size_t kDefinitionSize = 768;

TQueryStatement& StatementAt(TServerThread& connection, TServerSession& session) {
  TQueryStatement* statement = session.FindQueryStatement(connection.Request().Int32());
  if (statement == nullptr)
    RaiseInvalidRequest();
  return *statement;
}

// The result table's database gets the rights the client has on it: every right on "Memory" and on
// the session's private folder of canned results, the user's configured rights on any other database
// (a live result's, an INTO table's: that database is the one the client opens, never to be widened).
void GrantResultRights(TServerSession& session, TDataCursor& result) {
  TDataDirectory& directory = result.DataDirectory();
  if (directory.Name().empty() || strcasecmp(directory.Name().c_str(), kMemoryDataDirectoryName) == 0)
    directory.ServerRights = TConfiguration::GetAdminRights();
  else
    directory.ServerRights = session.GetRights(directory.Name());
}

void LogStatement(TServerThread& connection, TServerSession& session, const std::string& text) {
  session.Server().LogEvent(lcInformation, leNone, text, connection.ClientVersion(),
                            connection.ClientAddress(), connection.ClientEncrypted(), session.UserName, 810,
                            connection.ThreadID(), session.GetHandle());
}

// Each result column of a live result that is not the whole table: its definition, and a computed
// column's definition is followed by its packed expression tree, which the client's cursor evaluates
// on the records it reads.
void PackResultFields(TFrameBuilder& reply, TDataCursor& result, int64_t clientVersion) {
  const uint16_t count = result.FieldCount();
  reply.PackWord(count);
  std::array<uint8_t, kDefinitionSize> block{};
  for (uint16_t fieldNum = 1; fieldNum <= count; ++fieldNum) {
    block.fill(0);
    EncodeFieldDefinition(result.GetFieldDefinition(fieldNum), block.data(), TDefinitionForm::Full);
    reply.Pack(block.data(), block.size());
    const TFieldDefinition& field = result.GetFieldDefinition(fieldNum);
    if (field.ExpressionField) {
      const std::vector<uint8_t> tree = PackExpTokens(static_cast<const TExpToken*>(field.ExpressionTokens),
                                                      UsesOldTokenNumbering(clientVersion));
      reply.Pack(tree.data(), tree.size());
    }
  }
}

// The statement's result cursor, made anew by a prepare or an execution (an INTO table, a canned
// result whose columns took other types from the parameters), stays under the handle the client was
// given; none open leaves that handle naming no cursor. Only a SELECT's result is the client's: the
// target cursor of any other statement is the server's own.
int32_t FollowResultCursor(TServerSession& session, const TQueryStatement& statement) {
  if (statement.StatementType() != sqlSelect)
    return 0;
  return session.SetStatementResult(statement, statement.ResultTable());
}

// After the error's fields, a failed execution that was asked for its plan sends the plan as far as
// it got, in the form of a successful reply's plan; a client that does not read it ignores it.
void PackFailedPlan(TFrameBuilder& reply, const TQueryStatement& statement) {
  const std::string plan = statement.PlanText();
  reply.PackInt32(static_cast<int32_t>(plan.size()));
  reply.Pack(plan.data(), plan.size());
}

void CreateStatement(TServerThread& connection, TServerSession& session) {
  TDataDirectory& directory = TServerThread::GetDataDirectory(session, connection.Request().Int32());
  auto statement = std::make_unique<TQueryStatement>(directory);
  const int32_t handle = session.AddQueryStatement(*statement, directory);
  // Registered: the database owns it from here and frees it with itself.
  statement.release();
  connection.BeginReply(0);
  connection.Reply().PackInt32(handle);
}

void PrepareStatement(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TQueryStatement& statement = StatementAt(connection, session);
  const int32_t length = request.Int32();
  const std::string_view text = request.Next();
  if (length < 0 || static_cast<size_t>(length) != text.size())
    RaiseError(QORVAN_UNCOMPRESS);
  const bool wantLive = request.Bool();
  const int32_t maxRows = request.Int32();
  int32_t line = 1;
  int32_t column = 1;
  if (connection.ClientVersion() >= kVersionTextOffsets) {
    line = request.Int32();
    column = request.Int32();
  }
  const std::string sqlText(text);
  TDataCursor* result = nullptr;
  TDataQuery::TAnnouncedResult announced;
  try {
    statement.SetWantLiveResult(wantLive);
    statement.SetMaxNumOfRows(maxRows);
    statement.PrepareStatement(sqlText, line, column);
    if (statement.StatementType() == sqlSelect) {
      announced = statement.DataQuery()->OpenResultBeforeExecution();
      result = statement.ResultTable();
      if (result == nullptr)
        statement.ExecuteError("The statement has no result table");
    }
  } catch (const std::exception& error) {
    // A statement is prepared once: a failed prepare had no result handle to follow.
    connection.ReplyError(error, session.UserName, MaskStatementPasswords(sqlText));
    return;
  }
  connection.BeginReply(0);
  TFrameBuilder& reply = connection.Reply();
  reply.PackByte(statement.StatementType());
  reply.PackBool(statement.IsLiveResult());
  reply.PackBool(statement.InPlaceResult());
  reply.PackBool(statement.SelectAllColumns());
  if (connection.ClientVersion() >= kVersionParameterCount)
    reply.PackInt32(statement.ParametersCount());
  if (result == nullptr) {
    if (connection.ClientVersion() >= kVersionTableName)
      reply.PackString(statement.TableName());
    return;
  }
  GrantResultRights(session, *result);
  const int32_t handle = FollowResultCursor(session, statement);
  const bool live = statement.IsLiveResult();
  if (live) {
    reply.PackString(result->DataDirectory().Name());
    if (connection.ClientVersion() >= kVersionDatabaseHandle)
      reply.PackInt32(result->DataDirectory().GetHandle());
  }
  reply.PackInt32(handle);
  reply.PackString(announced.TableName);
  reply.PackBool(result->Exclusive());
  reply.PackBool(announced.Temporary);
  reply.PackBool(result->ResultSet());
  reply.PackBool(result->SourceTable());
  if (!live || (result->DataTable() != nullptr && result->DataTable()->ClientUseCount() == 1))
    PackTableDefinition(reply, *result, connection.ClientVersion(),
                        live ? UINT16_MAX : announced.VisibleFields);
  PackCursorState(reply, *result);
  reply.PackByte(result->IndexPos());
  if (live && !statement.SelectAllColumns())
    PackResultFields(reply, *result, connection.ClientVersion());
}

// Which of a statement's callbacks the client asked for.
struct TStatementCallbacks {
  bool SendProgress = false;
  bool SendDataLost = false;
  bool SendLog = false;
};

// The statement's callbacks by its type, each sending to this connection, installed when its flag
// is set and removed when not.
void InstallCallbacks(TServerThread& connection, TQueryStatement& statement,
                      const TStatementCallbacks& wanted) {
  auto* client = static_cast<TClientData*>(&connection);
  const uint8_t type = statement.StatementType();
  const auto thread = [](TClientData* data) { return dynamic_cast<TBaseThread*>(data); };
  if (type >= sqlSelect && type <= sqlDelete) {
    if (wanted.SendProgress)
      statement.SetAbortProgressCallback(client, [thread](TClientData* data, uint16_t percent, bool& abort) {
        if (TBaseThread* sender = thread(data))
          sender->AskAbortProgress(percent, abort);
      });
    else
      statement.SetAbortProgressCallback(nullptr, {});
    return;
  }
  const bool progressType =
      type == sqlAlterTable || type == sqlCreateIndex || (type >= sqlOptimizeTable && type <= sqlImportTable);
  if (progressType) {
    if (wanted.SendProgress)
      statement.SetProgressCallback(client, [thread](TClientData* data, uint16_t percent) {
        if (TBaseThread* sender = thread(data))
          sender->ReportProgress(percent);
      });
    else
      statement.SetProgressCallback(nullptr, {});
  }
  if (type == sqlAlterTable || type == sqlCreateIndex) {
    if (wanted.SendDataLost)
      statement.SetDataLostCallback(client,
                                    [thread](TClientData* data, uint8_t cause, const std::string& context,
                                             bool& continueChange, bool& stopAsking) {
                                      if (TBaseThread* sender = thread(data))
                                        sender->AskDataLost(cause, context, continueChange, stopAsking);
                                      else
                                        continueChange = false;
                                    });
    else
      statement.SetDataLostCallback(nullptr, {});
  }
  if (type >= sqlVerifyTable && type <= sqlUpgradeTable) {
    if (wanted.SendProgress)
      statement.SetSteppedProgressCallback(
          client, [thread](TClientData* data, const std::string& step, uint16_t percent) {
            if (TBaseThread* sender = thread(data))
              sender->ReportSteppedProgress(step, percent);
          });
    else
      statement.SetSteppedProgressCallback(nullptr, {});
    if (wanted.SendLog)
      statement.SetLogCallback(client, [thread](TClientData* data, const std::string& message) {
        if (TBaseThread* sender = thread(data))
          sender->ReportLog(message);
      });
    else
      statement.SetLogCallback(nullptr, {});
  }
}

void ExecuteStatement(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TQueryStatement& statement = StatementAt(connection, session);
  const TParameterBlock parameters = UnpackParameterBlock(request);
  const std::string sqlText = MaskStatementPasswords(statement.SQLText());
  const bool genPlan = connection.ClientVersion() >= kVersionPlans && request.Bool();
  TStatementCallbacks callbacks;
  callbacks.SendProgress = request.Bool();
  callbacks.SendDataLost = request.Bool();
  callbacks.SendLog = request.Bool();
  TDataCursor* result = nullptr;
  std::string plan;
  try {
    InstallCallbacks(connection, statement, callbacks);
    TStatementParameters values;
    for (const TFieldDefinition& definition : parameters.Definitions)
      values.Definitions.push_back(&definition);
    values.RecordBuffer = parameters.RecordBuffer;
    statement.ExecuteStatement(result, values, genPlan, plan);
  } catch (const std::exception& error) {
    FollowResultCursor(session, statement);
    connection.ReplyError(error, session.UserName, sqlText);
    if (genPlan)
      PackFailedPlan(connection.Reply(), statement);
    return;
  }
  connection.BeginReply(0);
  TFrameBuilder& reply = connection.Reply();
  reply.PackDouble(statement.ExecutionTime());
  reply.PackInt32(statement.RowsAffected());
  if (genPlan) {
    reply.PackInt32(static_cast<int32_t>(plan.size()));
    reply.Pack(plan.data(), plan.size());
  }
  switch (statement.StatementType()) {
  case sqlSelect:
    FollowResultCursor(session, statement);
    if (result == nullptr)
      result = statement.ResultTable();
    if (result != nullptr) {
      GrantResultRights(session, *result);
      PackCursorState(reply, *result);
    }
    break;
  case sqlStartTransaction: {
    if (connection.ClientVersion() < kVersionTransactionTables)
      break;
    const std::vector<std::string>* tables =
        statement.DataQuery() != nullptr ? statement.DataQuery()->TransactionTables() : nullptr;
    const bool restricted = tables != nullptr && !tables->empty();
    reply.PackInt32(restricted ? static_cast<int32_t>(tables->size()) : 0);
    if (restricted)
      for (const std::string& name : *tables)
        reply.PackString(name);
    LogStatement(connection, session,
                 std::string(restricted ? "Restricted transaction started [" : "Transaction started [") +
                     sqlText + "]");
    break;
  }
  case sqlCommit:
    LogStatement(connection, session, "Transaction committed [" + sqlText + "]");
    break;
  case sqlRollback:
    LogStatement(connection, session, "Transaction rolled back [" + sqlText + "]");
    break;
  default:
    break;
  }
}

void FreeStatement(TServerThread& connection, TServerSession& session) {
  TQueryStatement& statement = StatementAt(connection, session);
  session.RemoveQueryStatement(statement);
  delete &statement; // the database's statement, unregistered from it by its destructor
  connection.BeginReply(0);
}

void SaveResult(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TQueryStatement& statement = StatementAt(connection, session);
  const std::string databaseName = request.String();
  const std::string tableName = request.String();
  const bool sendProgress = request.Bool();
  session.CheckRight(statement.DataDirectory(), drCreate);
  if (sendProgress)
    statement.SetProgressCallback(&connection, [](TClientData* data, uint16_t percent) {
      if (auto* sender = dynamic_cast<TBaseThread*>(data))
        sender->ReportProgress(percent);
    });
  else
    statement.SetProgressCallback(nullptr, {});
  try {
    statement.SaveResultToTable(databaseName, tableName, false);
  } catch (const std::exception& error) {
    connection.ReplyError(error, session.UserName, MaskStatementPasswords(statement.SQLText()));
    return;
  }
  connection.BeginReply(0);
}

} // namespace requests_statement

void RegisterStatementRequests() {
  RegisterMainRequestHandler(790, requests_statement::CreateStatement);
  RegisterMainRequestHandler(800, requests_statement::PrepareStatement);
  RegisterMainRequestHandler(810, requests_statement::ExecuteStatement);
  RegisterMainRequestHandler(820, requests_statement::FreeStatement);
  RegisterMainRequestHandler(830, requests_statement::SaveResult);
}

} // namespace qorvan::data_requests
