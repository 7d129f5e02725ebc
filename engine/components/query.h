#pragma once

// TQORVANQuery: SQL scripts through the components, and the dataset over their last SELECT's rows.
// The SQL text is a script of statements separated by semicolons; every change of it rescans the
// first statement, turning each :name marker into a positional ? and a parameter of Params (values
// carried over by name). ExecSQL runs the script statement by statement, each prepared afresh on the
// database's directory with its position in the whole script, its parameters packed into a parameter
// block. Values always travel as parameters, never inside the SQL text.
//
// Open (or ExecSQL of a script ending in a SELECT) runs the script and shows the last statement's
// result cursor through the cursor dataset: navigation, bookmarks, counts, Locate, filters and field
// access as on a table. The cursor belongs to the statement: a canned result is the statement's own
// copy of the rows, a live one the source table's filtered cursor, through which edits reach the table.
// A query opened without Prepare gives its statement back on Close; an explicitly prepared one keeps it
// until UnPrepare (or a change of SQL, database or session).
//
// A failed statement goes to OnQueryError when assigned: aaContinue runs the next statement, aaRetry
// runs the same statement again, aaAbort rolls back a transaction the script itself started and ends
// with a silent abort. Without a handler the error leaves ExecSQL, after the same rollback.
// An empty statement (";;") is skipped.
//
// With a DataSource, parameters not bound by the caller take, before each SELECT, INSERT, UPDATE or
// DELETE, the value of the master's field of the same name, and an open query runs again whenever the
// master moves to another record. One thread.

#include "engine/components/cursor_dataset.h"
#include "engine/components/engine_mappings.h"
#include "engine/components/query_params.h"
#include "platform/data/data_source.h"
#include "platform/data/string_list.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TQORVANDatabase;
class TQueryStatement;

enum class TAbortAction { aaAbort, aaContinue, aaRetry };

class TQORVANQuery : public TQORVANCursorDataSet {
public:
  explicit TQORVANQuery(platform::TComponent* owner = nullptr);
  ~TQORVANQuery() override;

  // Closed only; a prepared query is unprepared first.
  void SetDatabaseName(const std::string& value);
  void SetSessionName(const std::string& value);

  // The script; every change rescans its first statement (and closes and unprepares the query).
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
  // Reaches a statement already prepared as well; -1 is no limit.
  void SetMaxRowCount(int value);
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

  // True when set by the caller or when the last run's result cursor is read-only (each run sets the
  // latter anew). The caller's value changes only while the query is closed.
  bool ReadOnly() const { return FReadOnly || FResultReadOnly; }
  void SetReadOnly(bool value);

  // ---- The prepared statement ----
  // Prepares the current statement and keeps it across runs ("No SQL statement available" for an
  // empty one); the query must be closed.
  void Prepare();
  // Gives the statement (and with it its result cursor) back; the query must be closed.
  void UnPrepare();
  bool Prepared() const { return FStmtHandle != nullptr; }
  void SetPrepared(bool value);
  TQueryStatement* StmtHandle() const { return FStmtHandle.get(); }
  // The prepared statement's answers; false, empty or 0 without one.
  bool ResultIsLive() const;
  std::string TableName() const;
  int32_t LocaleID() const;

  // Runs the whole script: "No SQL statement available" for an empty one. When the last statement is
  // a SELECT the query ends up open on its rows.
  void ExecSQL();

  // Copies the open result into a new table of the database named (through the statement).
  // Nothing happens without a statement and an open result.
  void SaveToTable(const std::string& newDatabaseName, const std::string& newTableName);

  // ---- Delimited text and streams on the open result ----
  // Appends the rows of a delimited text file to the result (see TQORVANTable::ImportTable); the
  // number of records added.
  int32_t ImportTable(const std::string& fileToImport, char delimiter = ',', bool readHeaders = false,
                      const std::vector<std::string>& fieldsToImport = {},
                      const std::string& dateFormat = "yyyy-mm-dd",
                      const std::string& timeFormat = "hh:mm:ss.zzz ampm", char decSeparator = '.');
  // Writes the visible rows of the result; the number written.
  int32_t ExportTable(const std::string& exportToFile, char delimiter = ',', bool writeHeaders = false,
                      const std::vector<std::string>& fieldsToExport = {},
                      const std::string& dateFormat = "yyyy-mm-dd",
                      const std::string& timeFormat = "hh:mm:ss.zzz ampm", char decSeparator = '.');
  // Adds the records of a table stream to the result; SaveToStream replaces the stream with its rows.
  void LoadFromStream(platform::TStream& sourceStream);
  void SaveToStream(platform::TStream& destStream);

