// Adding, dropping and reporting the indexes of a cursor's table. The work on the files is the index
// maintenance's; the cursor checks its preconditions, hands it its callbacks and settles its own view
// (index, range, filters, position) afterwards.

#include "engine/tables/data_cursor.h"

#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/remote_cursor.h"

namespace qorvan {

void TDataCursor::CheckIndexChange() {
  CheckLocal();
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  // Exclusive and writable describe how the cursor would open; the change needs the table itself.
  if (!FIsOpen || !FDataTable)
    CheckError(QORVAN_NEEDEXCLACCESS);
}

void TDataCursor::CheckIndexReport(uint8_t indexPos) const {
  CheckLocal();
  if (!FDataTable)
    CheckError(QORVAN_NEEDEXCLACCESS);
  if (indexPos <= IndexCount() || indexPos == kTextIndexPos)
    return;
  TErrorContext context;
  context.TableName = ProperTableName();
  context.DatabaseName = ProperDataDirectoryName();
  context.IndexName = std::to_string(indexPos);
  RaiseError(QORVAN_INVALIDINDEXNAME, context);
}

TIndexMaintenance TDataCursor::MakeIndexMaintenance() {
  TIndexMaintenance maintenance(*FDataTable);
  maintenance.SetProgressPercent(ProgressPercent());
  if (FProgressCallback)
    maintenance.SetProgressCallback([this](int percent) { DoProgress(static_cast<uint16_t>(percent)); });
  if (FDataLostCallback)
    maintenance.SetDataLostCallback(
        [this](uint8_t cause, const std::string& context, bool& continueWork, bool& stopAsking) {
          DoDataLost(cause, context, continueWork, stopAsking);
        });
  return maintenance;
}

void TDataCursor::SettleAfterIndexChange(uint8_t indexPos) {
  // The index file may have been put back from its backup: the navigator's pages and the key
  // description are reloaded with the selection. The record writer keeps a key description and a
  // page tree per index slot: it is made again, or later writes would keep the old slots' keys.
  FRecordWriter.reset();
  FRecordWriterTable = nullptr;
  FKeptFilterViews.clear();
  TCursorReadBracket bracket(*this);
  SynchLastUpdateStamps();
  ClearRange();
  SwitchIndexNoRefresh(indexPos);
  UpdateFiltersInEffect();
  RefreshRangeAndFilters();
  SetToBegin();
}

bool TDataCursor::AddIndex(TIndexDefinition& definition, bool primary, bool suppressKeyViolation) {
  CheckIndexChange();
  const uint8_t previous = FIndexPos;
  bool built = false;
  try {
    TCursorWriteBracket bracket(*this);
    TIndexMaintenance maintenance = MakeIndexMaintenance();
    built = primary ? maintenance.AddPrimaryIndex(definition, suppressKeyViolation)
                    : maintenance.AddSecondaryIndex(definition, suppressKeyViolation);
    FDataTable->FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
  } catch (...) {
    // A failed build put the index file back; the view must not keep pages of the undone tree.
    BestEffortCleanup([&] { SettleAfterIndexChange(previous); });
    throw;
  }
  SettleAfterIndexChange(previous);
  return built;
}

// SendProgress and SendDataLost go to the server with a remote cursor's request; a local build reports to the
// cursor's own callbacks.
void TDataCursor::AddPrimaryIndex(TIndexDefinition& definition, const TAddIndexOptions& options) {
  if (FRemote)
    return FRemote->AddIndex(definition, true, options);
  AddIndex(definition, true, options.SuppressKeyViolation);
}

void TDataCursor::AddSecondaryIndex(TIndexDefinition& definition, const TAddIndexOptions& options) {
  if (FRemote)
    return FRemote->AddIndex(definition, false, options);
  AddIndex(definition, false, options.SuppressKeyViolation);
}

void TDataCursor::DeleteIndex(const std::string& name) {
  if (FRemote)
    return FRemote->DeleteIndex(name);
  CheckIndexChange();
  {
    TCursorWriteBracket bracket(*this);
    MakeIndexMaintenance().DeleteIndex(name);
    FDataTable->FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
  }
  SettleAfterIndexChange(kPrimaryIndexPos);
}

void TDataCursor::DeleteIndexByPos(uint8_t indexPos, bool addPrimaryIfNeeded, bool adjustIndexDefinitions) {
  CheckIndexChange();
  const uint8_t previous = FIndexPos;
  {
    TCursorWriteBracket bracket(*this);
    MakeIndexMaintenance().DeleteIndexByPos(indexPos, addPrimaryIfNeeded, adjustIndexDefinitions);
    FDataTable->FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
  }
  const bool kept = previous == kPhysicalOrderPos || previous == kTextIndexPos ||
                    (previous != indexPos && previous <= IndexCount());
  SettleAfterIndexChange(kept ? previous : kPrimaryIndexPos);
}

void TDataCursor::DeleteAllIndexes() {
  if (FRemote)
    return FRemote->DeleteAllIndexes();
  CheckIndexChange();
  {
    TCursorWriteBracket bracket(*this);
    MakeIndexMaintenance().DeleteAllIndexes();
    FDataTable->FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
  }
  SettleAfterIndexChange(kPrimaryIndexPos);
}

std::string TDataCursor::DumpIndex(uint8_t indexPos) {
  CheckIndexReport(indexPos);
  TCursorReadBracket bracket(*this);
  return TIndexMaintenance(*FDataTable).DumpIndex(indexPos);
}

TIndexSpaceStats TDataCursor::GetIndexSpaceStats(uint8_t indexPos) {
  CheckIndexReport(indexPos);
  TCursorReadBracket bracket(*this);
  return TIndexMaintenance(*FDataTable).GetIndexSpaceStats(indexPos);
}

TIndexSpaceStats TDataCursor::GetIndexFreeSpaceStats(uint8_t indexPos) {
  CheckIndexReport(indexPos);
  TCursorReadBracket bracket(*this);
  return TIndexMaintenance(*FDataTable).GetIndexFreeSpaceStats(indexPos);
}

} // namespace qorvan
