// Two results that are not read from source tables: the copy of an executed SELECT's result into a
// new table (with its rows and indexes), and the one row of SELECT @@IDENTITY.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/sql/statement_callbacks.h"
#include "engine/tables/data_cursor.h"

#include <array>
#include <vector>

namespace qorvan {

void TDataQuery::SaveResultToTable(const std::string& newDataDirectoryName, const std::string& newTableName,
                                   bool sendProgress) {
  TDataCursor* cursor = FResultTable;
  if (FQueryType != sqlSelect || !FIsOpen || cursor == nullptr || !cursor->IsOpen())
    ExecuteError("There is no result to save: the SELECT statement has not been executed");
  const std::string tableName(TrimBlanks(newTableName));
  if (!IsPlainTableName(tableName))
    ExecuteError("Invalid table name " + tableName);
  TDataSession& session = DataSession();
  std::string target(TrimBlanks(newDataDirectoryName));
  TDataDirectory* database = nullptr;
  struct TDatabaseUse {
    TDataSession& Session;
    TDataDirectory*& Directory;
    ~TDatabaseUse() {
      if (Directory != nullptr)
        Session.CloseDataDirectory(Directory);
    }
  } databaseUse{session, database};
  if (session.IsServer()) {
    // A remote session names a database of the server, never a folder; it needs the right to create
    // tables there.
    const std::string databaseName = target.empty() ? DataDirectory().Name() : TrimBackslashes(target);
    if (!IsPlainTableName(databaseName))
      ExecuteError("Invalid database name " + databaseName);
    std::string path;
    session.DoGetPath(databaseName, path);
    // A name the server does not know would leave the copy in the result's own folder.
    if (path.empty())
      ExecuteError("Invalid database name " + databaseName);
    TOpenDirectoryOptions options;
    options.CompareNames = true;
    database = session.OpenDataDirectory(databaseName, path, options);
    session.DoCheckRights(*database, drCreate);
    target = path;
  } else if (target.empty()) {
    // Without a database the table goes beside the statement's own tables, not into the folder of
    // the canned result.
    target = DataDirectory().InMemory() ? std::string(kMemoryDataDirectoryName) : DataDirectory().Directory();
  }
  cursor->SetProgressCallback(nullptr, CursorProgressCallback(*this));
  cursor->CopyTable(target, tableName, {.SendProgress = sendProgress});
}

bool TDataQuery::GenerateIdentityResult(TDataCursor*& resultSet) {
  OpenCannedResultTable();
  if (GeneratePlan()) {
    AddPlanLine("Result Set Generation");
    AddPlanLine("---------------------");
    AddPlanLine("");
    AddPlanLine("Result set will be canned");
    AddPlanLine("");
    AddPlanLine("Result set will consist of one or more rows");
    AddPlanLine("");
  }
  TDataCursor& result = *FResultTable;
  std::vector<uint8_t> row(result.RecordSize());
  result.InitRecord(row.data());
  std::array<uint8_t, 4> value{};
  PutInt32(value.data(), DataSession().SessionLastAutoInc);
  result.PutField(1, row.data(), value.data());
  result.AppendRecord(row.data(), {.RefreshFilter = false, .SkipKeyChecks = true, .SkipAutoInc = true});
  result.SetToBegin();
  FRowsAffected = result.RecordCount();
  resultSet = &result;
  return true;
}

} // namespace qorvan