  // ---- Master link ----
  platform::TDataSource* DataSource() const { return FDataLink.DataSource(); }
  // "Circular data links are not allowed" for a source over this query.
  void SetDataSource(platform::TDataSource* source);
  // For every parameter named after a master field: that field, and this query's field of the same
  // name when it has one. Both empty without a master dataset.
  void GetDetailLinkFields(std::vector<platform::TField*>& masterFields,
                           std::vector<platform::TField*>& detailFields);

  // ---- Events ----
  std::function<void(TQORVANQuery&)> BeforeExecute, AfterExecute, OnGetParams;
  std::function<void(TQORVANQuery&, const std::exception&, TAbortAction&)> OnQueryError;
  // Progress of a SELECT, INSERT, UPDATE or DELETE; setting `abort` stops the statement.
  std::function<void(TQORVANQuery&, uint16_t percentDone, bool& abort)> OnQueryProgress;
  std::function<void(TQORVANQuery&, uint16_t percentDone)> OnSaveProgress;

  // ---- Provider answers ----
  std::string PSGetTableName() override;
  void PSSetCommandText(const std::string& text) override;
  std::unique_ptr<platform::TIndexDef> PSGetDefaultOrder() override;
  platform::TParams* PSGetParams() override;
  void PSSetParams(const platform::TParams& params) override;
  void PSExecute() override { ExecSQL(); }

  // Clearing the last flag unprepares a query that was not prepared explicitly.
  bool SetDBFlag(int flag, bool value) override;
  // The statement lives on the database's directory: it goes when the database closes.
  void DatabaseClosing() override { Disconnect(); }

protected:
  TDataCursor* CreateHandle() override;
  void DestroyHandle() override {}
  bool GetCanModify() const override;
  bool IsLiveResult() const override { return ResultIsLive(); }

private:
  class TQueryDataLink : public platform::TDataLink {
  public:
    explicit TQueryDataLink(TQORVANQuery& query) : FQuery(query) {}

  protected:
    void ActiveChanged() override;
    void RecordChanged(platform::TField* field) override;
    void CheckBrowseMode() override;

  private:
    TQORVANQuery& FQuery;
  };

  void SQLChanged();
  // Closes and unprepares.
  void Disconnect();
  // Scans the statement at FScan into FText (recreating Params, values kept by name, when asked).
  void ScanStatement(bool createParams);
  // Makes the statement of FText on the bound database (the current one stays when there is one).
  void PrepareStatement();
  void FreeStatement();
  // Runs the script and returns the last statement's result cursor (null when it gave no rows).
  TDataCursor* RunScript(TQORVANDatabase& database);
  void RunStatement(bool& ownTransaction, TDataCursor*& resultSet);
  void InstallCallbacks(uint8_t code);
  void RemoveCallbacks();
  void FillParamsFromMaster();
  void MasterRefresh();

  platform::TStringList FSQL;
  platform::TStringList FPlan;
  TQORVANParams FParams;
  platform::TParams FPSParams;
  std::unique_ptr<TQueryStatement> FStmtHandle;
  TQueryDataLink FDataLink;
  std::string FText;
  std::string FScript;
  TSQLScanPosition FScan;
  // Where the current statement's scan began: a retry scans it again from there.
  TSQLScanPosition FSavedScan;
  bool FParamCheck = true;
  bool FRequestLive = false;
  int FMaxRowCount = -1;
  bool FGeneratePlan = false;
  bool FReadOnly = false;
  bool FResultReadOnly = false;
  int FRowsAffected = 0;
  double FExecutionTime = 0;
  TSQLStatementType FStatementType = TSQLStatementType::stUnknown;
  // ExecSQL's own run hands its result cursor to the open that follows.
  TDataCursor* FExistingHandle = nullptr;
  bool FUseExistingHandle = false;
};

} // namespace qorvan
