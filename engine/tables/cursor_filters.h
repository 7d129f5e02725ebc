#pragma once

// What a cursor needs of its filters: which records pass, how many do, and whether any filter is in
// force. The filter subsystem implements it and installs one object per cursor; until it does, a
// cursor has no filters and in physical order sees every used record.
//
// The cursor owns the object; it is called on the cursor's thread only.

#include "engine/runtime/data_bitmap.h"

#include <cstdint>
#include <vector>

namespace qorvan {

class TCursorFilters {
public:
  virtual ~TCursorFilters() = default;

  // True when at least one filter is active (navigation then goes through the combined bit set).
  virtual bool AnyActive() const = 0;
  // True when an active filter calls back into its host for each record (forces a refresh at every
  // read lock under strict change detection).
  virtual bool HasActiveCallbackFilter() const = 0;
  // Rebuilds the bit set of every active filter from the table as it is now.
  virtual void BuildAllFilterBitmaps() = 0;
  // The same after the cursor found the table's files changed: a set that a rebuild would give again
  // unchanged may be kept.
  virtual void RefreshAllFilterBitmaps() { BuildAllFilterBitmaps(); }
  // `combined` holds a set bit for every used record slot, deleted ones included; leaves set only the
  // live records that pass the active filters (and lie in the range) and returns their number.
  virtual int32_t CombineFilterBitmaps(TDataBitmap& combined) = 0;
  // Whether one record (a record buffer and its physical number) passes every active filter; each
  // filter's own bit follows the answer.
  virtual bool RecordPassesFilters(const uint8_t* record, int32_t recordNumber) = 0;
  // The cursor deleted a record, or wrote one (insert or change; `oldRecord` null for an insert) after
  // its bit in `combined` was settled.
  virtual void RecordDeleted(int32_t recordNumber, const uint8_t* record) {
    (void)recordNumber;
    (void)record;
  }
  virtual void RecordWritten(int32_t recordNumber, const uint8_t* record, const uint8_t* oldRecord) {
    (void)recordNumber;
    (void)record;
    (void)oldRecord;
  }
  // After the combined set was rebuilt: `count` records pass.
  virtual void BuildFilterKeys(const TDataBitmap& combined, int32_t count) {
    (void)combined;
    (void)count;
  }
  // Drops every filter (the cursor closes).
  virtual void FreeAllFilters() = 0;
  // The keys of the passing records in the index at `indexPos`, sorted by that index's key comparison,
  // when the filters built them for that index; null otherwise. The cursor then walks this list.
  virtual const std::vector<std::vector<uint8_t>>* FilterKeys(uint8_t indexPos) const {
    (void)indexPos;
    return nullptr;
  }
  // Whether FilterKeys(indexPos) would build its list now (the filters chose one for that index and
  // have not read it yet): asking this reads nothing.
  virtual bool FilterKeysUnread(uint8_t indexPos) const {
    (void)indexPos;
    return false;
  }
};

} // namespace qorvan
