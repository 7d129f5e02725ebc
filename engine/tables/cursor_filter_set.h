#pragma once

// TCursorFilterSet: the filters of one local cursor (at most 64), installed as its TCursorFilters.
// Adding parses, verifies and builds the filter tree, rates it and lets the optimiser reorder it;
// activating builds the filter's bit set from index key ranges where the optimiser allows and by
// reading records otherwise (only the records still in question); the sets stay current as the
// cursor changes records and are rebuilt when the cursor detects another writer's change. For very
// selective filters the set keeps the passing records' keys in the cursor's index, sorted, so that
// index-order navigation walks that list instead of the index.
//
// Owned by its cursor and used on the cursor's thread, inside the cursor's read bracket. Errors: 9482
// for a 65th filter, 10050 for a handle that names no filter, 10051 for a filter text that does not
// parse or verify, is not boolean, or for a filter with neither text, tree nor callback.

#include "engine/expr/evaluator.h"
#include "engine/expr/filter_tree.h"
#include "engine/index/index_navigator.h"
#include "engine/runtime/data_bitmap.h"
#include "engine/runtime/handle_objects.h"
#include "engine/tables/cursor_filters.h"
#include "engine/tables/data_cursor_options.h"
#include "engine/tables/filter.h"
#include "engine/tables/filter_optimiser.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qorvan {

class TDataCursor;

class TCursorFilterSet : public TCursorFilters {
public:
  static constexpr int32_t kMaxFilters = 64;

  explicit TCursorFilterSet(TDataCursor& cursor);
  ~TCursorFilterSet() override;
  TCursorFilterSet(const TCursorFilterSet&) = delete;
  TCursorFilterSet& operator=(const TCursorFilterSet&) = delete;

  // Adds an inactive filter and returns its handle: from `filterExpr` when not empty, else over
  // `nextToken` (owned when given as `ownedTokens`), else with `callback`.
  int32_t AddFilter(TClientData* clientData, const std::string& filterExpr,
                    std::unique_ptr<TExpToken> ownedTokens, TExpToken* borrowedTokens,
                    pFilterFunction callback, TFilterOptions options);
  TFilter& FindFilter(int32_t filterHandle) const;
  TFilter* FilterOrNull(int32_t filterHandle) const;
  // Handle 0: every filter. Neither rebuilds the cursor's combined set (the cursor does).
  void DropFilter(int32_t filterHandle);
  void SetActive(int32_t filterHandle, bool active);
  // Builds the bit set of one active filter (from the range and, with UseExisting, the filters before it).
  void BuildFilterBitmap(TFilter& filter);
  // The records that pass a filter of one comparison an index answers exactly, in record number order,
  // read from the index without building a bit set; false when the filter is of another form or
  // passes more than `limit` records. The range and the other filters are not applied.
  bool KeyedRecordNumbers(TFilter& filter, size_t limit, std::vector<int32_t>& numbers);
  // Keeps of `numbers` the records that every other active filter passes, judged by their sets (which
  // the cursor's read bracket keeps current); false, with `numbers` unchanged, when a set cannot
  // judge: a callback filter (asked anew at each bracket), a set built on `filter`'s own earlier set,
  // or a record past the end of a set.
  bool KeepRecordsOfOtherSets(const TFilter& filter, std::vector<int32_t>& numbers) const;
  // The record that KeyedRecordNumbers found for the value the filter's constant holds now, when it
  // found one on a unique index of the field alone (see TKeyedRecordMemo), or for a value that
  // followed one it found in that index's leaf (keys often ascend from one look-up to the next, and
  // the leaf was read anyway); 0 when none is remembered.
  // A candidate only: it is the record the index gives when it is live and passes the filter.
  int32_t RememberedKeyedRecord(TFilter& filter);
  // Forgets the record remembered for the value the filter's constant holds now.
  void ForgetKeyedRecord(TFilter& filter);
  // Whether `record` passes `filter` (its tree evaluated or its callback asked); the set is unchanged.
  bool RecordPasses(TFilter& filter, const uint8_t* record, int32_t recordNumber);
  // Bit sets built for active filters so far.
  int64_t SetsBuilt() const { return FSetsBuilt; }
  // New parameter values from `fieldCallback` for the constants of the filter's tree.
  void ResetFilterExpression(TFilter& filter, TExpObject* clientData,
                             const pEvaluateFieldCallback& fieldCallback, uint32_t localeID);
  // The AND of the levels of every filter in list order.
  TOptimizeLevel FilterOptimizeLevel() const;
  const std::vector<TFilter*>& List() const { return FList; }
  TFilterOptimiser& Optimiser() { return FOptimiser; }
  // The keys of the sparse key list (empty when not in use) and the index they belong to.
  const std::vector<std::vector<uint8_t>>& SparseKeys() const;

  // The field callback of evaluation: the field's value out of a record buffer of the cursor.
  void GetFilterFieldValue(const uint8_t* recordData, TExpToken& fieldToken);

  // ---- TCursorFilters ----
  bool AnyActive() const override;
  bool HasActiveCallbackFilter() const override;
  void BuildAllFilterBitmaps() override;
  void RefreshAllFilterBitmaps() override;
  int32_t CombineFilterBitmaps(TDataBitmap& combined) override;
  bool RecordPassesFilters(const uint8_t* record, int32_t recordNumber) override;
  void RecordDeleted(int32_t recordNumber, const uint8_t* record) override;
  void RecordWritten(int32_t recordNumber, const uint8_t* record, const uint8_t* oldRecord) override;
  void BuildFilterKeys(const TDataBitmap& combined, int32_t count) override;
  void FreeAllFilters() override;
  const std::vector<std::vector<uint8_t>>* FilterKeys(uint8_t indexPos) const override;
  bool FilterKeysUnread(uint8_t indexPos) const override;

