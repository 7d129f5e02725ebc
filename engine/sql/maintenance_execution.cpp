// Execution of the table maintenance statements (EMPTY, OPTIMIZE, VERIFY, REPAIR, UPGRADE, DROP and
// RENAME TABLE) over the target table that preparation placed.

#include "engine/core/data_directory.h"
#include "engine/sql/data_query.h"
#include "engine/sql/statement_callbacks.h"
#include "engine/tables/data_cursor.h"

namespace qorvan {

// Runs each statement in the same pattern: fetch the target cursor, return at once if
// SkipMissingTarget says so, set the callbacks where progress or log lines are reported, then let
// the cursor do the work. Only emptying opens and closes the cursor here, and the row count is
// taken before the rows go.
void TDataQuery::ExecuteEmptyTable() {
  TDataCursor& cursor = TargetCursor(true);
  if (SkipMissingTarget())
    return;
  cursor.OpenCursor(false, false);
  try {
    FRowsAffected = cursor.RecordCount();
    cursor.EmptyTable();
  } catch (...) {
    // The cursor may already be closed when the error arrives, so it is closed only if still open,
    // and the error then goes on to the caller.
    if (cursor.IsOpen())
      cursor.CloseCursor(false);
    throw;
  }
  if (cursor.IsOpen())
    cursor.CloseCursor(false);
}

void TDataQuery::ExecuteOptimizeTable() {
  TDataCursor& cursor = TargetCursor(true);
  if (SkipMissingTarget())
    return;
  cursor.SetProgressCallback(nullptr, CursorProgressCallback(*this));
  FRowsAffected = cursor.OptimizeTable(FResultIndexName, FNoBackups, false);
}

void TDataQuery::ExecuteVerifyTable(bool verifyOnly) {
  TDataCursor& cursor = TargetCursor(true);
  if (SkipMissingTarget())
    return;
  cursor.SetSteppedProgressCallback(nullptr, CursorSteppedProgressCallback(*this));
  cursor.SetLogCallback(nullptr, CursorLogCallback(*this));
  // A pure verification never asks for an index rebuild, whatever FForceIndexRebuild holds.
  cursor.RepairTable(
      {.VerifyOnly = verifyOnly, .ForceIndexRebuild = verifyOnly ? false : FForceIndexRebuild});
}

void TDataQuery::ExecuteUpgradeTable() {
  TDataCursor& cursor = TargetCursor(true);
  if (SkipMissingTarget())
    return;
  cursor.SetSteppedProgressCallback(nullptr, CursorSteppedProgressCallback(*this));
  cursor.SetLogCallback(nullptr, CursorLogCallback(*this));
  cursor.UpgradeTable(false, false);
}

void TDataQuery::ExecuteDropTable() {
  TDataCursor& cursor = TargetCursor(true);
  if (SkipMissingTarget())
    return;
  cursor.DeleteTable();
}

void TDataQuery::ExecuteRenameTable() {
  TDataCursor& cursor = TargetCursor(true);
  if (SkipMissingTarget())
    return;
  cursor.RenameTable(FNewResultTableName);
}

} // namespace qorvan
