// Cached updates on a table: the dataset shows the cursor's private copy of its visible records while
// the filters and range of the table stay suspended and the master's moves are not followed; applying
// loads the copy's changes into the table in one transaction.

#include "engine/components/record_object.h"
#include "engine/components/table.h"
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

void TQORVANTable::BeginCachedUpdates() {
  CheckActive();
  if (FCachedHandle)
    return;
  CheckBrowseMode();
  UpdateCursorPos();
  TDataCursor& cache = FCursor->GetCachedUpdatesCursor();
  // The dataset's record buffers and field numbers are the table cursor's: the copy must lay its
  // records out the same way (a table with hidden fields would not).
  if (cache.RecordSize() != FCursor->RecordSize() || cache.FieldCount() != FCursor->FieldCount()) {
    FCursor->DropCachedUpdates();
    DatabaseError("The records of this table cannot be cached", this);
  }
  FCachedHandle = std::move(FOwnCursor);
  FCursor = &cache; // owned by the real cursor
  SaveAndClearFilters();
  CursorPosChanged();
  First();
}

void TQORVANTable::SaveAndClearFilters() {
  TFlagScope swapping(FSwappingFilters);
  FSavedFilters.Filtered = Filtered();
  FSavedFilters.Filter = Filter();
  FSavedFilters.Options = FilterOptions();
  FSavedFilters.ExprFilter = FExprFilter;
  FSavedFilters.FuncFilter = FFuncFilter;
  FSavedFilters.Ranged = FRanged;
  SetFiltered(false);
  SetFilter("");
  SetFilterOptions({});
  FExprFilter = FFuncFilter = 0;
  FRanged = false;
  for (int i = 0; i < kKeyBufferCount; ++i) {
    FSavedKeyBuffers[i] = FKeyBuffers[i];
    ClearKeyBuffer(FKeyBuffers[i]);
  }
  FKeyBuffer = nullptr;
}

void TQORVANTable::RestoreFilters() {
  TFlagScope swapping(FSwappingFilters);
  // The table's cursor kept its filters and range all along: only the dataset's settings come back.
  SetFilter(FSavedFilters.Filter);
  SetFilterOptions(FSavedFilters.Options);
  SetFiltered(FSavedFilters.Filtered);
  FExprFilter = FSavedFilters.ExprFilter;
  FFuncFilter = FSavedFilters.FuncFilter;
  FRanged = FSavedFilters.Ranged;
  for (int i = 0; i < kKeyBufferCount; ++i)
    FKeyBuffers[i] = FSavedKeyBuffers[i];
  FSavedFilters = TSavedFilters{};
}

void TQORVANTable::EndCaching() {
  FOwnCursor = std::move(FCachedHandle);
  FCursor = FOwnCursor.get();
  FCursor->DropCachedUpdates();
  RestoreFilters();
}

void TQORVANTable::CancelCachedUpdates() {
  if (!FCachedHandle)
    return;
  if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert ||
      State() == TDataSetState::dsSetKey)
    Cancel();
  EndCaching();
  FCursor->Refresh();
  ApplyMasterRange(); // the master may have moved meanwhile
  CursorPosChanged();
  First();
}

void TQORVANTable::ApplyCachedUpdates() {
  if (!FCachedHandle)
    return;
  CheckBrowseMode();
  TDataCursor& table = *FCachedHandle;
  TDataCursor& cache = *FCursor;
  if (OnCachedUpdateError)
    table.SetCacheErrorCallback(nullptr, [this, &table](TClientData*, int32_t recordNumber, uint16_t,
                                                        uint8_t* recordBuffer, uint8_t* oldRecordBuffer,
                                                        const std::exception& error, uint8_t operationType,
                                                        bool, uint8_t& response) {
      TQORVANRecord record(table, recordNumber, recordBuffer, oldRecordBuffer);
      record.Edit();
      TUpdateAction action = TUpdateAction::uaFail;
      const auto type = static_cast<TUpdateType>(operationType <= 2 ? operationType : 0);
      OnCachedUpdateError(*this, record, error, type, action);
      record.FinishEdit();
      response = ResponseOf(action);
    });
  struct TRemoveCallback {
    TDataCursor& Table;
    ~TRemoveCallback() { Table.SetCacheErrorCallback(nullptr, {}); }
  } removeCallback{table};
  // A failure or an abort leaves the table as it was (the apply's transaction is rolled back) and the
  // copy as it was: caching goes on, so nothing the user changed is lost.
  try {
    cache.ApplyCachedUpdatesToCursor(table, false);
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
  FCursor->Refresh();
  ApplyMasterRange();
  CursorPosChanged();
  First();
}

} // namespace qorvan