  // The filter tree of a filter text, parsed and verified against the cursor's fields (10051): what a
  // filter of this text evaluates, and what a remote cursor sends its server.
  std::unique_ptr<TExpToken> ParseFilterExpression(const std::string& text, TFilterOptions options);

private:
  // The cursor as the evaluator's record source (TEXTSEARCH and TEXTOCCURS on a field's value).
  class TRecordSource : public TExpRecordSource {
  public:
    explicit TRecordSource(TDataCursor& cursor) : FCursor(cursor) {}
    bool IsQuerySourceTable() const override { return false; }
    bool TextSearch(uint16_t fieldNumber, const std::string& fieldName, std::string_view words,
                    std::string_view fieldValue) override;
    int32_t TextOccurs(uint16_t fieldNumber, const std::string& fieldName, std::string_view words,
                       std::string_view fieldValue) override;
    int32_t LastAutoIncID() override;
    std::string SourceTableName() const override;

  private:
    TDataCursor& FCursor;
  };

  void CheckTableName(uint16_t code) const;
  // The value bytes of a constant of a filter tree (empty when it has none).
  static std::span<const uint8_t> ConstantValue(const TExpToken& constant);
  void RateFilter(TFilter& filter, bool calculateCosts, bool levelsRated);
  // Whether one record passes one filter (its tree or callback).
  bool Evaluate(TFilter& filter, const uint8_t* record, int32_t recordNumber);
  // The record's bit in the filter's set after evaluating it.
  bool VerifyRecord(TFilter& filter, int32_t recordNumber, const uint8_t* record);

  // Evaluation of a tree into a bit set of candidates.
  void EvaluateIntoBitmap(TDataBitmap& bitmap, TExpToken& token, TExpOperator upperOperator);
  void ScanFilterRecords(TDataBitmap& bitmap, TExpToken* token, TFilter* callbackFilter,
                         TExpOperator upperOperator);
  void ClearDeletedRecordBits(TDataBitmap& bitmap);
  // The records of a condition's key ranges; `exact` false when they are only candidates that must
  // still be evaluated (leading-part compares under a collation).
  bool RangeBits(TDataBitmap& bitmap, TExpToken& token, bool& exact);
  // The field definition of the condition's field operand `left`, the optimiser's view changed to an
  // index for it; null when no index serves it.
  const TFieldDefinition* OperandIndex(const TExpToken& token, const TExpToken* left);
  // The key intervals of a plain comparison into the view's scratch list.
  bool ComparisonKeyIntervals(TExpToken& token, const TFieldDefinition& field, bool& exact);
  void BuildRangeBitmap();
  bool InRange(const uint8_t* record) const;
  void SizeBitmap(TDataBitmap& bitmap) const;
  // A clear bitmap for an intermediate set of one evaluation, given back when it goes out of scope.
  // They are kept between builds: a join resets its filter for every outer row, and a fresh set
  // sized to the table would cost the table's size each time instead of the records marked.
  class TScratchBitmap {
  public:
    explicit TScratchBitmap(TCursorFilterSet& set);
    ~TScratchBitmap() { --FSet.FScratchInUse; }
    TScratchBitmap(const TScratchBitmap&) = delete;
    TScratchBitmap& operator=(const TScratchBitmap&) = delete;
    TDataBitmap& operator*() const { return FBitmap; }
    TDataBitmap* operator->() const { return &FBitmap; }

  private:
    TCursorFilterSet& FSet;
    TDataBitmap& FBitmap;
  };
  // How many of the values after a unique value's key in its leaf KeyedRecordNumbers remembers.
  static constexpr size_t kRememberedFollowers = 8;
  // Remembers `record` for `value` of `field` in the filter's memo, and each entry of `following`
  // (keys of that field's unique index) for the value its key holds.
  void RememberKeyedRecords(TFilter& filter, const TFieldDefinition& field, std::span<const uint8_t> value,
                            int32_t record, const TIndexEntries& following);
  // Reads a record for a filter (counted by the cursor); false when there is none.
  bool ReadFilterRecord(int32_t recordNumber, std::vector<uint8_t>& record) const;
  // Reads the passing records' keys when the list was asked for and not read yet.
  void MaterialiseFilterKeys() const;

  TDataCursor& FCursor;
  THandleObjects FHandles;
  std::vector<TFilter*> FList;
  TFilterOptimiser FOptimiser;
  std::unique_ptr<TRecordSource> FRecordSource;
  TDataBitmap FRangeBitmap;
  std::vector<std::unique_ptr<TDataBitmap>> FScratch;
  size_t FScratchInUse = 0;
  // The entries after a unique value KeyedRecordNumbers found, kept between calls.
  TIndexEntries FFollowingEntries;
  int64_t FSetsBuilt = 0;
  // Cleared by every step of a set's build that reads a record or evaluates a value (see
  // TFilter::KeysOnlySetStamp).
  bool FSetFromKeysOnly = true;
  // The sparse key list, read lazily (its index and whether it is still to be read).
  mutable std::vector<std::vector<uint8_t>> FFilterKeys;
  mutable bool FFilterKeysPending = false;
  uint8_t FFilterKeyIndexPos = 0;
  int32_t FFilterRecordCount = 0;
  std::vector<uint8_t> FBlobRecord;
  // Kept between ResetFilterExpression calls (one per outer row of a join): the tokens still to visit,
  // each with the operand a constant among them is compared with (null: none), and the token each new
  // parameter value is evaluated into.
  std::vector<std::pair<TExpToken*, const TExpToken*>> FResetPending;
  TExpToken FResetConstant;
};

} // namespace qorvan
