// TQueryStatement on the remote road: each operation is one request to the server's twin statement,
// the server's callbacks are served while it waits, and a SELECT's result is read through a client
// cursor opened from the prepare reply without a request of its own.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_parameter_block.h"
#include "engine/core/remote_requests.h"
#include "engine/expr/float_fault.h"
#include "engine/expr/packed_exp_tokens.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/query_types.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_cursor.h"

namespace qorvan {

namespace remote_statement {

constexpr uint16_t kCreateStatement = 790;
constexpr uint16_t kPrepareStatement = 800;
constexpr uint16_t kExecuteStatement = 810;
constexpr uint16_t kFreeStatement = 820;
constexpr uint16_t kSaveResult = 830;

// Each of these is compared with RemoteEngineVersion to decide whether a field is sent or read.
// Fields have no tags and are taken by position, so a wrong gate shifts everything after it in the
// frame.
constexpr int64_t kVersionTableName = 40100;
constexpr int64_t kVersionParameterCount = 40400; // above 4.03
constexpr int64_t kVersionTextOffsets = 40900;
constexpr int64_t kVersionPlans = 41100;
constexpr int64_t kVersionDatabaseHandle = 42400;

// Callbacks a statement request serves.
constexpr uint16_t kProgress = 2;
constexpr uint16_t kAbortProgress = 3;
constexpr uint16_t kSteppedProgress = 4;
constexpr uint16_t kLog = 5;
constexpr uint16_t kDataLost = 6;

constexpr const char* kCannedResultDatabase = "Remote_Query";
// A packed field definition must have exactly this length; any other size is refused before
// decoding.
constexpr size_t kDefinitionSize = 768;
constexpr int32_t kMaxTransactionTables = 4096;

// Raised when a count or length in a reply disagrees with the data around it, so that no further
// fields are taken from a reply that has lost its step.
[[noreturn]] void RaiseShortReply(TQueryStatement& statement) {
  TErrorContext context;
  context.RemoteName = statement.DataSession().Remote().RemoteLocation();
  context.DatabaseName = statement.ProperDataDirectoryName();
  RaiseError(QORVAN_UNCOMPRESS, context);
}

// Splits at CR LF and drops the separators: "a\r\nb\r\n" gives "a" (start moves to 3) and "b"
// (start moves to 6, the size), with no empty line for the final terminator. Empty lines in the
// middle are kept, and empty text gives no lines.
std::vector<std::string> PlanLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // A last line without CR LF runs to the end of the text; start then lands beyond the size and
    // ends the loop.
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The plan a failed execution's error reply carries after the error's fields, as far as the server's
// execution got; false when the reply has none (a server that does not send it) or it does not hold
// together.
bool ReadFailedPlan(TRemoteClient& client, const EQORVANEngineError& error, std::vector<std::string>& plan) {
  TFrameReader& reply = client.Reply();
  // The reply still held by the client must be the one this error came from. An error with another
  // code, or a reply that is a callback message, has no plan behind it.
  if (client.ResultCode() != error.ErrorCode() || client.ResultCode() == QORVAN_REMOTECALLBACK ||
      reply.Remaining() <= 0)
    return false;
  try {
    const int32_t length = reply.Int32();
    const std::string_view text = reply.Next();
    // The length travels as a number and again as the size of the string; both must agree. The
    // plan is assigned only after this check, so a false return leaves it as it was.
    if (length < 0 || static_cast<size_t>(length) != text.size())
      return false;
    plan = PlanLines(std::string(text));
    return true;
  } catch (const EQORVANEngineError&) {
    // A reply that ends too early here must not replace the execution error being reported.
    return false;
  }
}

// A failed execution gives what the local road gives: the plan as far as it got (the server's, else
// its header: the statement fails before its first step) and a fault of the floating-point
// arithmetic as that fault, which the server can only report as an unknown error carrying its text.
[[noreturn]] void RaiseRemoteExecutionError(TRemoteClient& client, const EQORVANEngineError& error,
                                            bool withPlan, const std::string& sqlText,
                                            std::vector<std::string>& plan) {
  // Without a requested plan the list is left alone, and it keeps what an earlier execution put
  // there.
  if (withPlan && !ReadFailedPlan(client, error, plan)) {
    plan.clear();
    // The header is built from the statement text as given, so passwords are masked here, before
    // the lines are wrapped and stored.
    for (const std::string& line : StatementPlanHeader(sqlText))
      plan.push_back(line.empty() ? std::string() : WrapPlanText(MaskStatementPasswords(line)));
  }
  if (error.ErrorCode() == QORVAN_REMOTEUNKNOWN && IsFloatingPointFaultText(error.ErrorMessage()))
    throw EFloatingPointFault(error.ErrorMessage());
  throw error;
}

} // namespace remote_statement

void TQueryStatement::RemoteCreate() {
  TRemoteRequest request(DataSession().Remote(), remote_statement::kCreateStatement);
  request.Body().PackInt32(FDataDirectory.RemoteID());
  // The returned id names the twin in every later request of this statement; 0 stands for no twin.
  FRemoteID = request.Run(false).Int32();
}

// Called for callback messages that arrive while execute or save waits. Progress, step and log
// reports get no answer; abort and data-lost reports are each answered with one response frame,
// sent before returning.
bool TQueryStatement::ServeRemoteCallback(uint16_t type, TFrameReader& reply) {
  using namespace remote_statement;
  TRemoteClient& client = DataSession().Remote();
  switch (type) {
  case kProgress:
    DoProgress(reply.Word());
    return true;
  case kAbortProgress: {
    const uint16_t percent = reply.Word();
    // The server supplies the starting value. With no callback installed DoAbortProgress changes
    // nothing, and the same value goes back.
    bool abort = reply.Bool();
    DoAbortProgress(percent, abort);
    client.BeginPack(request::kCallbackResponse).PackBool(abort);
    client.EndPack();
    client.Send();
    return true;
  }
  case kSteppedProgress: {
    // Read into a local first: C++ does not fix the order in which arguments are evaluated, so two
    // reads inside the call could take the percentage before the text.
    const std::string step = reply.String();
    DoSteppedProgress(step, reply.Word());
    return true;
  }
  case kLog:
    DoLog(reply.String());
    return true;
  case kDataLost: {
    const uint8_t cause = reply.Byte();
    const std::string context = reply.String();
    bool continueChange = reply.Bool();
    bool stopAsking = reply.Bool();
    DoDataLost(cause, context, continueChange, stopAsking);
    TFrameBuilder& answer = client.BeginPack(request::kCallbackResponse);
    // Packed in the order in which the two flags arrived: continue first, then stop asking.
    answer.PackBool(continueChange);
    answer.PackBool(stopAsking);
    client.EndPack();
    client.Send();
    return true;
  }
  default:
    return false;
  }
}

void TQueryStatement::RemotePrepare(const std::string& sqlText, int32_t sqlLineOffset,
                                    int32_t sqlColumnOffset) {
  using namespace remote_statement;
  // Cuts at the first zero byte: ten bytes "SELECT 1\0x" become the eight of "SELECT 1". Without a
  // zero byte find returns npos and the whole text stays.
  FSQLText = sqlText.substr(0, sqlText.find('\0'));
  FMaskedSQLText = MaskStatementPasswords(FSQLText);
  FRemoteLineOffset = sqlLineOffset;
  FRemoteColumnOffset = sqlColumnOffset;
  // This request carries the current row limit, so no change is pending any more.
  FRemoteRowLimitChanged = false;
  TRemoteClient& client = DataSession().Remote();
  TRemoteRequest request(client, kPrepareStatement);
  TFrameBuilder& body = request.Body();
  body.PackInt32(FRemoteID);
  body.PackInt32(static_cast<int32_t>(FSQLText.size()));
  body.PackString(FSQLText);
  body.PackBool(FWantLiveResult);
  body.PackInt32(FMaxNumOfRows);
  if (client.RemoteEngineVersion >= kVersionTextOffsets) {
    body.PackInt32(sqlLineOffset);
    body.PackInt32(sqlColumnOffset);
  }
  TFrameReader& reply = request.Run(false);
  FStatementType = reply.Byte();
  FIsLiveResult = reply.Bool();
  FInplaceResult = reply.Bool();
  FSelectAllColumns = reply.Bool();
  // A server below the gate sends no count, so 0 here does not prove that the text has no markers.
  FParametersCount = client.RemoteEngineVersion >= kVersionParameterCount ? reply.Int32() : 0;
  FTableName.clear();
  if (FStatementType == sqlSelect) {
    // Normally nothing is open here, but RemoteReset leaves the old cursor in place when its free
    // request fails, and a new prepare must not open over it.
    CloseRemoteResultSet();
    OpenRemoteResultSet(reply);
  } else if (client.RemoteEngineVersion >= kVersionTableName) {
    FTableName = reply.String();
  }
  // Set after the whole reply is read, so a first prepare that fails midway does not count as
  // prepared.
  FPrepared = true;
}

// Sends one request and reads the reply in fixed order: time, row count, the plan if requested,
// then cursor data for a SELECT or transaction data for the other types. The cursor handed out
// belongs to the statement, so the caller must not free it.
void TQueryStatement::RemoteExecute(TDataCursor*& resultSet, const TStatementParameters& parameters,
                                    bool genPlan, std::string& planText) {
  using namespace remote_statement;
  if (FRemoteRowLimitChanged && FStatementType == sqlSelect) {
    // The server's twin keeps the limit it was prepared with: a fresh twin takes the new one.
    const std::string text = FSQLText;
    // This also ends the life of the result cursor handed out by earlier executions; callers must
    // take the new pointer from resultSet.
    RemoteReset();
    RemoteCreate();
    RemotePrepare(text, FRemoteLineOffset, FRemoteColumnOffset);
  }
  TRemoteClient& client = DataSession().Remote();
  const bool plans = client.RemoteEngineVersion >= kVersionPlans;
  TRemoteRequest request(client, kExecuteStatement);
  TFrameBuilder& body = request.Body();
  body.PackInt32(FRemoteID);
  PackParameterBlock(body, parameters.Definitions, parameters.RecordBuffer.data(),
                     parameters.RecordBuffer.size());
  if (plans)
    body.PackBool(genPlan);
  // One flag covers all three kinds of progress callback; installing any of them sets it.
  body.PackBool(FProgressCallback || FAbortProgressCallback || FSteppedProgressCallback);
  body.PackBool(static_cast<bool>(FDataLostCallback));
  body.PackBool(static_cast<bool>(FLogCallback));
  TFrameReader* received = nullptr;
  try {
    received = &request.Run(
        false, [this](uint16_t type, TFrameReader& message) { return ServeRemoteCallback(type, message); });
  } catch (const EQORVANEngineError& error) {
    // Set on failure too, so that the flag matches the partial plan stored by the next call. The
    // caller's planText is not filled on this path; the plan is read from FPlan.
    FGeneratePlan = genPlan;
    RaiseRemoteExecutionError(client, error, plans && genPlan, FSQLText, FPlan);
  }
  TFrameReader& reply = *received;
  FExecutionTime = reply.Double();
  FRowsAffected = reply.Int32();
  FGeneratePlan = genPlan;
  if (plans && genPlan) {
    const int32_t length = reply.Int32();
    const std::string_view text = reply.Next();
    if (length < 0 || static_cast<size_t>(length) != text.size())
      RaiseShortReply(*this);
    planText.assign(text);
    FPlan = PlanLines(planText);
  }
  if (FStatementType == sqlSelect) {
    if (FRemoteResultTable) {
      RefreshRemoteResultSet(reply);
      resultSet = FRemoteResultTable.get();
    }
    return;
  }
  FollowRemoteTransaction(reply);
}

void TQueryStatement::FollowRemoteTransaction(TFrameReader& reply) {
  using namespace remote_statement;
  switch (FStatementType) {
  case sqlStartTransaction: {
    std::vector<std::string> tables;
    if (DataSession().Remote().RemoteEngineVersion >= kVersionTransactionTables) {
      // The count is checked before anything is read: 4096 passes, while 4097 or -1 raises.
      const int32_t count = reply.Int32();
      if (count < 0 || count > kMaxTransactionTables)
        RaiseShortReply(*this);
      for (int32_t index = 0; index < count; ++index)
        tables.push_back(reply.String());
    }
    // The table list has been read either way; the directory is only switched when it is not
    // already in a transaction.
    if (!FDataDirectory.InTransaction())
      FDataDirectory.FollowServerTransaction(true, tables);
    break;
  }
  case sqlRollback:
  case sqlCommit:
    if (FDataDirectory.InTransaction())
      FDataDirectory.FollowServerTransaction(false);
    break;
  default:
    break;
  }
}

void TQueryStatement::RemoteReset() {
  const int32_t id = FRemoteID;
  // Cleared before the request, so a second reset sends nothing, even after a failed first one.
  FRemoteID = 0;
  // Without a login no request is made, but the client cursor below is still closed.
  if (id != 0 && DataSession().LoggedIn()) {
    try {
      TRemoteRequest request(DataSession().Remote(), remote_statement::kFreeStatement);
      request.Body().PackInt32(id);
      request.Run(false);
    } catch (...) {
      // The server frees its statements with their database or the session at the latest; the client
      // result cursor then stays until its database closes with the session.
      return;
    }
  }
  CloseRemoteResultSet();
}

void TQueryStatement::RemoteSaveResult(const std::string& newDataDirectoryName,
                                       const std::string& newTableName, bool sendProgress) {
  TRemoteRequest request(DataSession().Remote(), remote_statement::kSaveResult);
  TFrameBuilder& body = request.Body();
  body.PackInt32(FRemoteID);
  body.PackString(newDataDirectoryName);
  body.PackString(newTableName);
  body.PackBool(sendProgress);
  request.Run(false,
              [this](uint16_t type, TFrameReader& message) { return ServeRemoteCallback(type, message); });
}

// Reads the rest of a prepare reply in order: database name and handle (live results only), the
// cursor's own data, then the column mapping. OpenResultSet consumes its share from the same
// reader, so the mapping cannot be read before it.
void TQueryStatement::OpenRemoteResultSet(TFrameReader& reply) {
  using namespace remote_statement;
  TDataSession& session = DataSession();
  FRemoteResultDataDirectoryName = FIsLiveResult ? reply.String() : kCannedResultDatabase;
  TOpenDirectoryOptions options;
  options.NoRemoteCall = true;
  FRemoteResultDataDirectory = session.OpenDataDirectory(FRemoteResultDataDirectoryName, "", options);
  if (FIsLiveResult) {
    const int32_t handle = session.Remote().RemoteEngineVersion >= kVersionDatabaseHandle ? reply.Int32() : 0;
    // A directory that already has a server id keeps it; the handle from the reply fills only an
    // empty one.
    if (FRemoteResultDataDirectory->RemoteID() == 0)
      FRemoteResultDataDirectory->SetRemoteID(handle);
  }
  FRemoteResultTable = std::make_unique<TDataCursor>(*FRemoteResultDataDirectory, true);
  FRemoteResultTable->Remote()->OpenResultSet(reply);
  if (!FIsLiveResult)
    return;
  if (FSelectAllColumns) {
    FRemoteResultTable->SetDefaultFieldMapping();
    return;
  }
  const uint16_t count = reply.Word();
  // Each definition needs at least 772 bytes, so with 2000 bytes left at most 2 fit and a count of
  // 3 is refused before the loop starts.
  if (count > reply.Remaining() / static_cast<int32_t>(kDefinitionSize + 4))
    RaiseShortReply(*this);
  std::vector<TFieldDefinition> fields;
  for (uint16_t index = 0; index < count; ++index) {
    const std::string_view block = reply.Next();
    if (block.size() != kDefinitionSize)
      RaiseShortReply(*this);
    fields.push_back(
        DecodeFieldDefinition(reinterpret_cast<const uint8_t*>(block.data()), TDefinitionForm::Full));
    // A computed column comes with its expression tree, which this cursor evaluates on each record.
    if (fields.back().ExpressionField) {
      const std::string_view packed = reply.Next();
      std::unique_ptr<TExpToken> tree;
      UnpackExpTokens({reinterpret_cast<const uint8_t*>(packed.data()), packed.size()}, tree);
      if (!tree)
        RaiseShortReply(*this);
      if (UsesOldTokenNumbering(session.Remote().RemoteEngineVersion))
        UpgradeExpTokenTypes(tree.get());
      // The definition holds a plain pointer. Moving the unique_ptr into the list below leaves the
      // tree at the same address, and the list keeps it alive for as long as the cursor uses it.
      fields.back().ExpressionTokens = tree.get();
      FRemoteResultExpressions.push_back(std::move(tree));
    }
  }
  FRemoteResultTable->SetFieldMapping(std::move(fields));
}

void TQueryStatement::RefreshRemoteResultSet(TFrameReader& reply) {
  FRemoteResultTable->Remote()->RefreshResultSet(reply);
}

// Works when nothing is open. The order matters: the cursor goes first, because its field
// definitions point into the expression trees and it was built on the directory, which is closed
// last.
void TQueryStatement::CloseRemoteResultSet() {
  if (FRemoteResultTable) {
    FRemoteResultTable->Remote()->ForgetServerCursor();
    try {
      FRemoteResultTable->CloseCursor(false);
    } catch (...) {
      // Closing a cursor the server no longer has changes nothing there.
    }
    FRemoteResultTable.reset();
  }
  FRemoteResultExpressions.clear();
  if (FRemoteResultDataDirectory != nullptr) {
    DataSession().CloseDataDirectory(FRemoteResultDataDirectory, true);
    FRemoteResultDataDirectory = nullptr;
  }
}

} // namespace qorvan
