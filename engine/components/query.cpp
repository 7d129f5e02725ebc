// The query component: its statement, its script run and its result as a dataset.

#include "engine/components/query.h"

#include "engine/components/database.h"
#include "engine/components/session.h"
#include "engine/core/data_directory.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/path_names.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/query_types.h"
#include "engine/tables/data_cursor.h"
#include "platform/data/db_error.h"

#include <algorithm>
#include <memory>

namespace qorvan {

namespace {

// Nothing but blanks and comments: an empty statement.
bool IsBlank(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<uint8_t>(text[i]) <= 32) {
      ++i;
    } else if (text.compare(i, 2, "--") == 0) {
      // Stops on the line break, which the next turn skips as a blank; a comment on the last line
      // gives npos and ends the loop.
      i = text.find_first_of("\r\n", i);
    } else if (text.compare(i, 2, "/*") == 0) {
      const size_t close = text.find("*/", i + 2);
      i = close == std::string::npos ? std::string::npos : close + 2;
    } else {
      return false;
    }
  }
  return true;
}

} // namespace

TQORVANQuery::TQORVANQuery(platform::TComponent* owner)
    : TQORVANCursorDataSet(owner), FParams(this), FDataLink(*this) {
  FSQL.OnChange = [this](platform::TStringList&) { SQLChanged(); };
}

TQORVANQuery::~TQORVANQuery() {
  // The change handler holds `this` and would disconnect and rescan, so it is removed before
  // anything is taken down.
  FSQL.OnChange = nullptr;
  FDataLink.SetDataSource(nullptr);
  // The statement and the database go with the query below in any case.
  BestEffortCleanup([&] { Disconnect(); });
  FStmtHandle.reset();
}

void TQORVANQuery::Disconnect() {
  Close();
  UnPrepare();
}

void TQORVANQuery::SetDatabaseName(const std::string& value) {
  // Normalised before the comparison, so the same path written with other slashes counts as no
  // change and keeps a prepared statement.
  const std::string name = SlashesToBackslashes(value);
  if (name == DatabaseName())
    return;
  CheckInactive();
  // The statement was prepared against the old database, so it has to go before the name changes.
  UnPrepare();
  TQORVANCursorDataSet::SetDatabaseName(name);
}

void TQORVANQuery::SetSessionName(const std::string& value) {
  if (value == SessionName())
    return;
  CheckInactive();
  UnPrepare();
  TQORVANCursorDataSet::SetSessionName(value);
}

void TQORVANQuery::SetReadOnly(bool value) {
  if (value == FReadOnly)
    return;
  CheckInactive();
  FReadOnly = value;
}

void TQORVANQuery::SetMaxRowCount(int value) {
  FMaxRowCount = value;
  // A prepared statement takes the new limit at once; otherwise PrepareStatement passes it on
  // later. Any negative value is handed over as -1.
  if (FStmtHandle)
    FStmtHandle->SetMaxNumOfRows(value < 0 ? -1 : value);
}

bool TQORVANQuery::GetCanModify() const {
  return TQORVANCursorDataSet::GetCanModify() && !ReadOnly();
}

// ---- SQL text ----

void TQORVANQuery::SQLChanged() {
  // The old result and statement go before the new text is scanned from its beginning. Just the
  // first statement is scanned here; RunScript moves through the rest.
  Disconnect();
  FScan = TSQLScanPosition{};
  FScript = FSQL.Text();
  ScanStatement(FParamCheck);
  DataEvent(platform::TDataEvent::deLayoutChange, 0);
}

void TQORVANQuery::ScanStatement(bool createParams) {
  // Remembers where this statement begins, so that RunScript can return to it for a retry.
  FSavedScan = FScan;
  if (!createParams) {
    // With parameter checking off the scan works on a scratch list: FText and FScan move on, while
    // FParams stays as the program filled it.
    TQORVANParams scratch(this);
    FText = scratch.ScanSQL(FScript, FScan, false);
    return;
  }
  TQORVANParams scanned(this);
  FText = scanned.ScanSQL(FScript, FScan, true);
  // The new list takes over the present values before it replaces FParams; in the other order they
  // would be lost.
  scanned.AssignValues(FParams);
  FParams.Assign(scanned);
}

// ---- The statement ----

bool TQORVANQuery::SetDBFlag(int flag, bool value) {
  // The last user of the database gives back the statement (and its result cursor) before it goes.
  if (!value && flag >= 0 && flag <= 15) {
    // Clearing flag 3 tests bit 8. With DBFlags at 8 it is the last user and the statement is
    // freed; with 12, flag 2 is still set and the statement stays.
    const auto bit = static_cast<uint16_t>(1u << flag);
    if ((DBFlags() & bit) != 0 && (DBFlags() & ~bit) == 0)
      FreeStatement();
  }
  return TQORVANCursorDataSet::SetDBFlag(flag, value);
}

