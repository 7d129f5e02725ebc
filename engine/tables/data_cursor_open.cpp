// Opening and closing a cursor.

#include "engine/tables/data_cursor.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/table_name.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/index_maintenance.h"
#include "engine/tables/remote_cursor.h"

namespace qorvan {

namespace {

// Attaches a cursor to its table and detaches it again. Opening takes the table from the data
// directory, sizes the record buffers from its data file, copies the field definitions, builds a
// navigator and ends with the cursor set to its beginning. Closing drops whatever refers to the
// table before handing it back to the directory. With a remote cursor both calls are forwarded,
// and closing also clears the local state. A failed open goes through the ordinary close, so both
// work from the same FIsOpen flag.
constexpr size_t kMaxOriginLength = 100;

// Counts bytes, not characters: 104 bytes cut to 100 lose the last four, and shorter text comes
// back unchanged.
std::string CutTo(std::string text, size_t length) {
  if (text.size() > length)
    text.resize(length);
  return text;
}

} // namespace

void TDataCursor::OpenCursor(bool noRemoteCall, bool initializeOnly) {
  (void)noRemoteCall;
  if (FIsOpen)
    return;
  if (FRemote)
    return FRemote->Open();
  FFieldDefinitions.clear();
  FLiveRecordsSequence = 0;
  FIndexPos = kNoIndexPos;
  // With initializeOnly the table must already be attached; having none is reported as an open
  // error.
  if (!initializeOnly) {
    TOpenTableOptions options;
    options.ErrorTableName = FErrorTableName;
    options.Exclusive = FExclusive;
    options.Temporary = FTemporary;
    options.ResultSet = FResultSet;
    options.SourceTable = FSourceTable;
    options.SystemOpen = FSystemOpen;
    options.DoHeaderChecks = !(FRepairing || FAlteringStructure);
    FDataTable = &FDataDirectory.OpenDataTable(CutTableName(FTableName), options);
  } else if (!FDataTable) {
    CheckError(QORVAN_TABLEOPEN);
  }
  // Set before the set-up that can throw: CloseCursor returns early on a cursor that is not open,
  // and the table just taken would never be handed back.
  FIsOpen = true;
  try {
    // Only raised here, so a cursor already read-only stays so on a writable table.
    if (FDataTable->ReadOnly())
      FReadOnly = true;
    FMarkedReadOnly = FDataTable->MarkedReadOnly();
    if (FMarkedReadOnly)
      FReadOnly = true;
    TDataFile& dataFile = FDataTable->DataFile();
    // Read before the buffers are made, as all four take this size.
    FRecordSize = static_cast<uint16_t>(dataFile.BufferSize());
    FLocaleID = static_cast<uint32_t>(dataFile.LocaleID());
    SynchLastUpdateStamps();
    CopyFieldDefinitions();

    ForgetHeldRecord();
    FCurrentRecord.assign(FRecordSize, 0);
    FLastRecord.assign(FRecordSize, 0);
    FScratchRecord.assign(FRecordSize, 0);
    FHashRecord.assign(FRecordSize, 0);
    FNavigator = std::make_unique<TIndexNavigator>(IndexFile());
    // The table re-reads the data header whenever it finds another writer's change.
    FNavigator->SetChangeStamp([&dataFile] { return dataFile.LastUpdateStamp(); });
    FNavigator->ClearRange(TotalRecordCount());
    FFiltersInEffect = false;
    FFilterRecordCount = 0;
    FCurRecordNumber = 0;
    FPhysicalBOF = FPhysicalEOF = false;
    if (FDataTable->MissingIndex())
      RebuildMissingIndexes();
    // A repairing cursor stops here, before an index order is chosen or a record is read.
    if (FRepairing)
      return;
    // Unwinding ends this bracket before the handler below runs, while the table is still
    // attached.
    TCursorReadBracket bracket(*this);
    // The order comes first, then the range and filters, and only then the move to the first
    // record they let through.
    SwitchIndexNoRefresh(FSourceTable ? kPhysicalOrderPos : kPrimaryIndexPos);
    RefreshRangeAndFilters();
    SetToBegin();
  } catch (...) {
    CloseCursor(true);
    throw;
  }
}

void TDataCursor::RebuildMissingIndexes() {
  // The index file was made anew with the default definitions: only the automatic primary index has
  // keys to build.
  TCursorWriteBracket bracket(*this);
  TIndexMaintenance(*FDataTable).RebuildAutoPrimaryIndex();
  FDataTable->FlushBuffers({.ForceHeaders = {.Index = true}, .ForceOSFlush = true});
  SynchLastUpdateStamps();
  FNavigator->ClearRange(TotalRecordCount());
}

// Cached updates are dropped even when the cursor is not open.
void TDataCursor::CloseCursor(bool freeIfTemporary) {
  DropCachedUpdates();
  if (!FIsOpen)
    return;
  if (FRemote) {
    FRemote->Close();
    FRemoteRangeInEffect = false;
    FKeys.reset();
    FIndexPos = kNoIndexPos;
    FIndexName.clear();
    FKeySize = 0;
    FCurrentRecord.clear();
    return ForgetTableAndCallbacks();
  }
  // The parameters are written first: a failure leaves the cursor open with them still pending.
  WriteTextIndexParams();
  FTextParamsRead = FTextParamsDirty = false;
  FTextParams = {};
  if (FFilters)
    FFilters->FreeAllFilters();
  FFiltersInEffect = false;
  FFilterBitmap.SetBitCount(0);
  FFilterRecordCount = 0;
  if (FDataTable && IndexFile().IsOpen())
    IndexFile().SetPageCursor(nullptr);
  // Its change-stamp callback holds a reference to the table's data file, so it goes before the
  // table does.
  FNavigator.reset();
  FKeys.reset();
  // The record writer, the open BLOBs and the word rules refer to this table's files and fields.
  FBlobs.reset();
  FRecordWriter.reset();
  FRecordWriterTable = nullptr;
  FKeptFilterViews.clear();
  FWordRules.reset();
  FIndexPos = kNoIndexPos;
  FIndexName.clear();
  FKeySize = 0;
  ForgetHeldRecord();
  FCurrentRecord.clear();
  FLastRecord.clear();
  FScratchRecord.clear();
  FHashRecord.clear();
  FCurRecordNumber = 0;
  FPhysicalBOF = FPhysicalEOF = false;
  if (FDataTable) {
    TDataTable& table = *FDataTable;
    // Cleared before the call, so the cursor keeps no pointer to a table being closed, even if
    // closing throws.
    FDataTable = nullptr;
    FDataDirectory.CloseDataTable(table, {.FreeIfTemporary = freeIfTemporary,
                                          .ResultSet = FResultSet,
                                          .SourceTable = FSourceTable,
                                          .SystemOpen = FSystemOpen});
  }
  ForgetTableAndCallbacks();
}

// The shared end of the local and remote close. FIsOpen falls last, once nothing is left to
// forget.
void TDataCursor::ForgetTableAndCallbacks() {
  FreeFieldDefinitions();
  FLocaleID = 0;
  FSteppedProgressCallback = nullptr;
  FSteppedProgressClientData = nullptr;
  FLogCallback = nullptr;
  FLogClientData = nullptr;
  FProgressCallback = nullptr;
  FProgressClientData = nullptr;
  FDataLostCallback = nullptr;
  FDataLostClientData = nullptr;
  FIsOpen = false;
}

void TDataCursor::CopyFieldDefinitions() {
  FHasValidityChecks = FHasDefaultValues = FHasExpressionFields = FHasAutoIncFields = false;
  TDataFile& dataFile = FDataTable->DataFile();
  const uint16_t count = dataFile.FieldCount();
  FFieldDefinitions.clear();
  FFieldDefinitions.reserve(count);
  const std::string databaseOrigin =
      CutTo(DataSession().IsServer() ? FDataDirectory.Name() : FDataDirectory.Directory(), kMaxOriginLength);
  // Positions count from 1: three fields are read at 1, 2 and 3.
  for (uint16_t position = 1; position <= count; ++position) {
    // A copy, so the origins filled in below leave the data file's own definition unchanged.
    TFieldDefinition field = *dataFile.GetFieldDefinitionByPos(position);
    if (field.DataType == dtInteger && field.SubType == stAutoInc)
      FHasAutoIncFields = true;
    if (field.Required || !field.Minimum.empty() || !field.Maximum.empty())
      FHasValidityChecks = true;
    if (!field.Default.empty())
      FHasDefaultValues = true;
    // An ordinary table's field "id" in "orders" gets the origin "orders.id". A result set keeps
    // the origin names it was stored with and takes only its own field number, unless it is opened
    // as a source table, which keeps that too.
    if (!FResultSet) {
      field.FieldOrigin = CutTo(FTableName + "." + field.FieldName, kMaxOriginLength);
      field.OriginFieldNum = field.FieldNum;
      field.FieldDatabaseOrigin = databaseOrigin;
    } else if (!FSourceTable) {
      field.OriginFieldNum = field.FieldNum;
    }
    FFieldDefinitions.push_back(std::move(field));
  }
  FFieldCount = count;
}

void TDataCursor::FreeFieldDefinitions() {
  FFieldDefinitions.clear();
  FFieldCount = 0;
  FRecordSize = 0;
  FHasValidityChecks = FHasDefaultValues = FHasExpressionFields = FHasAutoIncFields = false;
}

} // namespace qorvan
