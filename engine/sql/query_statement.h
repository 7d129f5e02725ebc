#pragma once

// TQueryStatement: the one door through which SQL text enters the engine. A caller creates one
// statement per SQL text on a database directory, prepares it once, executes it as often as it likes
// with a parameter block, reads its result cursor, plan and counts, and frees it.
//
// Local road (the directory's session is local): the statement owns an expression parser (the lexer
// of every statement), a verifier and the query tree; prepare parses, checks and plans here, execute
// runs the tree. Remote road (a remote session): nothing runs here; every operation is one request to
// the database server (remote_statement.cpp), whose twin statement runs on the local road there. The
// server's callbacks are served while a request waits, a SELECT's result is read through a client
// cursor opened from the prepare reply, and transaction statements bring the client directory's state
// in line. A prepare, execute or save whose reply is lost is not sent again (11276).
//
// Errors: parse and check errors are 11949 at the offending token (line and column offset by the
// caller's offsets) with the database name as context; execution errors are 11950 through
// ExecuteError. A failed prepare leaves the statement unusable; the caller frees it.
//
// Ownership: registered with its directory at creation, unregistered at destruction; the directory
// frees a statement still registered when the directory itself is freed. One thread at a time.

#include "engine/core/directory_members.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_verifier.h"
#include "engine/runtime/handle_objects.h"
#include "engine/sql/data_query.h"
#include "engine/sql/statement_callbacks.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qorvan {

class TDataDirectory;
class TDataSession;
class TDataCursor;
class TFrameReader;

// The parameter values of one execution: one definition per parameter (its DataType, SubType,
// DataSize, DataDecimals and Offset are read) and the record buffer the definitions point into. At
// Offset stands the null flag (1: a value is present), then DataSize bytes of the value; a BLOB
// parameter's slot holds a 32-bit length and the address of its bytes in this process.
struct TStatementParameters {
  std::vector<const TFieldDefinition*> Definitions;
  std::span<const uint8_t> RecordBuffer;
};

class TQueryStatement : public THandleObject, public TDirectoryStatement, public TExpParserOwner {
public:
  // Sub-selects nested deeper than this are refused with the parser's invalid-expression error, so
  // hostile text cannot exhaust the stack while the nested queries are parsed, run or freed.
  static constexpr int kMaxSubQueryNesting = 64;

  // On a remote session the server's twin is made (request 790).
  explicit TQueryStatement(TDataDirectory& owner);
  ~TQueryStatement() override;
  TQueryStatement(const TQueryStatement&) = delete;
  TQueryStatement& operator=(const TQueryStatement&) = delete;

  // Frees the query tree, the parser, the verifier and the plan: a reset statement can only be freed.
  void Reset() override;
  // Every installed callback gets the new client data.
  void CheckCallbacks(TClientData* newClientData) override;

  // Parses, checks and plans the text (up to its first zero byte); positions in errors count from the
  // given line and column. A statement is prepared once: a second call raises 11950.
  void PrepareStatement(const std::string& sqlText, int32_t sqlLineOffset = 1, int32_t sqlColumnOffset = 1);
  // The first half of PrepareStatement: reads the text into the query tree without opening any table.
  // The statement cannot be executed afterwards (PrepareStatement runs once per statement).
  void ParseStatement(const std::string& sqlText, int32_t sqlLineOffset = 1, int32_t sqlColumnOffset = 1);
  // Runs the prepared statement (11950 when prepare did not succeed). ResultSet gets the result cursor of a
  // SELECT (null otherwise); with genPlan the plan comes back in PlanText, lines ended by CR LF.
  void ExecuteStatement(TDataCursor*& resultSet, const TStatementParameters& parameters, bool genPlan,
                        std::string& planText);
  // Copies parameter values into the parameter tokens in marker order; definitions beyond the markers
  // are ignored and markers beyond the definitions keep their value. Raises 11950 for a slot outside
  // the record buffer or the 65,535-byte limit, or more than 1,024 definitions. Returns 0.
  uint16_t SetStatementParameters(const TStatementParameters& parameters);

  // Copies the result of the last executed SELECT into a new table.
  void SaveResultToTable(const std::string& newDataDirectoryName, const std::string& newTableName,
                         bool sendProgress);

  void SetProgressCallback(TClientData* clientData, pProgressCallback callback);
  void SetAbortProgressCallback(TClientData* clientData, pAbortProgressCallback callback);
  void SetSteppedProgressCallback(TClientData* clientData, pSteppedProgressCallback callback);
  void SetDataLostCallback(TClientData* clientData, pDataLostCallback callback);
  void SetLogCallback(TClientData* clientData, pLogCallback callback);
  // Hand a report to the caller's callback; nothing happens without one.
  void DoProgress(uint16_t percentDone);
  void DoAbortProgress(uint16_t percentDone, bool& abort);
  bool HasAbortProgressCallback() const { return static_cast<bool>(FAbortProgressCallback); }
  void DoSteppedProgress(const std::string& step, uint16_t percentDone);
  void DoDataLost(uint8_t cause, const std::string& contextInfo, bool& continueChange, bool& stopAsking);
  void DoLog(const std::string& message);
  bool HasDataLostCallback() const { return static_cast<bool>(FDataLostCallback); }

  // Raises 11950 with the message and ProperDataDirectoryName as the database name.
  [[noreturn]] void ExecuteError(const std::string& errorMessage) const;

  // ---- TExpParserOwner ----
  void AddConstantParameter(TExpToken& placeholder) override;
  TExpObject* CreateSubQuery(TExpObject* outerQuery) override;
  std::string ParseSubQuery(TExpObject* subQuery, TExpressionParser& parser, TExpObject* outerQuery) override;