void TQORVANQuery::PrepareStatement() {
  // A statement prepared beforehand is used as it is, so RunStatement can call this without
  // asking.
  if (FStmtHandle)
    return;
  if (IsBlank(FText))
    platform::DatabaseError("No SQL statement available", this);
  auto statement = std::make_unique<TQueryStatement>(BoundDatabase().Handle());
  statement->SetWantLiveResult(FRequestLive);
  statement->SetMaxNumOfRows(FMaxRowCount < 0 ? -1 : FMaxRowCount);
  statement->PrepareStatement(ToCore(FText), FScan.LastLine, FScan.LastColumn);
  // Stored once preparation has succeeded; if it throws, the local frees the statement and
  // FStmtHandle stays null.
  FStmtHandle = std::move(statement);
}

void TQORVANQuery::FreeStatement() {
  FStmtHandle.reset();
}

void TQORVANQuery::Prepare() {
  CheckInactive();
  // The flag is raised before the statement is made and taken back on failure, so a failed call
  // does not leave the query marked as prepared.
  SetDBFlag(dbfPrepared, true);
  try {
    PrepareStatement();
  } catch (...) {
    SetDBFlag(dbfPrepared, false);
    throw;
  }
}

void TQORVANQuery::UnPrepare() {
  CheckInactive();
  // Freed outright, because SetDBFlag does so only when dbfPrepared is the last flag left.
  FreeStatement();
  SetDBFlag(dbfPrepared, false);
}

void TQORVANQuery::SetPrepared(bool value) {
  if (value)
    Prepare();
  else
    UnPrepare();
}

bool TQORVANQuery::ResultIsLive() const {
  return FStmtHandle && FStmtHandle->IsLiveResult();
}

std::string TQORVANQuery::TableName() const {
  return FStmtHandle ? FromCore(FStmtHandle->TableName()) : std::string();
}

int32_t TQORVANQuery::LocaleID() const {
  return FStmtHandle ? FStmtHandle->LocaleID() : 0;
}

// ---- Running the script ----

void TQORVANQuery::InstallCallbacks(uint8_t code) {
  TQueryStatement& statement = *FStmtHandle;
  // Each adapter calls the dataset's event of the moment, so an event assigned during the run counts.
  const auto progress = [&](TProgressEvent& event) {
    // `event` refers to a member of the query and not to a local, so the captured reference stays
    // valid after this function returns.
    statement.SetProgressCallback(nullptr, [this, &event](TClientData*, uint16_t percentDone) {
      if (event)
        event(*this, percentDone);
    });
  };
  const auto stepped = [&](TSteppedProgressEvent& event) {
    statement.SetSteppedProgressCallback(
        nullptr, [this, &event](TClientData*, const std::string& step, uint16_t percentDone) {
          if (event)
            event(*this, FromCore(step), percentDone);
        });
  };
  const auto log = [&](TLogEvent& event) {
    statement.SetLogCallback(nullptr, [this, &event](TClientData*, const std::string& message) {
      if (event)
        event(*this, FromCore(message));
    });
  };
  const auto dataLost = [&] {
    statement.SetDataLostCallback(nullptr, [this](TClientData*, uint8_t cause, const std::string& context,
                                                  bool& continueWork, bool& stopAsking) {
      if (OnDataLost)
        OnDataLost(*this, static_cast<TDataLossCause>(cause <= 4 ? cause : 0), FromCore(context),
                   continueWork, stopAsking);
    });
  };
  switch (code) {
  case sqlSelect:
  case sqlInsert:
  case sqlUpdate:
  case sqlDelete:
    statement.SetAbortProgressCallback(nullptr, [this](TClientData*, uint16_t percentDone, bool& abort) {
      if (OnQueryProgress)
        OnQueryProgress(*this, percentDone, abort);
    });
    break;
  case sqlAlterTable:
    progress(OnAlterProgress);
    dataLost();
    break;
  case sqlOptimizeTable:
    progress(OnOptimizeProgress);
    break;
  case sqlExportTable:
    progress(OnExportProgress);
    break;
  case sqlImportTable:
    progress(OnImportProgress);
    break;
  case sqlVerifyTable:
    stepped(OnVerifyProgress);
    log(OnVerifyLog);
    break;
  case sqlRepairTable:
    stepped(OnRepairProgress);
    log(OnRepairLog);
    break;
  case sqlUpgradeTable:
    stepped(OnUpgradeProgress);
    log(OnUpgradeLog);
    break;
  case sqlCreateIndex:
    progress(OnIndexProgress);
    dataLost();
    break;
  default:
    break;
  }
}

