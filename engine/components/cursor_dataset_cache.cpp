// Cached updates on a cursor dataset: the dataset shows the cursor's private copy of its visible
// records while its filters stay suspended (a table also suspends its range and master link);
// applying loads the copy's changes into the cursor's table in one transaction.

#include "engine/components/cursor_dataset.h"
#include "engine/components/record_object.h"
#include "engine/runtime/silent_abort.h"
#include "engine/tables/data_cursor.h"
#include "platform/data/db_error.h"

namespace qorvan {

using namespace platform;

namespace {

// Sets a flag for a scope.
class TFlagScope {
public:
  explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

private:
  bool& FFlag;
};

// The cursor's answer to an error event's action: 0 passes the error on, 1 stops silently, 2 retries,
// 3 leaves the record out.
uint8_t ResponseOf(TUpdateAction action) {
  switch (action) {
  case TUpdateAction::uaAbort:
    return 1;
  case TUpdateAction::uaRetry:
    return 2;
  case TUpdateAction::uaSkip:
  case TUpdateAction::uaApplied:
    return 3;
  default:
    return 0;
  }
}

} // namespace

void TQORVANCursorDataSet::BeginCachedUpdates() {
  CheckActive();
  if (FCachedHandle)
    return;
  CheckBrowseMode();
  UpdateCursorPos();
  // The dataset's record buffers and field numbers are the cursor's: the copy, made of the table's
  // visible fields, must lay its records out the same way. A cursor showing only some of them (a
  // live result of chosen columns) or a table with hidden fields would not.
  int visibleFields = 0;
  for (uint16_t pos = 1; pos <= FCursor->PhysicalFieldCount(); ++pos)
    if (!FCursor->GetPhysicalFieldDefinition(pos).Hidden)
      ++visibleFields;
  if (visibleFields != FCursor->FieldCount())
    DatabaseError("The records of this table cannot be cached", this);
  TDataCursor& cache = FCursor->GetCachedUpdatesCursor();
  if (cache.RecordSize() != FCursor->RecordSize() || cache.FieldCount() != FCursor->FieldCount()) {
    FCursor->DropCachedUpdates();
    DatabaseError("The records of this table cannot be cached", this);
  }
  FCachedHandle = FCursor;
  FCursor = &cache; // owned by the real cursor
  SaveAndClearFilters();
  CursorPosChanged();
  First();
}

void TQORVANCursorDataSet::SaveAndClearFilters() {
  TFlagScope swapping(FSwappingFilters);
  FSavedFilters.Filtered = Filtered();
  FSavedFilters.Filter = Filter();
  FSavedFilters.Options = FilterOptions();
  FSavedFilters.ExprFilter = FExprFilter;
  FSavedFilters.FuncFilter = FFuncFilter;
  SetFiltered(false);
  SetFilter("");
  SetFilterOptions({});
  FExprFilter = FFuncFilter = 0;
  SaveAndClearRanges();
}

void TQORVANCursorDataSet::RestoreFilters() {
  TFlagScope swapping(FSwappingFilters);
  // The real cursor kept its filters and range all along: only the dataset's settings come back.
  SetFilter(FSavedFilters.Filter);
  SetFilterOptions(FSavedFilters.Options);
  SetFiltered(FSavedFilters.Filtered);
  FExprFilter = FSavedFilters.ExprFilter;
  FFuncFilter = FSavedFilters.FuncFilter;
  FSavedFilters = TSavedFilters{};
  RestoreRanges();
}

void TQORVANCursorDataSet::EndCaching() {
  FCursor = FCachedHandle;
  FCachedHandle = nullptr;
  FCursor->DropCachedUpdates();
  RestoreFilters();
}

void TQORVANCursorDataSet::ReturnToRealCursor() {
  FCursor->Refresh();
  AfterCachedUpdates();
  CursorPosChanged();
  First();
}

void TQORVANCursorDataSet::CancelCachedUpdates() {
  if (!FCachedHandle)
    return;
  if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert ||
      State() == TDataSetState::dsSetKey)
    Cancel();
  EndCaching();
  ReturnToRealCursor();
}

void TQORVANCursorDataSet::ApplyCachedUpdates() {
  if (!FCachedHandle)
    return;
  CheckBrowseMode();
  TDataCursor& real = *FCachedHandle;
  TDataCursor& cache = *FCursor;
  if (OnCachedUpdateError)
    real.SetCacheErrorCallback(nullptr, [this, &real](TClientData*, int32_t recordNumber, uint16_t,
                                                      uint8_t* recordBuffer, uint8_t* oldRecordBuffer,
                                                      const std::exception& error, uint8_t operationType,
                                                      bool, uint8_t& response) {
      TQORVANRecord record(real, recordNumber, recordBuffer, oldRecordBuffer);
      record.Edit();
      TUpdateAction action = TUpdateAction::uaFail;
      const auto type = static_cast<TUpdateType>(operationType <= 2 ? operationType : 0);
      OnCachedUpdateError(*this, record, error, type, action);
      record.FinishEdit();
      response = ResponseOf(action);
    });
  struct TRemoveCallback {
    TDataCursor& Real;
    ~TRemoveCallback() { Real.SetCacheErrorCallback(nullptr, {}); }
  } removeCallback{real};
  // A failure or an abort leaves the table as it was (the apply's transaction is rolled back) and the
  // copy as it was: caching goes on, so nothing the user changed is lost.
  try {
    cache.ApplyCachedUpdatesToCursor(real, false);
  } catch (const qorvan::EAbort&) {
    CursorPosChanged();
    Resync({});
    throw platform::EAbort();
  } catch (...) {
    CursorPosChanged();
    Resync({});
    throw;
  }
  EndCaching();
  ReturnToRealCursor();
}

} // namespace qorvan
