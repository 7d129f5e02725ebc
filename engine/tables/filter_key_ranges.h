#pragma once

// Key intervals of filter conditions on one index whose first key field is the condition's field.
// A condition such as "Qty > 5" becomes one or two intervals of keys in that index (their union is the
// set of records that pass), built from the constant's key part and the lowest and highest fills, so
// that counting takes two descents per interval and marking walks only the keys inside. The rules for
// NULL follow the evaluator: a NULL text orders as the empty text (below every other text), a NULL
// value of any other type passes only =, >=, <= against NULL and <> against a value. A descending
// first field mirrors the operators.
//
// An index view carries its own navigator, so the cursor's position, order and range stay untouched.
// Used on the cursor's thread inside its read bracket; raises what the index file raises (8965).

#include "engine/expr/exp_token.h"
#include "engine/index/index_file.h"
#include "engine/index/index_keys.h"
#include "engine/index/index_navigator.h"
#include "engine/runtime/data_bitmap.h"
#include "engine/runtime/locale_list.h"
#include "engine/tables/key_run_records.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qorvan {

// Keys from Begin to End in index order; a bound flagged exclusive is left out.
struct TKeyInterval {
  std::vector<uint8_t> Begin;
  std::vector<uint8_t> End;
  bool BeginExclusive = false;
  bool EndExclusive = false;
};

class TFilterIndexView {
public:
  TFilterIndexView(TIndexFile& file, uint8_t indexPos, const TFieldLookup& lookup, uint32_t localeID,
                   const TLocaleCharMap& charMap, std::function<int32_t()> changeStamp);
  TFilterIndexView(const TFilterIndexView&) = delete;
  TFilterIndexView& operator=(const TFilterIndexView&) = delete;

  uint8_t IndexPos() const { return FIndexPos; }
  const TIndexDefinition& Definition() const { return FDefinition; }
  const TIndexKeyDescription& Keys() const { return FKeys; }
  bool IsTextIndex() const { return FKeys.IsTextIndex(); }

  // The key part of `constant` for the first key field (`field`), written into `key` (its first KeySize
  // bytes, the rest of them zero). False when the constant cannot stand for the field's values in a key:
  // another type, a value the tree builder kept in its own type, or a text longer than the field holds.
  bool MakeConstantKey(const TFieldDefinition& field, const TExpToken* constant,
                       std::vector<uint8_t>& key) const;

  // The intervals of "field op constant" (eoEQ .. eoLE; a positive `partialLength` compares only that many
  // leading characters of a text and serves eoEQ and eoNE). False when the constant cannot be a key.
  // The intervals already in `intervals` are overwritten in place, so a list kept between calls (see
  // ScratchIntervals) builds them without allocating.
  bool ComparisonIntervals(TExpOperator op, const TFieldDefinition& field, const TExpToken* constant,
                           int32_t partialLength, std::vector<TKeyInterval>& intervals) const;
  // BETWEEN (inclusive) and NOT BETWEEN of two bounds.
  bool BetweenIntervals(bool negated, const TFieldDefinition& field, const TExpToken* lower,
                        const TExpToken* upper, std::vector<TKeyInterval>& intervals) const;
  // Full-text index: the keys of one word of a field (a trailing "*" makes it a prefix).
  TKeyInterval TextWordInterval(uint16_t fieldNum, std::string_view word) const;

  // A list of intervals the view keeps for its callers: a filter rebuilt for each row of an outer
  // table fills the same key buffers every time. Valid until the next call that fills it.
  std::vector<TKeyInterval>& ScratchIntervals() { return FScratchIntervals; }

  int32_t CountKeys(const TKeyInterval& interval);
  int32_t CountKeys(const std::vector<TKeyInterval>& intervals);
  // Clears `bitmap` and sets the bits of the records of every interval.
  void MarkKeys(const std::vector<TKeyInterval>& intervals, TDataBitmap& bitmap);
  // The records of every interval, sorted, into `numbers` (cleared first); false when they are more
  // than `limit`. With `after`, also the entries that follow the last interval in the leaf its walk
  // ends in (see TIndexNavigator::CollectRecordNumbers).
  bool CollectRecords(const std::vector<TKeyInterval>& intervals, size_t limit, std::vector<int32_t>& numbers,
                      TIndexEntries* after = nullptr);
  // The least record number of each run of keys equal in their first `fieldCount` key fields, sorted,
  // each with its entry's key, into `runs` (cleared first; KeyFields left to the caller); false when
  // the runs are more than `limit` or the index has fewer fields. Runs follow the key bytes: only where
  // equal values make equal bytes (not text under a collation, not floats) is a run one value.
  bool LeastRecordsOfKeyRuns(size_t fieldCount, size_t limit, TKeyRunRecords& runs);
  // Gives `visit` the record of every key of the index in key order until it answers false (see
  // TIndexNavigator::WalkRecords).
  void WalkRecords(const std::function<bool(int32_t record)>& visit) { FNavigator.WalkRecords(visit); }

private:
  // Key buffers of the index's key size; `key` null stands for the empty prefix. Both write into
  // buffers that keep their room between calls.
  void Fill(std::vector<uint8_t>& into, const uint8_t* key, int compareLength, bool high) const;
  // The interval at `slot` of `intervals`, added when the list is shorter.
  static TKeyInterval& Slot(std::vector<TKeyInterval>& intervals, size_t slot);
  // Values above (below) the prefix `key` of `compareLength` bytes, in key order for the first part's
  // direction; `inclusive` keeps the prefix's own keys.
  void Above(TKeyInterval& into, const uint8_t* key, int compareLength, bool inclusive) const;
  void Below(TKeyInterval& into, const uint8_t* key, int compareLength, bool inclusive) const;
  void Equal(TKeyInterval& into, const uint8_t* key, int compareLength) const;
  // Drops from `interval` the keys whose first field is NULL.
  void WithoutNulls(TKeyInterval& interval) const;
  bool FirstDescending() const;
  size_t KeyBytes() const { return FKeys.KeySize(); }

  uint8_t FIndexPos;
  const TIndexDefinition& FDefinition;
  TIndexKeyDescription FKeys;
  const TLocaleCharMap& FCharMap;
  uint32_t FLocaleID;
  TIndexNavigator FNavigator;
  std::vector<TKeyInterval> FScratchIntervals;
  // Room for the constant's key and its value, kept between calls.
  mutable std::vector<uint8_t> FConstantKey;
  mutable std::vector<uint8_t> FSecondKey;
  mutable std::vector<uint8_t> FValue;
  // The limit of the keys whose first field is NULL (the highest such key, or the lowest one when
  // the first field is descending); built on first use.
  mutable std::vector<uint8_t> FNullLimit;
};

} // namespace qorvan