void TQORVANQuery::RemoveCallbacks() {
  // Called from destructors in RunStatement and SaveToTable, so it has to cope with a statement
  // that has been freed in the meantime.
  if (!FStmtHandle)
    return;
  FStmtHandle->SetProgressCallback(nullptr, nullptr);
  FStmtHandle->SetAbortProgressCallback(nullptr, nullptr);
  FStmtHandle->SetSteppedProgressCallback(nullptr, nullptr);
  FStmtHandle->SetDataLostCallback(nullptr, nullptr);
  FStmtHandle->SetLogCallback(nullptr, nullptr);
}

void TQORVANQuery::FillParamsFromMaster() {
  platform::TDataSet* master = FDataLink.DataSet();
  if (master == nullptr)
    return;
  // A closed master describes its fields afresh (its table may have changed since it last did).
  master->FieldDefs().Update();
  for (int i = 0; i < FParams.Count(); ++i) {
    TQORVANParam& param = FParams.Own(i);
    // Parameters the program has bound keep their values. Those filled here are marked unbound
    // again, so the next run reads the master's current record instead of keeping the old value.
    if (param.Bound())
      continue;
    param.AssignField(master->FieldByName(param.Name()));
    param.SetBound(false);
  }
}

void TQORVANQuery::RunStatement(bool& ownTransaction, TDataCursor*& resultSet) {
  PrepareStatement();
  struct TCallbacks {
    TQORVANQuery& Query;
    // Clears the callbacks when the statement throws as well as when it returns.
    ~TCallbacks() { Query.RemoveCallbacks(); }
  } callbacks{*this};
  const uint8_t code = FStmtHandle->StatementType();
  FStatementType = StatementTypeToSQLStatementType(code);
  InstallCallbacks(code);
  // The range test depends on how the codes from sqlSelect to sqlDelete are numbered. Statements
  // outside it get neither OnGetParams nor values from the master.
  if (code >= sqlSelect && code <= sqlDelete) {
    if (FParams.Count() > 0 && OnGetParams)
      OnGetParams(*this);
    FillParamsFromMaster();
  }
  if (BeforeExecute)
    BeforeExecute(*this);
  FPlan.Clear();
  // Packed after OnGetParams, the master and BeforeExecute, so values set by any of them count.
  // The block must live until ExecuteStatement has returned.
  const TParamBlock block = FParams.PackParamBlock();
  std::string planText;
  FStmtHandle->ExecuteStatement(resultSet, block.Parameters(), FGeneratePlan, planText);
  // Changed after the statement has succeeded: a failed start is not taken for a transaction of
  // this script, and a failed commit leaves it marked for rollback.
  if (code == sqlStartTransaction)
    ownTransaction = true;
  else if (code == sqlRollback || code == sqlCommit)
    ownTransaction = false;
  // Rows and time add up over the script, since RunScript zeroes them once: 3 rows and then 5 give
  // 8. The plan is that of the latest statement.
  FRowsAffected += FStmtHandle->RowsAffected();
  FExecutionTime += FStmtHandle->ExecutionTime();
  FPlan.SetText(FromCore(planText));
}

TDataCursor* TQORVANQuery::RunScript(TQORVANDatabase& database) {
  if (FSQL.Count() == 0)
    platform::DatabaseError("No SQL statement available", this);
  // Pos counts from 1, so a script of 10 characters is finished when Pos reaches 11.
  const auto atEnd = [this] { return static_cast<size_t>(FScan.Pos - 1) >= FScript.size(); };
  // A prepared first statement serves a one-statement script only: every statement of a longer one
  // is prepared afresh.
  if (FStmtHandle && !atEnd())
    FreeStatement();

  FRowsAffected = 0;
  FExecutionTime = 0;
  TDataCursor* resultSet = nullptr;
  TAbortAction action = TAbortAction::aaContinue;
  bool several = false;
  bool ownTransaction = false;
  // Undoes a transaction the script itself started; one the program had open before stays open.
  // InTransaction is asked first because the transaction may have ended in the meantime.
  const auto rollbackOwn = [&] {
    if (ownTransaction && database.InTransaction())
      database.Rollback();
    ownTransaction = false;
  };
  // Afterwards Text and Params describe the first statement again.
  struct TRescanFirst {
    TQORVANQuery& Query;
    // Held by reference because the flag turns true after this object has been made.
    bool& Several;
    ~TRescanFirst() {
      if (!Several)
        return;
      Query.FScan = TSQLScanPosition{};
      // Runs while the statements' own error may be on its way: that error is the one the caller
      // hears, and a first statement that no longer scans is rescanned at the next run.
      BestEffortCleanup([&] { Query.ScanStatement(Query.FParamCheck); });
    }
  } rescan{*this, several};

  bool anyStatement = false;
  for (;;) {
    bool retry = false;
    if (!IsBlank(FText)) {
      anyStatement = true;
      resultSet = nullptr;
      try {
        RunStatement(ownTransaction, resultSet);
      } catch (const platform::EAbort&) {
        // An abort is not offered to OnQueryError; it goes on to the caller after the rollback.
        resultSet = nullptr;
        rollbackOwn();
        throw;
      } catch (const std::exception& error) {
        resultSet = nullptr;
        // Without a handler the first error ends the script. With one, aaContinue goes on to the
        // next statement and keeps the script's transaction open.
        if (!OnQueryError) {
          rollbackOwn();
          throw;
        }
        OnQueryError(*this, error, action);
        if (action == TAbortAction::aaAbort) {
          rollbackOwn();
          platform::Abort();
        }
        retry = action == TAbortAction::aaRetry;
      }
      // Also reached after a failure the handler has dealt with, and before a retry, so one
      // statement can raise this event several times.
      if (AfterExecute)
        AfterExecute(*this);
    }
    if (retry) {
      // The failed statement is dropped and its text scanned again from its start, so the next
      // turn prepares it afresh.
      FreeStatement();
      FScan = FSavedScan;
      ScanStatement(FParamCheck);
      continue;
    }
    if (atEnd()) {
      // A script of nothing but comments passes the line count test at the top and is refused
      // here.
      if (!anyStatement)
        platform::DatabaseError("No SQL statement available", this);
      break;
    }
    several = true;
    // The result cursor goes with its statement, so the pointer is cleared as well. A result
    // followed by another statement in the script does not reach the caller.
    FreeStatement();
    resultSet = nullptr;
    ScanStatement(FParamCheck);
  }
  FResultReadOnly = resultSet != nullptr && resultSet->ReadOnly();
  return resultSet;
}

