// Source tables and joins as the grammar records them: table and correlation names, and the
// database each table lives in.

#include "engine/sql/source_table.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/path_names.h"
#include "engine/sql/data_query.h"
#include "engine/tables/data_cursor.h"

namespace qorvan {

TJoin::TJoin(TSourceTable& owner, TJoinType joinType, std::unique_ptr<TExpToken> joinTokens,
             TSourceTable* targetTable)
    : FSourceTable(owner), FJoinType(joinType), FTargetTable(targetTable),
      FJoinTokens(std::move(joinTokens)) {
}

TSourceTable::TSourceTable(TDataQuery& owner) : FDataQuery(owner) {
}

TSourceTable::~TSourceTable() {
  FJoinScanTokens.reset();
  FJoins.clear();
  FCurRecordBuffer.clear();
  if (FDataCursor) {
    try {
      FDataCursor->CloseCursor(true);
    } catch (...) {
      // A table that cannot be closed cleanly is still let go with its cursor.
    }
    FDataCursor.reset();
  }
  if (FDataDirectory != nullptr) {
    try {
      FDataDirectory->DataSession().CloseDataDirectory(FDataDirectory);
    } catch (...) {
    }
    FDataDirectory = nullptr;
  }
}

bool TSourceTable::CursorOpen() const {
  return FDataCursor != nullptr && FDataCursor->IsOpen();
}

void TSourceTable::Open(bool wantLive) {
  TDataDirectory& statementDirectory = FDataQuery.DataDirectory();
  TDataSession& session = statementDirectory.DataSession();
  TOpenDirectoryOptions options;
  options.KeepSharedTablesOpen = statementDirectory.KeepTablesOpen();
  if (session.IsServer()) {
    std::string path;
    session.DoGetPath(FDirectoryName, path);
    options.CompareNames = true;
    FDataDirectory = session.OpenDataDirectory(FDirectoryName, path, options);
    session.DoCheckRights(*FDataDirectory, drRead);
  } else if (FDirectoryName == kMemoryDataDirectoryName) {
    std::string path;
    session.DoGetPath(FDirectoryName, path);
    FDataDirectory = session.OpenDataDirectory(FDirectoryName, path, options);
  } else {
    FDataDirectory = session.OpenDataDirectory("", FDirectoryName, options);
  }
  auto cursor = std::make_unique<TDataCursor>(*FDataDirectory);
  cursor->SetTableName(FTableName);
  cursor->SetReadOnly(!wantLive);
  cursor->SetExclusive(FExclusive);
  cursor->SetSourceTable(true);
  cursor->OpenCursor(false, false);
  FDataCursor = std::move(cursor);
  FCurRecordBuffer.clear();
}

bool TSourceTable::TextSearch(uint16_t fieldNumber, const std::string& fieldName, std::string_view words,
                              std::string_view fieldValue) {
  return FDataCursor &&
         FDataCursor->TextSearch(fieldNumber, fieldName, std::string(words), std::string(fieldValue));
}

int32_t TSourceTable::TextOccurs(uint16_t fieldNumber, const std::string& fieldName, std::string_view words,
                                 std::string_view fieldValue) {
  return FDataCursor
             ? FDataCursor->TextOccurs(fieldNumber, fieldName, std::string(words), std::string(fieldValue))
             : 0;
}

int32_t TSourceTable::LastAutoIncID() {
  if (!FDataCursor)
    FDataQuery.ExecuteError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
  return FDataCursor->LastAutoIncID();
}

uint16_t TSourceTable::FindField(const std::string& sourceFieldName) {
  if (!FDataCursor)
    return 0;
  return FDataCursor->GetPhysicalFieldNumber(sourceFieldName);
}

void TSourceTable::InitializeCurRecordBuffer() {
  FCurRecordBuffer.assign(FDataCursor ? FDataCursor->RecordSize() : 0, 0);
}

void TSourceTable::ReadNextValidRecord() {
  FEndOfTable = false;
  for (;;) {
    const uint16_t result = FDataCursor->GetNextRecord(FCurRecordBuffer.data());
    FEndOfTable = result == QORVAN_EOF;
    if (FEndOfTable)
      return;
    if (result != 0)
      FDataCursor->CheckError(result);
    if (FCurRecordBuffer[0] == 0)
      return;
  }
}

void TSourceTable::FirstRecord() {
  FDataCursor->SetToBegin();
  ReadNextValidRecord();
}

void TSourceTable::NextRecord() {
  ReadNextValidRecord();
}

void TSourceTable::RefreshRecord() {
  // A delete leaves the cursor on the record after the deleted one: that record is the next candidate.
  const uint16_t result = FDataCursor->GetCurrentRecord(FCurRecordBuffer.data(), false);
  FEndOfTable = result == QORVAN_EOF;
  if (FEndOfTable || (result == 0 && FCurRecordBuffer[0] == 0))
    return;
  ReadNextValidRecord();
}

bool TSourceTable::FirstRecordRead() {
  FirstRecord();
  return !FEndOfTable;
}

bool TSourceTable::NextRecordRead() {
  NextRecord();
  return !FEndOfTable;
}

bool TSourceTable::RefreshRecordRead() {
  RefreshRecord();
  return !FEndOfTable;
}

void TSourceTable::SetTableName(const std::string& value) {
  if (CursorOpen())
    return;
  const std::string name = SlashesToBackslashes(value);
  if (name == FTableName)
    return;
  FTableName = ExtractBaseFileName(name, DataEngine().DataExtension);
  TDataDirectory& statementDirectory = FDataQuery.DataDirectory();
  const bool server = statementDirectory.DataSession().IsServer();
  if (IsPathName(name)) {
    const size_t separator = name.find_last_of("\\:");
    const std::string path = name.substr(0, separator == std::string::npos ? 0 : separator + 1);
    if (server)
      FDirectoryName = TrimBackslashes(path);
    else if (IsMemoryDirectory(path))
      FDirectoryName = kMemoryDataDirectoryName;
    else
      FDirectoryName = RemoveTrailingBackslashes(path);
  } else if (server) {
    FDirectoryName = statementDirectory.Name();
  } else if (statementDirectory.InMemory()) {
    FDirectoryName = kMemoryDataDirectoryName;
  } else {
    FDirectoryName = statementDirectory.Directory();
  }
  if (FAliasName.empty())
    FAliasName = FTableName;
}

void TSourceTable::SetAliasName(const std::string& value) {
  if (!CursorOpen() && value != FAliasName)
    FAliasName = value;
}

} // namespace qorvan