  // ---- Properties ----
  TDataSession& DataSession() const;
  TDataDirectory& DataDirectory() const { return FDataDirectory; }
  std::string ProperDataDirectoryName() const;
  TExpressionParser* ExpressionParser() const { return FExpressionParser.get(); }
  TExpressionVerifier* ExpressionVerifier() const { return FExpressionVerifier.get(); }
  TDataQuery* DataQuery() const { return FDataQuery.get(); }
  int32_t ParametersCount() const { return FParametersCount; }
  const std::vector<TExpToken*>& ConstantParameters() const { return FConstantParameters; }
  // Verifying a condition turns a parameter standing alone in it into "parameter = TRUE" in place: the
  // parameter's token becomes the comparison and the parameter moves into its left operand. Points the
  // parameter list at the operands, where the values of later runs must go.
  void FollowMovedParameters();
  TDataCursor* ResultTable() const;
  uint8_t StatementType() const { return FStatementType; }
  double ExecutionTime() const { return FExecutionTime; }
  bool WantLiveResult() const { return FWantLiveResult; }
  void SetWantLiveResult(bool value) { FWantLiveResult = value; }
  int32_t MaxNumOfRows() const { return FMaxNumOfRows; }
  void SetMaxNumOfRows(int32_t value);
  bool IsLiveResult() const { return FIsLiveResult; }
  bool InPlaceResult() const { return FInplaceResult; }
  bool SelectAllColumns() const { return FSelectAllColumns; }
  const std::string& TableName() const { return FTableName; }
  int32_t RowsAffected() const { return FRowsAffected; }
  bool IsRemote() const;
  bool IsEncrypted() const;
  bool Connected() const;
  // The result cursor's locale for a SELECT, else 0.
  int32_t LocaleID() const;
  int32_t RemoteID() const { return FRemoteID; }
  uint16_t ProgressPercent() const;
  bool GeneratePlan() const { return FGeneratePlan; }
  const std::vector<std::string>& Plan() const { return FPlan; }
  // The plan lines as one text, each line ended by CR LF.
  std::string PlanText() const;
  // The text given to the last prepare.
  const std::string& SQLText() const { return FSQLText; }

private:
  friend class TDataQuery;

  // ---- The remote road (remote_statement.cpp) ----
  void RemoteCreate();
  void RemotePrepare(const std::string& sqlText, int32_t sqlLineOffset, int32_t sqlColumnOffset);
  void RemoteExecute(TDataCursor*& resultSet, const TStatementParameters& parameters, bool genPlan,
                     std::string& planText);
  // Frees the server's twin (errors swallowed) and closes the client result cursor after it.
  void RemoteReset();
  void RemoteSaveResult(const std::string& newDataDirectoryName, const std::string& newTableName,
                        bool sendProgress);
  void OpenRemoteResultSet(TFrameReader& reply);
  void RefreshRemoteResultSet(TFrameReader& reply);
  void CloseRemoteResultSet();
  // Serves one server callback of a statement request; false for a type the statement does not serve.
  bool ServeRemoteCallback(uint16_t type, TFrameReader& reply);
  void FollowRemoteTransaction(TFrameReader& reply);

  TDataDirectory& FDataDirectory;
  int32_t FRemoteID = 0;
  std::unique_ptr<TExpressionParser> FExpressionParser;
  std::unique_ptr<TExpressionVerifier> FExpressionVerifier;
  std::unique_ptr<TDataQuery> FDataQuery;
  int32_t FParametersCount = 0;
  std::vector<TExpToken*> FConstantParameters;
  TClientData* FAbortProgressClientData = nullptr;
  pAbortProgressCallback FAbortProgressCallback;
  TClientData* FProgressClientData = nullptr;
  pProgressCallback FProgressCallback;
  TClientData* FSteppedProgressClientData = nullptr;
  pSteppedProgressCallback FSteppedProgressCallback;
  pDataLostCallback FDataLostCallback;
  TClientData* FDataLostClientData = nullptr;
  TClientData* FLogClientData = nullptr;
  pLogCallback FLogCallback;
  uint8_t FStatementType = 0;
  double FExecutionTime = 0;
  bool FWantLiveResult = false;
  int32_t FMaxNumOfRows = -1;
  bool FIsLiveResult = false;
  bool FInplaceResult = false;
  bool FSelectAllColumns = false;
  std::string FTableName;
  int32_t FRowsAffected = 0;
  bool FGeneratePlan = false;
  std::vector<std::string> FPlan;
  std::string FSQLText;
  std::string FMaskedSQLText; // FSQLText with its passwords masked
  bool FRegistered = false;
  // Prepare was called (it runs once) and finished without an error (execute needs it).
  bool FPrepareStarted = false;
  int FSubQueryDepth = 0;
  bool FPrepared = false;
  // The remote road's client result cursor and its database.
  std::string FRemoteResultDataDirectoryName;
  TDataDirectory* FRemoteResultDataDirectory = nullptr;
  std::unique_ptr<TDataCursor> FRemoteResultTable;
  // The expression trees of the result's computed columns, which its field definitions point at.
  std::vector<std::unique_ptr<TExpToken>> FRemoteResultExpressions;
  // The row limit reaches the server only with a prepare: a limit changed after it makes the next
  // execution prepare the text again (at the offsets it was first prepared with).
  bool FRemoteRowLimitChanged = false;
  int32_t FRemoteLineOffset = 1;
  int32_t FRemoteColumnOffset = 1;
};

} // namespace qorvan
