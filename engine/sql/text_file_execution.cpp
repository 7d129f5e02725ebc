// EXPORT TABLE and IMPORT TABLE: the target table's rows written to, or read from, a delimited text
// file through the table layer, with the columns the statement lists (all of them, in position order,
// when it lists none). The number of rows written or read is the statement's rows affected.
//
// A file named by a server session is a name from outside: it must be a plain file name, it is taken
// inside the target's database folder, a link there is never followed, and the session needs the
// maintain right on that database besides the statement's own right.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/runtime/path_names.h"
#include "engine/sql/cursor_close.h"
#include "engine/sql/data_query.h"
#include "engine/sql/statement_callbacks.h"
#include "engine/tables/data_cursor.h"

#include <sys/stat.h>

namespace qorvan {

namespace {

// Longest file name a server session may give (one path component).
constexpr size_t kMaxTransferFileNameLength = 255;

} // namespace

std::string TDataQuery::TextTransferFileName() {
  if (!DataSession().IsServer())
    return FResultFile;
  const std::string& name = FResultFile;
  if (!IsPlainTableName(name, kMaxTransferFileNameLength) || name == "." ||
      IsMemoryDirectory(FResultDataDirectory->Directory()))
    ExecuteError("Invalid file name " + name + ": a remote session names a file of the database folder");
  DataSession().DoCheckRights(*FResultDataDirectory, drMaintain);
  const std::string path = AddTrailingBackslash(FResultDataDirectory->Directory()) + name;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    ExecuteError("Invalid file name " + name + ": not a plain file of the database folder");
  return path;
}

void TDataQuery::ExecuteTextFileTransfer() {
  const bool exporting = FQueryType == sqlExportTable;
  TDataCursor& cursor = TargetCursor(FResultExclusive);
  if (SkipMissingTarget())
    return;
  const std::string fileName = TextTransferFileName();
  TCursorClose close(cursor);
  cursor.OpenCursor(false, false);
  std::vector<TFieldDefinition> columns;
  if (FFields && !FFields->empty()) {
    for (const std::string& name : *FFields)
      columns.push_back(cursor.GetFieldDefinitionByName(name));
  } else {
    for (uint16_t pos = 1; pos <= cursor.FieldCount(); ++pos)
      columns.push_back(cursor.GetFieldDefinitionByPos(pos));
  }
  cursor.SetProgressCallback(nullptr, CursorProgressCallback(*this));
  const auto count = static_cast<uint16_t>(columns.size());
  if (exporting)
    FRowsAffected = cursor.ExportTable(fileName, FDelimiter, count, columns, FDateFormat, FTimeFormat,
                                       FDecSeparator, FHeaders, false);
  else
    FRowsAffected = cursor.ImportTable(fileName, FDelimiter, count, columns, FDateFormat, FTimeFormat,
                                       FDecSeparator, FHeaders, false);
}

} // namespace qorvan
