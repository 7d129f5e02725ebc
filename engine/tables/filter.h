#pragma once

// TFilter: one filter of a cursor. Either an expression over the table's fields (a filter tree, see
// BuildFilterExpTokens) or a host function asked about each record. Each filter keeps a bit set over
// the table's physical record numbers: bit n set means record n passes. The cursor's filter set
// (TCursorFilterSet) owns its filters through the handle table whose handle callers hold.
//
// One thread at a time: the cursor's.

#include "engine/expr/exp_token.h"
#include "engine/runtime/data_bitmap.h"
#include "engine/runtime/handle_objects.h"
#include "engine/tables/filter_set_stamp.h"
#include "engine/tables/keyed_record_memo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qorvan {

class TClientData;
class TDataCursor;

// The host's filter function: true when the record passes.
using pFilterFunction = std::function<bool(TClientData* clientData, TDataCursor& cursor, uint16_t recordSize,
                                           const uint8_t* recordBuffer, int32_t recordNum)>;

class TFilter : public THandleObject {
public:
  // An expression filter over `ownedTokens`, or over `borrowedTokens` that the caller keeps alive.
  TFilter(std::string expression, std::unique_ptr<TExpToken> ownedTokens, TExpToken* borrowedTokens,
          bool useExisting);
  // A callback filter.
  TFilter(TClientData* clientData, pFilterFunction callback, bool useExisting);
  ~TFilter() override = default;
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  const std::string& FilterExpr() const { return FFilterExpr; }
  TExpToken* FilterTokens() const { return FFilterTokens; }
  TClientData* ClientData() const { return FClientData; }
  const pFilterFunction& CallbackFunction() const { return FCallbackFunction; }
  TDataBitmap& FilterBitmap() { return FFilterBitmap; }
  const TDataBitmap& FilterBitmap() const { return FFilterBitmap; }
  bool IsCallbackFilter() const { return FIsCallbackFilter; }
  bool UseExistingBitmaps() const { return FUseExistingBitmaps; }
  bool OwnsTokens() const { return FOwnedTokens != nullptr; }
  // Tells this filter from every other filter made in the process, even one later made at its address.
  uint64_t Serial() const { return FSerial; }

  bool IsActive = false;
  TOptimizeLevel OptimizeLevel = olNone;
  bool Rewritten = false;
  int32_t RemoteID = 0;
  // Set when the last build of the bit set read only index keys (no record, no range, no other
  // filter, no value that is not a key): what the set then rests on. A refresh after a change of the
  // table keeps the set while this stands still.
  std::optional<TFilterSetStamp> KeysOnlySetStamp;
  // The records its equality found on a unique key, by value (see TCursorFilterSet::KeyedRecordNumbers).
  TKeyedRecordMemo KeyedMemo;

private:
  uint64_t FSerial;
  std::string FFilterExpr;
  std::unique_ptr<TExpToken> FOwnedTokens;
  TExpToken* FFilterTokens = nullptr;
  TClientData* FClientData = nullptr;
  pFilterFunction FCallbackFunction;
  TDataBitmap FFilterBitmap;
  bool FIsCallbackFilter = false;
  bool FUseExistingBitmaps = false;
};

} // namespace qorvan
