// Execution of CREATE TABLE, ALTER TABLE, CREATE INDEX and DROP INDEX over the target table that
// preparation placed, with the definitions it built.

#include "engine/core/data_directory.h"
#include "engine/index/index_file_format.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/table_name.h"
#include "engine/sql/cursor_close.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_callbacks.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/index_maintenance.h"
#include "engine/tables/table_creation.h"
#include "engine/tables/table_definition.h"

namespace qorvan {

namespace {

// The options of a new or altered table; the full-text parameters only when the statement gives one
// of them (otherwise the engine's defaults, or the table's own for an alteration).
TNewTableOptions TableOptions(const TDataQuery& query) {
  // Values are copied from the query as they stand, with no range check here. The three full-text
  // settings go over as a group: giving just STOP WORDS also hands over the query's current space
  // and include characters.
  TNewTableOptions options;
  options.LocaleID = query.FLocaleID;
  options.UserMajorVersion = query.FUserMajorVersion;
  options.UserMinorVersion = query.FUserMinorVersion;
  options.Encrypted = query.FEncrypted;
  options.Password = query.FEncryptionPassword;
  options.Description = query.FDescription;
  options.IndexPageSize = query.FIndexPageSize;
  options.BlobBlockSize = query.FBlobBlockSize;
  options.LastAutoIncID = query.FLastAutoInc;
  if (query.FStopWordsSet || query.FSpaceCharsSet || query.FIncludeCharsSet) {
    options.TextIndexStopWords = query.FStopWords;
    options.TextIndexSpaceChars = query.FSpaceChars;
    options.TextIndexIncludeChars = query.FIncludeChars;
  }
  options.OverwriteExisting = false;
  return options;
}

// FFieldDefinitions is counted from 1, so slot 0 is not read here: a count of 3 copies slots 1, 2
// and 3 into positions 0, 1 and 2 of the result. Each of those slots has to hold a definition, as
// it is dereferenced without a test.
std::vector<TFieldDefinition> FieldList(const TDataQuery& query) {
  std::vector<TFieldDefinition> fields;
  fields.reserve(query.FFieldCount);
  for (uint16_t pos = 1; pos <= query.FFieldCount; ++pos)
    fields.push_back(*query.FFieldDefinitions[pos]);
  return fields;
}

// Slots keep their positions, since a definition's place in the array is its index number. An
// empty slot stays a default definition, and FIndexCount travels separately to tell the cursor how
// many count.
TIndexDefinitions IndexList(const TDataQuery& query) {
  TIndexDefinitions indexes{};
  for (size_t pos = 0; pos < indexes.size(); ++pos)
    if (query.FIndexDefinitions[pos])
      indexes[pos] = *query.FIndexDefinitions[pos];
  return indexes;
}

// The data-lost questions of a table change. With a caller's callback they go to it; without one a
// key violation, which would drop whole rows from the table, stops the change, which then leaves the
// table as it was and fails with the key violation.
class TKeyViolationGuard {
public:
  // The callback captures this guard by address and writes its result here, so the guard has to
  // live across the whole table change. Use it in this order: install Callback(), run the change,
  // then call Check().
  explicit TKeyViolationGuard(TDataQuery& query) : FQuery(query) {}
  TCursorDataLostCallback Callback() {
    // FStopped stays false on this path, so Check() raises nothing and the outcome is left to the
    // caller's own callback.
    if (FQuery.QueryStatement().HasDataLostCallback())
      return CursorDataLostCallback(FQuery);
    return [this](TClientData*, uint8_t cause, const std::string& context, bool& continueWork,
                  bool& stopAsking) {
      // Other causes leave both flags as the cursor passed them; just the key violation is decided
      // here.
      if (cause != dlKeyViolation)
        return;
      continueWork = false;
      stopAsking = true;
      FStopped = true;
      FIndexName = context;
    };
  }
  // Raises the key violation when the guard stopped the change.
  void Check(const TDataCursor& cursor) const {
    // Has to run after the change returns: the callback merely asks the cursor to stop, and the
    // error is raised here with the database, table and index names filled in.
    if (!FStopped)
      return;
    TErrorContext context;
    context.DatabaseName = FQuery.DataDirectory().ProperDataDirectoryName();
    context.TableName = cursor.ProperTableName();
    context.IndexName = FIndexName;
    RaiseError(QORVAN_KEYVIOL, context);
  }

private:
  TDataQuery& FQuery;
  bool FStopped = false;
  std::string FIndexName;
};

} // namespace

void TDataQuery::ExecuteDefinition() {
  switch (FQueryType) {
  case sqlCreateTable:
    ExecuteCreateTable();
    break;
  case sqlAlterTable:
    ExecuteAlterTable();
    break;
  case sqlCreateIndex:
    ExecuteCreateIndex();
    break;
  case sqlDropIndex:
    ExecuteDropIndex();
    break;
  case sqlEmptyTable:
    ExecuteEmptyTable();
    break;
  case sqlOptimizeTable:
    ExecuteOptimizeTable();
    break;
  case sqlVerifyTable:
    ExecuteVerifyTable(true);
    break;
  case sqlRepairTable:
    ExecuteVerifyTable(false);
    break;
  case sqlDropTable:
    ExecuteDropTable();
    break;
  case sqlRenameTable:
    ExecuteRenameTable();
    break;
  case sqlExportTable:
  case sqlImportTable:
    ExecuteTextFileTransfer();
    break;
  case sqlUpgradeTable:
    ExecuteUpgradeTable();
    break;
  default:
    NotYetSupported();
  }
}

// Hands out the statement's one result cursor, closed and reset. An open cursor is closed first,
// so that the flags set below are in place for the next open or table change, whatever an earlier
// use left behind.
TDataCursor& TDataQuery::TargetCursor(bool exclusive) {
  if (FResultTable == nullptr)
    SetupResultTable();
  TDataCursor& cursor = *FResultTable;
  if (cursor.IsOpen())
    cursor.CloseCursor(false);
  cursor.SetTemporary(false);
  cursor.SetResultSet(false);
  cursor.SetSystemOpen(false);
  cursor.SetReadOnly(false);
  cursor.SetExclusive(exclusive);
  return cursor;
}

// Needs FResultTable, so TargetCursor has to be called first. Without IF EXISTS this returns false
// with no directory lookup, and a missing table is left for the operation itself to deal with.
bool TDataQuery::SkipMissingTarget() const {
  return FOnlyIfExists &&
         !FResultDataDirectory->DataTableExists(CutTableName(FResultTable->TableName()), false, false);
}

void TDataQuery::ExecuteCreateTable() {
  TDataCursor& cursor = TargetCursor(true);
  // IF NOT EXISTS on a table already there ends the statement quietly, before any definitions are
  // copied.
  if (FOnlyIfNotExists &&
      FResultDataDirectory->DataTableExists(CutTableName(cursor.TableName()), false, false))
    return;
  TNewTableOptions options = TableOptions(*this);
  std::vector<TFieldDefinition> fields = FieldList(*this);
  TIndexDefinitions indexes = IndexList(*this);
  cursor.CreateTable(options, fields, FIndexCount, indexes, false);
}

void TDataQuery::ExecuteAlterTable() {
  // With no structural change the statement ends before the cursor is touched, so an open result
  // cursor is not even closed.
  if (!FStructureAltered)
    return;
  TDataCursor& cursor = TargetCursor(true);
  if (SkipMissingTarget())
    return;
  // Both callbacks have to be installed before AlterTable, which does all its work in that one
  // call.
  cursor.SetProgressCallback(nullptr, CursorProgressCallback(*this));
  TKeyViolationGuard guard(*this);
  cursor.SetDataLostCallback(nullptr, guard.Callback());
  TNewTableOptions options = TableOptions(*this);
  std::vector<TFieldDefinition> fields = FieldList(*this);
  TIndexDefinitions indexes = IndexList(*this);
  cursor.AlterTable(options, fields, FIndexCount, indexes, {.SuppressBackups = FNoBackups});
  guard.Check(cursor);
}

void TDataQuery::ExecuteCreateIndex() {
  TDataCursor& cursor = TargetCursor(false);
  TCursorClose close(cursor);
  // This first open is shared and serves just the existence test, so an IF NOT EXISTS that finds
  // its index never asks for exclusive use of the table.
  cursor.OpenCursor(false, false);
  if (FOnlyIfNotExists && cursor.IndexExists(FIndexDefinitions[0]->IndexName))
    return;
  // Exclusive mode is chosen at open time, so the cursor is closed, switched and opened again
  // before the index is built.
  cursor.CloseCursor(false);
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  cursor.SetProgressCallback(nullptr, CursorProgressCallback(*this));
  TKeyViolationGuard guard(*this);
  cursor.SetDataLostCallback(nullptr, guard.Callback());
  // The cursor gets a local copy, which leaves the query's own definition untouched.
  TIndexDefinition definition = *FIndexDefinitions[0];
  cursor.AddSecondaryIndex(definition, {.SendProgress = false, .SendDataLost = false});
  guard.Check(cursor);
}

void TDataQuery::ExecuteDropIndex() {
  TDataCursor& cursor = TargetCursor(true);
  TCursorClose close(cursor);
  cursor.OpenCursor(false, false);
  // The name is matched without regard to case, so "primary" works too. DeleteIndex takes an empty
  // name for the primary index.
  if (CompareTextIgnoreCase(FResultIndexName, "PRIMARY") == 0) {
    // Index 0 is the primary index. When its first key field is the record ID, the table has no
    // declared key to drop, and IF EXISTS then makes the statement do nothing.
    if (!FOnlyIfExists || cursor.GetIndexDefinition(0).KeyFields[0] != kRecordIDField)
      cursor.DeleteIndex("");
    return;
  }
  // Without IF EXISTS the name goes to DeleteIndex unchecked, so a missing index is handled there.
  if (!FOnlyIfExists || cursor.IndexExists(FResultIndexName))
    cursor.DeleteIndex(FResultIndexName);
}

} // namespace qorvan
