// The directory and cursor of a statement's result table: the canned result of a SELECT in the
// session's private folder, the INTO table of a SELECT, or the target table of a definition or
// maintenance statement.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/table_name.h"
#include "engine/sql/data_query.h"
#include "engine/tables/data_cursor.h"

namespace qorvan {

void TDirectoryRelease::operator()(TDataDirectory* directory) const {
  if (Session != nullptr && directory != nullptr)
    Session->CloseDataDirectory(directory);
}

void TDataQuery::ReleaseResultTable() {
  FResultTable = nullptr;
  FColumnCopiesPlanned = false;
  FResultTableSignature.clear();
  FResultTableFieldCount = 0;
  if (FResultCursor && FResultCursor->IsOpen() && FResultCursor->Temporary() &&
      FResultDataDirectory != nullptr) {
    // A canned result is the statement's own: its files go with it, so that the private folder
    // does not fill up with old results. A local one's files are temporary files, held in memory or
    // nameless, that end with their last close: nothing is left to look for on disk.
    const std::string tableName = FResultCursor->TableName();
    const bool remote = FResultDataDirectory->IsRemote();
    // Releasing never raises: a file another process holds stays behind.
    BestEffortCleanup([&] {
      FResultCursor->CloseCursor(true);
      if (remote && FResultDataDirectory->FindDataTable(DataTableKey(CutTableName(tableName))) == nullptr)
        FResultDataDirectory->DeleteDataTable(CutTableName(tableName));
    });
  }
  FResultCursor.reset();
  FResultDataDirectory = nullptr;
  FResultDirectoryUse.reset();
}

void TDataQuery::OpenCannedResultTable() {
  // A prepared SELECT runs again and again: its canned result keeps its files between runs and is
  // only emptied, instead of being deleted and created anew in the private folder each time.
  const bool kept = FResultTableName.empty() && !FResultTableSignature.empty() && FResultCursor &&
                    FResultCursor->IsOpen() && FResultCursor->Temporary();
  // The definitions follow from the prepared select list and the source tables, which stay open (and
  // so keep their structure) from preparation on: the open result still has them.
  if (kept && ReuseCannedResultTable(FResultTableSignature, FResultTableFieldCount))
    return;
  if (!kept)
    SetupResultTable();
  FReuseCannedResult = kept;
  try {
    CreateResultTable();
  } catch (...) {
    FReuseCannedResult = false;
    throw;
  }
  FReuseCannedResult = false;
}

bool TDataQuery::ReuseCannedResultTable(const std::string& signature, size_t fieldCount) {
  TDataCursor& result = *FResultTable;
  // A result whose hidden columns were mapped away shows fewer fields than its table has. The kept
  // signature itself needs no comparing with itself.
  if ((&signature != &FResultTableSignature && signature != FResultTableSignature) ||
      result.FieldCount() != fieldCount)
    return false;
  // Should emptying fail half-way, the next run creates a new table. (`signature` may be the kept one.)
  std::string kept = std::move(FResultTableSignature);
  FResultTableSignature.clear();
  result.FreeAllFilters();
  result.SetSuppressRecordIDs(false);
  if (result.IndexPos() != 0)
    result.SetIndexPos(0);
  result.EmptyTable();
  FResultTableSignature = std::move(kept);
  return true;
}

void TDataQuery::SetupResultTable() {
  ReleaseResultTable();
  TDataSession& session = DataSession();
  const bool server = session.IsServer();
  const TTableName name = MakeTableName(FResultTableName, DataEngine().DataExtension);
  TOpenDirectoryOptions options;
  TDataDirectory* directory = nullptr;
  std::string tableName;
  const auto openDatabase = [&](const std::string& databaseName) {
    TDataDirectory* opened = OpenServerDatabase(databaseName, options);
    FResultDirectoryUse =
        std::unique_ptr<TDataDirectory, TDirectoryRelease>(opened, TDirectoryRelease{&session});
    CheckStatementRights(*opened);
    return opened;
  };
  if (FResultTableName.empty()) {
    directory = session.OpenDataDirectory("", session.PrivateDirectory(), options);
    FResultDirectoryUse =
        std::unique_ptr<TDataDirectory, TDirectoryRelease>(directory, TDirectoryRelease{&session});
    tableName = MakeTableName(directory->GetTempDataTableName(), DataEngine().DataTempExtension).Name;
  } else {
    tableName = name.Name;
    if (name.HasFolder()) {
      if (server) {
        // A remote session names a database of the server, never a folder.
        const std::string databaseName = name.DatabaseName();
        if (!IsPlainTableName(databaseName))
          ExecuteError("Invalid database name " + databaseName);
        directory = openDatabase(databaseName);
      } else if (IsMemoryDirectory(name.Folder)) {
        const std::string databaseName = name.DatabaseName();
        std::string folder;
        session.DoGetPath(databaseName, folder);
        directory = session.OpenDataDirectory(databaseName, folder, options);
        FResultDirectoryUse =
            std::unique_ptr<TDataDirectory, TDirectoryRelease>(directory, TDirectoryRelease{&session});
      } else {
        directory = session.OpenDataDirectory("", name.FolderPath(), options);
        FResultDirectoryUse =
            std::unique_ptr<TDataDirectory, TDirectoryRelease>(directory, TDirectoryRelease{&session});
      }
    } else if (server) {
      directory = openDatabase(DataDirectory().Name());
    } else {
      directory = session.OpenDataDirectory(DataDirectory().Name(), DataDirectory().Directory(), options);
      FResultDirectoryUse =
          std::unique_ptr<TDataDirectory, TDirectoryRelease>(directory, TDirectoryRelease{&session});
    }
    if (!IsPlainTableName(tableName))
      ExecuteError("Invalid table name " + tableName);
  }
  FResultDataDirectory = directory;
  FResultCursor = std::make_unique<TDataCursor>(*directory);
  FResultCursor->SetTableName(tableName);
  if (FResultTableName.empty())
    FResultCursor->SetErrorTableName("query (" + tableName + ")");
  FResultTable = FResultCursor.get();
}

} // namespace qorvan