void TQORVANQuery::ExecSQL() {
  CheckInactive();
  SetDBFlag(dbfOpened, true);
  try {
    TDataCursor* result = RunScript(BoundDatabase());
    if (result != nullptr && FStmtHandle && FStmtHandle->StatementType() == sqlSelect) {
      struct TAdopt {
        TQORVANQuery& Query;
        ~TAdopt() {
          Query.FUseExistingHandle = false;
          Query.FExistingHandle = nullptr;
        }
      } adopt{*this};
      // While the flag is set, CreateHandle returns this cursor instead of running the script a
      // second time. The guard clears both members even if Open throws, so a later Open runs the
      // script again.
      FExistingHandle = result;
      FUseExistingHandle = true;
      Open();
    } else {
      // With no result to keep open the flag goes again; if it was the last one, SetDBFlag frees
      // the statement too.
      SetDBFlag(dbfOpened, false);
    }
  } catch (...) {
    SetDBFlag(dbfOpened, false);
    throw;
  }
}

TDataCursor* TQORVANQuery::CreateHandle() {
  if (FUseExistingHandle)
    return FExistingHandle;
  return RunScript(BoundDatabase());
}

void TQORVANQuery::SaveToTable(const std::string& newDatabaseName, const std::string& newTableName) {
  // Without a statement and an open result cursor the call returns quietly, with no error and no
  // table.
  if (!FStmtHandle || FCursor == nullptr)
    return;
  // The target by the session's database of that name (a folder or the in-memory database), opened
  // for the copy like any database a dataset uses; empty: beside the statement's own tables.
  TQORVANSession* session = BoundDatabase().Session();
  TQORVANDatabase* targetDatabase = nullptr;
  if (!newDatabaseName.empty()) {
    if (session == nullptr)
      platform::DatabaseError("Cannot perform this operation on a closed database", this);
    targetDatabase = &session->OpenDatabase(newDatabaseName);
  }
  struct TRelease {
    TQORVANQuery& Query;
    TQORVANSession* Session;
    TQORVANDatabase* Database;
    // Runs on success and on failure alike. Session cannot be null when Database is set, because a
    // null session was refused before the target was opened.
    ~TRelease() {
      Query.RemoveCallbacks();
      if (Database != nullptr)
        Session->CloseDatabase(*Database);
    }
  } release{*this, session, targetDatabase};
  std::string target;
  if (targetDatabase != nullptr)
    target = targetDatabase->Handle().InMemory() ? std::string(kMemoryDataDirectoryName)
                                                 : targetDatabase->Handle().Directory();
  FStmtHandle->SetProgressCallback(nullptr, [this](TClientData*, uint16_t percentDone) {
    if (OnSaveProgress)
      OnSaveProgress(*this, percentDone);
  });
  UpdateCursorPos();
  FStmtHandle->SaveResultToTable(target, ToCore(newTableName), OnSaveProgress != nullptr);
  // The copy walked the result cursor: the dataset finds its record again.
  CursorPosChanged();
  UpdateCursorPos();
}

} // namespace qorvan
