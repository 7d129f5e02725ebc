#pragma once

// TQORVANQuery: SQL scripts through the components. The SQL text is a script of statements separated
// by semicolons; every change of it rescans the first statement, turning each :name marker into a
// positional ? and a parameter of Params (values carried over by name). ExecSQL runs the script
// statement by statement, each prepared afresh on the database's directory with its position in the
// whole script, its parameters packed into a parameter block. Values always travel as parameters,
// never inside the SQL text.
//
// A failed statement goes to OnQueryError when assigned: aaContinue runs the next statement, aaRetry
// runs the same statement again, aaAbort rolls back a transaction the script itself started and ends
// with a silent abort. Without a handler the error leaves ExecSQL, after the same rollback.
// An empty statement (";;") is skipped. One thread.

#include "engine/components/engine_mappings.h"
#include "engine/components/query_params.h"
#include "platform/data/component.h"
#include "platform/data/string_list.h"

#include <exception>
#include <functional>
#include <string>

namespace qorvan {

class TQORVANDatabase;
class TQORVANSession;

enum class TAbortAction { aaAbort, aaContinue, aaRetry };

class TQORVANQuery : public platform::TComponent {
public:
  explicit TQORVANQuery(platform::TComponent* owner = nullptr);
  ~TQORVANQuery() override;

  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& value);
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& value) { FSessionName = value; }

  // The script; every change rescans its first statement.
  platform::TStringList& SQL() { return FSQL; }
  // The current statement with ? in place of its markers.
  const std::string& Text() const { return FText; }
  TQORVANParams& Params() { return FParams; }
  TQORVANParam& ParamByName(const std::string& name) { return FParams.ParamByName(name); }
  int ParamCount() const { return FParams.Count(); }
  // Copies the values of same-named parameters.
  void SetParams(const TQORVANParams& value) { FParams.AssignValues(value); }
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool value) { FParamCheck = value; }

  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool value) { FRequestLive = value; }
  int MaxRowCount() const { return FMaxRowCount; }
  void SetMaxRowCount(int value) { FMaxRowCount = value; }
  bool GeneratePlan() const { return FGeneratePlan; }
  void SetGeneratePlan(bool value) { FGeneratePlan = value; }
  // The plan of the last executed statement.
  const platform::TStringList& Plan() const { return FPlan; }
  // Sums over the statements of the last run.
  int RowsAffected() const { return FRowsAffected; }
  double ExecutionTime() const { return FExecutionTime; }
  // The type of the last executed statement.
  TSQLStatementType SQLStatementType() const { return FStatementType; }
  std::string EngineVersion() const { return "4.43 Build 1"; }

  // Runs the whole script: "No SQL statement available" for an empty one.
  void ExecSQL();

  std::function<void(TQORVANQuery&)> BeforeExecute, AfterExecute, OnGetParams;
  std::function<void(TQORVANQuery&, const std::exception&, TAbortAction&)> OnQueryError;

private:
  void SQLChanged();
  // Scans the statement at FScan into FText (recreating Params, values kept by name, when asked).
  void ScanStatement(bool createParams);
  void RunStatement(TQORVANDatabase& database, bool& ownTransaction);

  platform::TStringList FSQL;
  platform::TStringList FPlan;
  TQORVANParams FParams;
  std::string FText;
  std::string FScript;
  TSQLScanPosition FScan;
  // Where the current statement's scan began: a retry scans it again from there.
  TSQLScanPosition FSavedScan;
  std::string FDatabaseName;
  std::string FSessionName;
  bool FParamCheck = true;
  bool FRequestLive = false;
  int FMaxRowCount = -1;
  bool FGeneratePlan = false;
  int FRowsAffected = 0;
  double FExecutionTime = 0;
  TSQLStatementType FStatementType = TSQLStatementType::stUnknown;
};

} // namespace qorvan
