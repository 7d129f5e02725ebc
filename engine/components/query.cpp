// The query component's script run.

#include "engine/components/query.h"

#include "engine/components/database.h"
#include "engine/components/engine_instance.h"
#include "engine/components/session.h"
#include "engine/core/data_directory.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "platform/data/db_error.h"

#include <algorithm>
#include <memory>

namespace qorvan {

namespace {

constexpr uint8_t kStartTransactionCode = 18;
constexpr uint8_t kRollbackCode = 19;
constexpr uint8_t kCommitCode = 20;

// Nothing but blanks and comments: an empty statement.
bool IsBlank(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<uint8_t>(text[i]) <= 32) {
      ++i;
    } else if (text.compare(i, 2, "--") == 0) {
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

TQORVANQuery::TQORVANQuery(platform::TComponent* owner) : TComponent(owner), FParams(this) {
  FSQL.OnChange = [this](platform::TStringList&) { SQLChanged(); };
}

TQORVANQuery::~TQORVANQuery() {
  FSQL.OnChange = nullptr;
}

void TQORVANQuery::SetDatabaseName(const std::string& value) {
  std::string name = value;
  std::replace(name.begin(), name.end(), '/', '\\');
  FDatabaseName = name;
}

void TQORVANQuery::SQLChanged() {
  FScan = TSQLScanPosition{};
  FScript = FSQL.Text();
  ScanStatement(FParamCheck);
}

void TQORVANQuery::ScanStatement(bool createParams) {
  FSavedScan = FScan;
  if (!createParams) {
    TQORVANParams scratch(this);
    FText = scratch.ScanSQL(FScript, FScan, false);
    return;
  }
  TQORVANParams scanned(this);
  FText = scanned.ScanSQL(FScript, FScan, true);
  scanned.AssignValues(FParams);
  FParams.Assign(scanned);
}

void TQORVANQuery::RunStatement(TQORVANDatabase& database, bool& ownTransaction) {
  if (IsBlank(FText))
    platform::DatabaseError("No SQL statement available", this);
  TQueryStatement statement(database.Handle());
  statement.SetWantLiveResult(FRequestLive);
  if (FMaxRowCount >= 0)
    statement.SetMaxNumOfRows(FMaxRowCount);
  statement.PrepareStatement(ToCore(FText), FScan.LastLine, FScan.LastColumn);
  const uint8_t code = statement.StatementType();
  FStatementType = StatementTypeToSQLStatementType(code);
  if (code >= 1 && code <= 4 && FParams.Count() > 0 && OnGetParams)
    OnGetParams(*this);
  if (BeforeExecute)
    BeforeExecute(*this);
  FPlan.Clear();
  const TParamBlock block = FParams.PackParamBlock();
  TDataCursor* resultSet = nullptr;
  std::string planText;
  statement.ExecuteStatement(resultSet, block.Parameters(), FGeneratePlan, planText);
  if (code == kStartTransactionCode)
    ownTransaction = true;
  else if (code == kRollbackCode || code == kCommitCode)
    ownTransaction = false;
  FRowsAffected += statement.RowsAffected();
  FExecutionTime += statement.ExecutionTime();
  FPlan.SetText(FromCore(planText));
}

void TQORVANQuery::ExecSQL() {
  if (FSQL.Count() == 0)
    platform::DatabaseError("No SQL statement available", this);
  TQORVANSession& session = EngineInstance().GetSessionByName(FSessionName);
  TQORVANDatabase& database = session.OpenDatabase(FDatabaseName);
  // Gives the database back however the run ends.
  struct TDatabaseUse {
    TQORVANSession& Session;
    TQORVANDatabase& Database;
    ~TDatabaseUse() { Session.CloseDatabase(Database); }
  } use{session, database};

  FRowsAffected = 0;
  FExecutionTime = 0;
  TAbortAction action = TAbortAction::aaContinue;
  bool several = false;
  bool ownTransaction = false;
  const auto rollbackOwn = [&] {
    if (ownTransaction && database.InTransaction())
      database.Rollback();
    ownTransaction = false;
  };
  // Afterwards Text and Params describe the first statement again.
  struct TRescanFirst {
    TQORVANQuery& Query;
    bool& Several;
    ~TRescanFirst() {
      if (!Several)
        return;
      Query.FScan = TSQLScanPosition{};
      try {
        Query.ScanStatement(Query.FParamCheck);
      } catch (...) {
      }
    }
  } rescan{*this, several};

  bool anyStatement = false;
  for (;;) {
    bool retry = false;
    if (!IsBlank(FText)) {
      anyStatement = true;
      try {
        RunStatement(database, ownTransaction);
      } catch (const platform::EAbort&) {
        rollbackOwn();
        throw;
      } catch (const std::exception& error) {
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
      if (AfterExecute)
        AfterExecute(*this);
    }
    if (retry) {
      FScan = FSavedScan;
      ScanStatement(FParamCheck);
      continue;
    }
    if (static_cast<size_t>(FScan.Pos - 1) >= FScript.size()) {
      if (!anyStatement)
        platform::DatabaseError("No SQL statement available", this);
      break;
    }
    several = true;
    ScanStatement(FParamCheck);
  }
}

} // namespace qorvan
