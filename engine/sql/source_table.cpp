// Source tables and joins as the grammar records them: table and correlation names, and the
// database each table lives in.

#include "engine/sql/source_table.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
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
}

bool TSourceTable::CursorOpen() const {
  return FDataCursor != nullptr && FDataCursor->IsOpen();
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
