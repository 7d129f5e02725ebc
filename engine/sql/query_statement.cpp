// TQueryStatement on the local road: creation and registration, prepare, execute, the callbacks and
// the parser services (parameter markers and sub-selects).

#include "engine/sql/query_statement.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/expr/exp_token.h"
#include "engine/expr/exp_token_types.h"
#include "engine/runtime/table_name.h"
#include "engine/tables/data_cursor.h"

namespace qorvan {

namespace {

constexpr uint16_t kSQLParseError = 11949;
constexpr uint16_t kSQLExecError = 11950;
constexpr uint16_t kSQLTriggerError = 11316;

} // namespace

// On a remote session the query, parser and verifier are never created and stay null. Methods that
// need them therefore branch on IsRemote first or test the pointer.
TQueryStatement::TQueryStatement(TDataDirectory& owner) : FDataDirectory(owner) {
  if (owner.DataSession().IsRemote()) {
    RemoteCreate();
    owner.AddQueryStatement(this);
    FRegistered = true;
    return;
  }
  FDataQuery = std::make_unique<TDataQuery>(*this);
  FExpressionParser = std::make_unique<TExpressionParser>(this);
  FExpressionVerifier = std::make_unique<TExpressionVerifier>(this);
  owner.AddQueryStatement(this);
  FRegistered = true;
}

// The statement leaves the directory's list before its contents are torn down, so the directory
// cannot reach a half-cleared object. Reset itself does not unregister it.
TQueryStatement::~TQueryStatement() {
  if (FRegistered)
    FDataDirectory.RemoveQueryStatement(this);
  Reset();
}

// Releases everything but the registration. FConstantParameters holds bare pointers to tokens in
// the query's trees, so it must be emptied together with the query. Afterwards ParseStatement and
// ExecuteStatement refuse to work on the local road, since the query is gone.
void TQueryStatement::Reset() {
  if (FRemoteID != 0 || FRemoteResultTable)
    RemoteReset();
  FDataQuery.reset();
  FConstantParameters.clear();
  FExpressionParser.reset();
  FExpressionVerifier.reset();
  FPlan.clear();
}

// Replaces the client data only where a callback is set; the others keep what they have.
void TQueryStatement::CheckCallbacks(TClientData* newClientData) {
  if (FProgressCallback)
    FProgressClientData = newClientData;
  if (FAbortProgressCallback)
    FAbortProgressClientData = newClientData;
  if (FSteppedProgressCallback)
    FSteppedProgressClientData = newClientData;
  if (FDataLostCallback)
    FDataLostClientData = newClientData;
  if (FLogCallback)
    FLogClientData = newClientData;
}

TDataSession& TQueryStatement::DataSession() const {
  return FDataDirectory.DataSession();
}

std::string TQueryStatement::ProperDataDirectoryName() const {
  return FDataDirectory.ProperDataDirectoryName();
}

bool TQueryStatement::IsRemote() const {
  return DataSession().IsRemote();
}

bool TQueryStatement::IsEncrypted() const {
  return DataSession().IsEncrypted();
}

bool TQueryStatement::Connected() const {
  return DataSession().Connected();
}

uint16_t TQueryStatement::ProgressPercent() const {
  return DataSession().ProgressPercent();
}

TDataCursor* TQueryStatement::ResultTable() const {
  if (IsRemote())
    return FRemoteResultTable.get();
  return FDataQuery ? FDataQuery->ResultTable() : nullptr;
}

// Only a SELECT with an open result has a locale to report; all other cases give 0.
int32_t TQueryStatement::LocaleID() const {
  if (FStatementType != sqlSelect)
    return 0;
  TDataCursor* result = ResultTable();
  return result != nullptr && result->IsOpen() ? static_cast<int32_t>(result->LocaleID()) : 0;
}

// An unchanged value returns early, so it does not raise the flag for the remote side. A changed
// limit reaches the local query at once, while a prepared remote statement only notes that the
// limit differs.
void TQueryStatement::SetMaxNumOfRows(int32_t value) {
  if (value == FMaxNumOfRows)
    return;
  FMaxNumOfRows = value;
  if (FDataQuery)
    FDataQuery->SetMaxNumOfRows(value);
  if (FPrepared && IsRemote())
    FRemoteRowLimitChanged = true;
}

void TQueryStatement::ExecuteError(const std::string& errorMessage) const {
  TErrorContext context;
  context.DatabaseName = ProperDataDirectoryName();
  context.Message = errorMessage;
  RaiseError(kSQLExecError, context);
}

// ---- Prepare and execute ----------------------------------------------------------------------------

void TQueryStatement::PrepareStatement(const std::string& sqlText, int32_t sqlLineOffset,
                                       int32_t sqlColumnOffset) {
  if (IsRemote())
    return RemotePrepare(sqlText, sqlLineOffset, sqlColumnOffset);
  // Parsing must come first: it sets FStatementType, tested below, and builds the tree that
  // PrepareQuery completes. The live-result flags are read back afterwards because preparation may
  // settle them differently from what was asked.
  ParseStatement(sqlText, sqlLineOffset, sqlColumnOffset);
  TDataQuery& query = *FDataQuery;
  query.PrepareQuery();
  FIsLiveResult = query.IsLiveResult();
  FInplaceResult = query.InPlaceResult();
  FSelectAllColumns = query.SelectAllColumns();
  // For table and index definitions, the name of the opened table replaces the one ParseStatement
  // derived from the text.
  if (FStatementType >= sqlCreateTable && FStatementType <= sqlDropIndex)
    if (TDataCursor* result = query.ResultTable())
      FTableName = result->TableName();
  // Set last, so a failure in parsing or preparation leaves the statement unprepared and
  // ExecuteStatement rejects it.
  FPrepared = true;
}

void TQueryStatement::ParseStatement(const std::string& sqlText, int32_t sqlLineOffset,
                                     int32_t sqlColumnOffset) {
  if (!FDataQuery || !FExpressionParser || !FExpressionVerifier)
    ExecuteError("The statement has been reset and cannot be prepared");
  if (FPrepareStarted)
    ExecuteError("The statement has already been prepared");
  // Set before the parse, so even a failed attempt uses the statement up: a second prepare is
  // refused and never meets a half-built tree.
  FPrepareStarted = true;
  // The text ends at the first NUL character. Without one, find returns npos and substr keeps the
  // whole text.
  FSQLText = sqlText.substr(0, sqlText.find('\0'));
  // Every execution hands the text to the SQL trigger; masking it once keeps that off each run.
  FMaskedSQLText = MaskStatementPasswords(FSQLText);
  const std::string databaseName = ProperDataDirectoryName();
  TExpressionParser& parser = *FExpressionParser;
  parser.ErrorCode = kSQLParseError;
  parser.ErrorDBName = databaseName;
  parser.ErrorTableName.clear();
  parser.ErrorContext = "SQL statement";
  parser.ObjectContext = FDataQuery.get();
  // The error fields and the object context are set before this call, because reading the first
  // token can already report an error. NextToken then puts the parser on that first token, where
  // ParseQuery begins.
  parser.SetExpression(FSQLText, sqlLineOffset, sqlColumnOffset);
  parser.NextToken();
  TExpressionVerifier& verifier = *FExpressionVerifier;
  verifier.ErrorCode = kSQLParseError;
  verifier.ErrorDBName = databaseName;
  verifier.ErrorTableName.clear();
  verifier.ErrorContext = "SQL statement";
  // ParseQuery fills this list through AddConstantParameter, so it must be empty before and is
  // counted only after.
  FConstantParameters.clear();

  TDataQuery& query = *FDataQuery;
  query.ParseQuery(nullptr);
  FStatementType = query.QueryType();
  // The caller's wishes for a live result and a row limit apply to SELECT alone. Other statements
  // work on the tables themselves and get fixed settings, so a limit meant for results does not
  // reach them here.
  if (FStatementType == sqlSelect) {
    query.SetWantLiveResult(FWantLiveResult);
    query.SetMaxNumOfRows(FMaxNumOfRows);
  } else {
    query.SetWantLiveResult(true);
    query.SetMaxNumOfRows(-1);
  }
  FParametersCount = static_cast<int32_t>(FConstantParameters.size());
  FTableName.clear();
  // These range tests rely on the numbering of the statement types: INSERT to DELETE, and CREATE
  // TABLE to DROP INDEX, must stay unbroken runs.
  if (FStatementType >= sqlInsert && FStatementType <= sqlDelete) {
    if (TSourceTable* table = query.MasterSourceTable())
      FTableName = table->TableName();
  } else if (FStatementType >= sqlCreateTable && FStatementType <= sqlDropIndex) {
    FTableName = MakeTableName(query.FResultTableName, DataEngine().DataExtension).Name;
  }
}

// Runs a prepared statement: parameters, execution, the SQL trigger, then the plan text. It can be
// called repeatedly after one prepare; each run replaces the plan, the time and the row count of
// the one before.
void TQueryStatement::ExecuteStatement(TDataCursor*& resultSet, const TStatementParameters& parameters,
                                       bool genPlan, std::string& planText) {
  resultSet = nullptr;
  if (IsRemote())
    return RemoteExecute(resultSet, parameters, genPlan, planText);
  planText.clear();
  if (!FDataQuery || !FPrepared)
    ExecuteError("The statement has not been prepared");
  // The flag and the empty plan must be in place before ExecuteQuery, which adds lines as it goes.
  FGeneratePlan = genPlan;
  FPlan.clear();
  // A call without definitions leaves the parameters as they are.
  if (!parameters.Definitions.empty())
    SetStatementParameters(parameters);
  FDataQuery->ExecuteQuery(resultSet);
  FExecutionTime = FDataQuery->ExecutionTime();
  FRowsAffected = FDataQuery->RowsAffected();
  // The trigger runs once the statement has done its work, and nothing here undoes that work if it
  // fails. Its errors are raised again under a code of their own, with the database name and the
  // original message, so a caller can tell them from execution errors. As planText was cleared
  // above and is filled below, it stays empty in that case.
  try {
    DataEngine().Hooks().SQLTrigger(&DataSession(), &FDataDirectory, FStatementType, FMaskedSQLText,
                                    FExecutionTime, FRowsAffected);
  } catch (const EQORVANEngineError& error) {
    TErrorContext context;
    context.DatabaseName = ProperDataDirectoryName();
    context.Message = error.Message();
    RaiseError(kSQLTriggerError, context);
  } catch (const std::exception& error) {
    TErrorContext context;
    context.DatabaseName = ProperDataDirectoryName();
    context.Message = error.what();
    RaiseError(kSQLTriggerError, context);
  }
  if (FGeneratePlan)
    planText = PlanText();
}

std::string TQueryStatement::PlanText() const {
  // Each line ends in CR LF, the last one included.
  std::string text;
  for (const std::string& line : FPlan)
    text += line + "\r\n";
  return text;
}

void TQueryStatement::SaveResultToTable(const std::string& newDataDirectoryName,
                                        const std::string& newTableName, bool sendProgress) {
  if (IsRemote())
    return RemoteSaveResult(newDataDirectoryName, newTableName, sendProgress);
  if (FDataQuery)
    FDataQuery->SaveResultToTable(newDataDirectoryName, newTableName, false);
}

// ---- Parser services --------------------------------------------------------------------------------

void TQueryStatement::AddConstantParameter(TExpToken& placeholder) {
  // The check precedes the insertion, so the list never exceeds the limit. The error carries the
  // line and column of the first marker too many.
  if (static_cast<int32_t>(FConstantParameters.size()) >= kMaxStatementParameters) {
    const TExpressionParser& parser = *FExpressionParser;
    TErrorContext context;
    context.DatabaseName = parser.ErrorDBName;
    context.TableName = parser.ErrorTableName;
    context.Message = "Too many parameters (at most " + std::to_string(kMaxStatementParameters) + ") in " +
                      parser.ErrorContext;
    context.Line = placeholder.Line;
    context.Column = placeholder.Column;
    RaiseError(kSQLParseError, context);
  }
  // Only a pointer is kept; the expression tree owns the token. The position in the list follows
  // the order in which the parser meets the markers.
  FConstantParameters.push_back(&placeholder);
}

// A rewrite can turn a marker's token into an '=' node and push the marker down to its left
// operand. For a tree "? = TRUE" the stored pointer then sits on the '=' and is moved to the "?".
// The loop goes on through several such layers and stops at a node without a left operand.
void TQueryStatement::FollowMovedParameters() {
  for (TExpToken*& parameter : FConstantParameters)
    while (parameter->TokenType == etBINARY && parameter->TokenOperator == eoEQ &&
           parameter->LeftExpToken() != nullptr)
      parameter = parameter->LeftExpToken();
}

// The outer query takes ownership and the returned pointer is only borrowed. The sub-select type
// makes the plan header and footer treat the query as nested. An outer object that is no query
// yields null.
TExpObject* TQueryStatement::CreateSubQuery(TExpObject* outerQuery) {
  auto* outer = dynamic_cast<TDataQuery*>(outerQuery);
  if (outer == nullptr)
    return nullptr;
  auto subQuery = std::make_unique<TDataQuery>(*this);
  subQuery->SetWantLiveResult(true);
  subQuery->SetSubSelectType(stSubSelect);
  TDataQuery* created = subQuery.get();
  outer->AddSubQuery(std::move(subQuery));
  return created;
}

std::string TQueryStatement::ParseSubQuery(TExpObject* subQuery, TExpressionParser& parser,
                                           TExpObject* outerQuery) {
  auto* query = dynamic_cast<TDataQuery*>(subQuery);
  auto* outer = dynamic_cast<TDataQuery*>(outerQuery);
  if (query == nullptr || outer == nullptr)
    return {};
  // The depth is tested before it is raised, so exactly kMaxSubQueryNesting levels are accepted.
  // The limit bounds the recursion of the parser.
  if (FSubQueryDepth >= kMaxSubQueryNesting)
    parser.InvalidExpressionError();
  // The expression parser has made the sub-query the object context; keep the outer marks.
  const TExpressionParser::TMarks marks = parser.Marks();
  // The destructor restores the parser's marks and the depth on the way out, also when ParseQuery
  // throws. Pre-increment is needed below: it yields the counter itself, to which the reference
  // member can bind.
  struct TRestore {
    TExpressionParser& Parser;
    TExpressionParser::TMarks Marks;
    int& Depth;
    ~TRestore() {
      Parser.RestoreMarks(Marks);
      --Depth;
    }
  } restore{parser, marks, ++FSubQueryDepth};
  query->ParseQuery(outer);
  return query->StatementText();
}

// ---- Callbacks ----------------------------------------------------------------------------------------

void TQueryStatement::SetProgressCallback(TClientData* clientData, pProgressCallback callback) {
  // The client data is stored beside the callback and handed back on each call. An empty callback
  // switches the notice off, as the Do methods test for it.
  FProgressClientData = clientData;
  FProgressCallback = std::move(callback);
}

void TQueryStatement::SetAbortProgressCallback(TClientData* clientData, pAbortProgressCallback callback) {
  FAbortProgressClientData = clientData;
  FAbortProgressCallback = std::move(callback);
}

void TQueryStatement::SetSteppedProgressCallback(TClientData* clientData, pSteppedProgressCallback callback) {
  FSteppedProgressClientData = clientData;
  FSteppedProgressCallback = std::move(callback);
}

void TQueryStatement::SetDataLostCallback(TClientData* clientData, pDataLostCallback callback) {
  FDataLostClientData = clientData;
  FDataLostCallback = std::move(callback);
}

void TQueryStatement::SetLogCallback(TClientData* clientData, pLogCallback callback) {
  FLogClientData = clientData;
  FLogCallback = std::move(callback);
}

void TQueryStatement::DoProgress(uint16_t percentDone) {
  if (FProgressCallback)
    FProgressCallback(FProgressClientData, percentDone);
}

// Without a callback the abort flag stays as the caller set it, so it needs a value beforehand.
void TQueryStatement::DoAbortProgress(uint16_t percentDone, bool& abort) {
  if (FAbortProgressCallback)
    FAbortProgressCallback(FAbortProgressClientData, percentDone, abort);
}

void TQueryStatement::DoSteppedProgress(const std::string& step, uint16_t percentDone) {
  if (FSteppedProgressCallback)
    FSteppedProgressCallback(FSteppedProgressClientData, step, percentDone);
}

// Both answers are passed by reference and stay untouched when no callback is set, so the caller's
// initial values act as the default decision.
void TQueryStatement::DoDataLost(uint8_t cause, const std::string& contextInfo, bool& continueChange,
                                 bool& stopAsking) {
  if (FDataLostCallback)
    FDataLostCallback(FDataLostClientData, cause, contextInfo, continueChange, stopAsking);
}

void TQueryStatement::DoLog(const std::string& message) {
  if (FLogCallback)
    FLogCallback(FLogClientData, message);
}

} // namespace qorvan
