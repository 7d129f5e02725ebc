// Building the bit sets of filters: index key ranges for the optimised parts of a tree, record scans
// for the rest, restricted to the records still in question.

#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/expr/exp_tree.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/storage/field_value_rules.h"
#include "engine/tables/cursor_filter_set.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/text_index_words.h"

#include <algorithm>
#include <array>
#include <span>

namespace qorvan {

namespace {

bool IsOptimised(const TExpToken& token) {
  return token.OptimizeLevel != olNone;
}

// Gives the read lock back every `every` records, so long scans let writers in between.
class TReadLockSlices {
public:
  // Splits a scan into about MaxReadLockCount slices. With 10000 candidates and a count of 100 the
  // lock goes back at every 100th record; with 50 candidates the division gives 0 and the outer
  // max makes it every record. The inner max keeps a count of 0 from dividing by zero.
  TReadLockSlices(TDataCursor& cursor, int64_t candidates)
      : FCursor(cursor),
        FEvery(std::max<int64_t>(1, candidates / std::max<int>(1, DataEngine().MaxReadLockCount))) {}
  void Visited() {
    if (++FCount % FEvery == 0)
      FCursor.ReadUnlockTable();
  }

private:
  TDataCursor& FCursor;
  int64_t FEvery;
  int64_t FCount = 0;
};

} // namespace

namespace {

// Works as a stack: inUse is the index of the next free bitmap, and a new one is made only when
// all of them are taken. The vector holds pointers, so the references given to outer levels of the
// recursion stay valid when it grows.
TDataBitmap& TakeScratch(std::vector<std::unique_ptr<TDataBitmap>>& scratch, size_t& inUse) {
  if (inUse == scratch.size())
    scratch.push_back(std::make_unique<TDataBitmap>());
  TDataBitmap& bitmap = *scratch[inUse++];
  bitmap.ClearBits();
  return bitmap;
}

} // namespace

TCursorFilterSet::TScratchBitmap::TScratchBitmap(TCursorFilterSet& set)
    : FSet(set), FBitmap(TakeScratch(set.FScratch, set.FScratchInUse)) {
}

// Clears the bit of each record that fails the condition. Under eoAND the incoming bits are the
// candidates and nothing else is read; under another operator the incoming bits are ignored and
// every record is tried. With a callbackFilter the token is not used and may be null.
void TCursorFilterSet::ScanFilterRecords(TDataBitmap& bitmap, TExpToken* token, TFilter* callbackFilter,
                                         TExpOperator upperOperator) {
  const int32_t count = bitmap.GetBitCount();
  if (count == 0)
    return;
  // The result now depends on record contents, so BuildFilterBitmap must not stamp the set as one
  // read from keys alone.
  FSetFromKeysOnly = false;
  const bool candidatesOnly = upperOperator == eoAND;
  if (!candidatesOnly)
    bitmap.SetBits();
  // Gives the lock back on every way out, also when an evaluation throws. It is declared before
  // the scan object and so is destroyed after it.
  struct TRestore {
    TCursorFilterSet& Set;
    ~TRestore() {
      BestEffortCleanup([&] { Set.FCursor.ReadUnlockTable(); });
    }
  } restore{*this};
  // The slices are sized by the reads to come: the set bits when only candidates are read,
  // otherwise every slot.
  TReadLockSlices slices(FCursor, candidatesOnly ? bitmap.TotalBitsSet() : count);
  // Every record, or every candidate, is read in order: in runs, not one read each. The candidates'
  // bits ahead of the record read stay as they are.
  const TDataCursor::TRecordScan scan(FCursor, candidatesOnly ? &bitmap : nullptr);
  std::vector<uint8_t> record;
  const auto field = [this](TExpObject*, const uint8_t* data, TExpToken& t) { GetFilterFieldValue(data, t); };
  for (int32_t n = 0; bitmap.NextBitSet(n);) {
    slices.Visited();
    // A record that cannot be read or is no longer live leaves the set without being evaluated.
    if (!ReadFilterRecord(n, record) || !RecordIsLive(record.data())) {
      bitmap.ClearBit(n);
      continue;
    }
    bool passes = false;
    if (callbackFilter) {
      passes = Evaluate(*callbackFilter, record.data(), n);
    } else {
      // A record deleted while its condition is being evaluated counts as not passing. Any other
      // engine error ends the scan and reaches the caller.
      try {
        EvaluateExpTokens(*token, record.data(), FRecordSource.get(), field, FCursor.LocaleID());
        // The result is read as a 16-bit logical value; a NULL result does not pass.
        passes = !token->IsNull && token->Value() != nullptr && GetFixed16(token->Value()) != 0;
      } catch (const EQORVANEngineError& error) {
        if (error.ErrorCode() != QORVAN_KEYORRECDELETED)
          throw;
      }
    }
    if (!passes)
      bitmap.ClearBit(n);
  }
}

// Only narrows the set. It is needed after SetBits or NotBits, which also turn on bits of slots
// that hold no live record. It has to read each marked record, so the set no longer comes from
// keys alone.
void TCursorFilterSet::ClearDeletedRecordBits(TDataBitmap& bitmap) {
  FSetFromKeysOnly = false;
  struct TRestore {
    TCursorFilterSet& Set;
    ~TRestore() {
      BestEffortCleanup([&] { Set.FCursor.ReadUnlockTable(); });
    }
  } restore{*this};
  TReadLockSlices slices(FCursor, bitmap.TotalBitsSet());
  const TDataCursor::TRecordScan scan(FCursor, &bitmap);
  std::vector<uint8_t> record;
  for (int32_t n = 0; bitmap.NextBitSet(n);) {
    slices.Visited();
    if (!ReadFilterRecord(n, record) || !RecordIsLive(record.data()))
      bitmap.ClearBit(n);
  }
}

// Fills the bitmap, whose bit count must already be set, from the index keys that answer one
// condition. False means that no index could answer it; the bitmap may then be half filled, and
// the caller has to scan instead. True with exact false means that the set may hold too many
// records, which still have to be evaluated. The optimiser's view stays open for the caller to
// drop.
bool TCursorFilterSet::RangeBits(TDataBitmap& bitmap, TExpToken& token, bool& exact) {
  exact = true;
  // The parts of the condition: field operand, constants, operator; the index was rated for it.
  TExpToken* left = token.TokenType == etEXTBINARY ? token.GetArgumentExpToken(0) : token.LeftExpToken();
  uint16_t textField = 0;
  std::string textFieldName;
  std::string words;
  if (token.TokenType == etBINARY && FOptimiser.TextSearchParts(token, textField, textFieldName, words)) {
    if (!FOptimiser.ChangeToTextIndex())
      return false;
    TFilterIndexView& view = *FOptimiser.View();
    TLocaleStringList list;
    BuildTextWordList(FCursor.WordRulesForFilters(), FCursor.ProperTableName(), textFieldName, true, false,
                      list, words);
    TDataBitmap wordBits;
    // A record has to hold every word, so the sets of the words are ANDed, the first one being
    // assigned because there is nothing to AND it with yet. The flag also tells at the end whether
    // a word was looked up at all.
    bool first = true;
    for (const std::string& word : list.Items()) {
      if (FCursor.WordRulesForFilters().IsStopWord(word))
        continue;
      // With a locale set, the key range of a prefix such as run* may take in other words too, so
      // the evaluator has to check the records found.
      if (word.size() > 1 && word.back() == '*' && FCursor.LocaleID() != 0)
        exact = false;
      wordBits.SetBitCount(bitmap.GetBitCount());
      view.MarkKeys({view.TextWordInterval(textField, word)}, wordBits);
      if (first)
        bitmap.Assign(wordBits);
      else
        bitmap.AndBits(wordBits);
      first = false;
    }
    // If the list is empty or holds only stop words, the index has nothing to say and the
    // condition is left to a scan.
    return !first;
  }
  const TFieldDefinition* field = OperandIndex(token, left);
  if (!field)
    return false;
  // Fetched only now, because OperandIndex has just switched the optimiser to the index of this
  // field.
  TFilterIndexView& view = *FOptimiser.View();
  std::vector<TKeyInterval>& intervals = view.ScratchIntervals();
  if (token.TokenType == etEXTBINARY) {
    const TExpOperator op = token.TokenOperator;
    if (op == eoBETWEEN || op == eoNOTBETWEEN) {
      if (!view.BetweenIntervals(op == eoNOTBETWEEN, *field, token.GetArgumentExpToken(1),
                                 token.GetArgumentExpToken(2), intervals))
        return false;
      view.MarkKeys(intervals, bitmap);
      return true;
    }
    // IN is the union of one equality per element, and its negation the intersection of one
    // inequality per element: for NOT IN (3, 5) the records other than 3 are ANDed with the
    // records other than 5. Argument 0 is the field, so the elements start at 1. One element that
    // has no key form gives up the whole list.
    TDataBitmap element;
    element.SetBitCount(bitmap.GetBitCount());
    for (int i = 1; i < token.ArgumentCount(); ++i) {
      if (!view.ComparisonIntervals(op == eoIN ? eoEQ : eoNE, *field, token.GetArgumentExpToken(i), 0,
                                    intervals))
        return false;
      view.MarkKeys(intervals, element);
      if (i == 1)
        bitmap.Assign(element);
      else if (op == eoIN)
        bitmap.OrBits(element);
      else
        bitmap.AndBits(element);
    }
    return true;
  }
  // Writes into the view's scratch intervals, the same vector that `intervals` refers to here.
  if (!ComparisonKeyIntervals(token, *field, exact))
    return false;
  view.MarkKeys(intervals, bitmap);
  return true;
}

// Besides returning the field, this switches the optimiser to an index that serves it, and the
// callers read View() afterwards. Null means that the operand is no usable field or that no index
// fits. Case is ignored if either the operand converts it or the comparison itself asks for it.
const TFieldDefinition* TCursorFilterSet::OperandIndex(const TExpToken& token, const TExpToken* left) {
  const TFieldOperand operand = TFilterOptimiser::FieldOperand(left, token.CaseInsensitive);
  if (operand.Field == nullptr)
    return nullptr;
  const bool caseInsensitive =
      operand.CaseConverted || (token.TokenType == etCOMPARE && token.CaseInsensitive);
  if (!FOptimiser.ChangeToIndexForFields(operand.Field->FieldNumber, caseInsensitive, false))
    return nullptr;
  return FCursor.DataTable()->DataFile().GetFieldDefinitionByNumber(operand.Field->FieldNumber);
}

// Needs the view that OperandIndex opened and leaves its result in that view's scratch intervals.
bool TCursorFilterSet::ComparisonKeyIntervals(TExpToken& token, const TFieldDefinition& field, bool& exact) {
  TFilterIndexView& view = *FOptimiser.View();
  const int32_t partial = token.TokenType == etCOMPARE ? token.PartialLength : 0;
  if (partial > 0 && FCursor.LocaleID() != 0) {
    // Under a collation the texts sharing a leading part are not one run of keys: the run around it
    // holds them all, and the evaluator decides.
    if (token.TokenOperator != eoEQ)
      return false;
    exact = false;
  }
  return view.ComparisonIntervals(token.TokenOperator, field, token.RightExpToken(), partial,
                                  view.ScratchIntervals());
}

// Answers a simple filter with a sorted list of record numbers instead of a bit set. True with an
// empty list means that no record matches; false means that this way does not apply or that
// CollectRecords gave up at the limit, and the numbers are then of no use.
bool TCursorFilterSet::KeyedRecordNumbers(TFilter& filter, size_t limit, std::vector<int32_t>& numbers) {
  TExpToken* token = filter.IsCallbackFilter() ? nullptr : filter.FilterTokens();
  // One comparison of a field with a constant that an index answers exactly.
  if (token == nullptr || !IsOptimised(*token) || filter.OptimizeLevel != olFull ||
      !((token->TokenType == etBINARY && IsComparisonOperator(token->TokenOperator)) ||
        token->TokenType == etCOMPARE) ||
      token->RightExpToken() == nullptr || token->RightExpToken()->TokenType != etCONST)
    return false;
  uint16_t textField = 0;
  std::string textFieldName;
  std::string words;
  // A text search may need several words, whose sets have to be combined, so it is not answered
  // from one comparison.
  if (FOptimiser.TextSearchParts(*token, textField, textFieldName, words))
    return false;
  const int32_t used = FCursor.PhysicalRecordsUsed();
  bool exact = true;
  const TFieldDefinition* field = OperandIndex(*token, token->LeftExpToken());
  const TExpToken& constant = *token->RightExpToken();
  bool collected = false;
  bool uniqueValue = false;
  TIndexEntries& following = FFollowingEntries;
  following.Clear();
  // Nothing evaluates the records after this, so an inexact interval is refused.
  if (field != nullptr && ComparisonKeyIntervals(*token, *field, exact) && exact) {
    TFilterIndexView& view = *FOptimiser.View();
    // An equality on a unique index of this one field finds one record at most for each value. The
    // values after it in its leaf are remembered too when their keys give back values as the
    // constant holds them.
    uniqueValue = token->TokenOperator == eoEQ &&
                  (token->TokenType != etCOMPARE || token->PartialLength == 0) &&
                  view.Definition().KeyUnique && view.Definition().KeyFieldCount == 1 && !constant.IsNull;
    following.Most = uniqueValue && constant.DataType == field->DataType &&
                             constant.DataSize() == static_cast<int32_t>(field->DataSize)
                         ? kRememberedFollowers
                         : 0;
    collected = view.CollectRecords(view.ScratchIntervals(), limit, numbers, &following);
  }
  // Dropped on success and failure alike. What is used below does not belong to the view: the
  // field comes from the table's definition, and the following entries are a member of this set.
  FOptimiser.DropView();
  if (!collected)
    return false;
  // As in a bit set of the records in use.
  const auto outside = [used](int32_t record) { return record < 1 || record > used; };
  numbers.erase(std::remove_if(numbers.begin(), numbers.end(), outside), numbers.end());
  // The size is tested after the out-of-range numbers are gone, so just a value with exactly one
  // usable record is remembered.
  if (uniqueValue && numbers.size() == 1)
    RememberKeyedRecords(filter, *field, ConstantValue(constant), numbers.front(), following);
  return true;
}

// Stores the record found, and those that follow it in the leaf, under their values together with
// the index file and its update stamp. RememberedKeyedRecord asks with the stamp of its own
// moment, so an entry from before a change of the index does not answer.
void TCursorFilterSet::RememberKeyedRecords(TFilter& filter, const TFieldDefinition& field,
                                            std::span<const uint8_t> value, int32_t record,
                                            const TIndexEntries& following) {
  const TIndexFile& index = FCursor.IndexFileForFilters();
  const int32_t stamp = index.LastUpdateStamp();
  filter.KeyedMemo.Remember(&index, stamp, value, record);
  // A key holds its field as a null byte and the value's encoding.
  const size_t keySize = following.Records.empty() ? 0 : following.Keys.size() / following.Records.size();
  std::array<uint8_t, sizeof(int64_t)> room{};
  // A follower's key must have room for the null byte and the whole value, 5 bytes for a 4-byte
  // field, and the value must fit the 8 bytes of room. Otherwise only the record found is
  // remembered.
  if (keySize < 1u + field.DataSize || field.DataSize > room.size())
    return;
  const int32_t used = FCursor.PhysicalRecordsUsed();
  for (size_t i = 0; i < following.Records.size(); ++i) {
    const uint8_t* key = following.Keys.data() + i * keySize;
    const int32_t next = following.Records[i];
    // A first byte other than 1 marks a NULL key, which no equality with a value may find. Records
    // outside the slots in use and keys that do not give back their value are passed over as well.
    if (key[0] != 1 || next < 1 || next > used || !FieldValueFromKey(field, key, room.data()))
      continue;
    filter.KeyedMemo.Remember(&index, stamp, std::span<const uint8_t>(room.data(), field.DataSize), next);
  }
}

// The span points into the constant and holds only as long as its buffer does. It is empty when
// the constant has no value or claims more bytes than its buffer has, so nothing is read past the
// end.
std::span<const uint8_t> TCursorFilterSet::ConstantValue(const TExpToken& constant) {
  if (constant.Value() == nullptr || constant.DataSize() <= 0 ||
      constant.DataSize() > constant.ValueBufferSize())
    return {};
  return {constant.Value(), static_cast<size_t>(constant.DataSize())};
}

// Returns 0 when nothing is remembered for the constant's present value. The file, its current
// stamp and the value together form the question put to the memo.
int32_t TCursorFilterSet::RememberedKeyedRecord(TFilter& filter) {
  const TExpToken* token = filter.IsCallbackFilter() ? nullptr : filter.FilterTokens();
  if (token == nullptr || token->RightExpToken() == nullptr || token->RightExpToken()->TokenType != etCONST ||
      token->RightExpToken()->IsNull)
    return 0;
  const int32_t record =
      filter.KeyedMemo.Find(&FCursor.IndexFileForFilters(), FCursor.IndexFileForFilters().LastUpdateStamp(),
                            ConstantValue(*token->RightExpToken()));
  // A remembered number above the slots now in use is not handed out.
  return record <= FCursor.PhysicalRecordsUsed() ? record : 0;
}

// Drops only the entry of the constant's present value; other remembered values stay.
void TCursorFilterSet::ForgetKeyedRecord(TFilter& filter) {
  if (const TExpToken* token = filter.IsCallbackFilter() ? nullptr : filter.FilterTokens();
      token != nullptr && token->RightExpToken() != nullptr)
    filter.KeyedMemo.Forget(ConstantValue(*token->RightExpToken()));
}

bool TCursorFilterSet::RecordPasses(TFilter& filter, const uint8_t* record, int32_t recordNumber) {
  return Evaluate(filter, record, recordNumber);
}

// Narrows a record list by the sets of the other active filters, as CombineFilterBitmaps would.
// All checks come before the first erase, so on false the list is unchanged.
bool TCursorFilterSet::KeepRecordsOfOtherSets(const TFilter& filter, std::vector<int32_t>& numbers) const {
  bool afterFilter = false;
  for (const TFilter* other : FList) {
    if (other == &filter) {
      afterFilter = true;
      continue;
    }
    if (!other->IsActive)
      continue;
    // A later filter that uses existing bitmaps may have had this filter's set ANDed into its own.
    // With filters A, B, C and B asked about, C's set may thus rest on an old set of B, while A's
    // cannot.
    if (other->IsCallbackFilter() || (afterFilter && other->UseExistingBitmaps()))
      return false;
    // A set with fewer bits than a record's number cannot answer for that record.
    const int32_t bits = other->FilterBitmap().GetBitCount();
    if (std::any_of(numbers.begin(), numbers.end(), [bits](int32_t record) { return record > bits; }))
      return false;
  }
  numbers.erase(std::remove_if(numbers.begin(), numbers.end(),
                               [&](int32_t record) {
                                 return std::any_of(FList.begin(), FList.end(), [&](const TFilter* other) {
                                   return other != &filter && other->IsActive &&
                                          !other->FilterBitmap().BitSet(record);
                                 });
                               }),
                numbers.end());
  return true;
}

// Walks the expression tree and leaves the passing records in the bitmap. Under eoAND the incoming
// bits are candidates that leaves only narrow; under another operator they are replaced. OR and
// NOT nodes replace them in either case, so a caller that needs the intersection ANDs again.
// Whatever the index cannot answer goes to a record scan.
void TCursorFilterSet::EvaluateIntoBitmap(TDataBitmap& bitmap, TExpToken& token, TExpOperator upperOperator) {
  if (bitmap.GetBitCount() == 0)
    return;
  // Without a field the value is the same for every record, so one evaluation decides: false
  // empties the set, true keeps the candidates under AND and otherwise selects every live record.
  if (!ExpTokensContainField(&token)) {
    // Its value may differ the next time (a clock, a counter): not a set of keys alone.
    FSetFromKeysOnly = false;
    EvaluateExpTokens(token, nullptr, FRecordSource.get(), {}, FCursor.LocaleID());
    const bool passes = !token.IsNull && token.Value() != nullptr && GetFixed16(token.Value()) != 0;
    if (!passes) {
      bitmap.ClearBits();
    } else if (upperOperator != eoAND) {
      bitmap.SetBits();
      ClearDeletedRecordBits(bitmap);
    }
    return;
  }
  auto scan = [&] { ScanFilterRecords(bitmap, &token, nullptr, upperOperator); };
  if (!IsOptimised(token))
    return scan();
  switch (token.TokenType) {
  case etUNARY: {
    TExpToken* operand = token.LeftExpToken();
    if (!operand)
      return scan();
    const TScratchBitmap copy(*this);
    copy->Assign(bitmap);
    // NOT is passed down as the upper operator so that the operand is worked out for all records.
    // If it were narrowed to candidates, the negation below would turn on records that were never
    // tested. With 4 records and an operand true for record 2, the negation gives 1, 3 and 4.
    EvaluateIntoBitmap(*copy, *operand, token.TokenOperator);
    bitmap.Assign(*copy);
    if (token.TokenOperator == eoNOT) {
      bitmap.NotBits();
      // The negation has also turned on the slots of deleted records.
      ClearDeletedRecordBits(bitmap);
    }
    return;
  }
  case etBINARY:
    if (token.TokenOperator == eoAND || token.TokenOperator == eoOR) {
      TExpToken* left = token.LeftExpToken();
      TExpToken* right = token.RightExpToken();
      if (!left || !right)
        return scan();
      const TScratchBitmap a(*this);
      const TScratchBitmap b(*this);
      a->Assign(bitmap);
      if (token.TokenOperator == eoAND) {
        EvaluateIntoBitmap(*a, *left, eoAND);
        // An OR or NOT on the left may have set bits outside the candidates, so they are cut away
        // here before the right side starts from this set.
        a->AndBits(bitmap);
        b->Assign(*a);
        // The right side looks only at the records the left side passed.
        EvaluateIntoBitmap(*b, *right, eoAND);
        b->AndBits(*a);
        bitmap.Assign(*b);
      } else {
        // Each side is worked out over all records, because a record that fails the left side may
        // still pass the right one.
        EvaluateIntoBitmap(*a, *left, eoOR);
        b->Assign(*a);
        b->SetBits();
        EvaluateIntoBitmap(*b, *right, eoOR);
        b->OrBits(*a);
        bitmap.Assign(*b);
      }
      return;
    }
    if (!IsComparisonOperator(token.TokenOperator))
      return;
    [[fallthrough]];
  case etCOMPARE:
  case etEXTBINARY: {
    // The range is built apart from the bitmap: if RangeBits fails halfway, the scan still finds
    // the original candidates.
    const TScratchBitmap range(*this);
    range->SetBitCount(bitmap.GetBitCount());
    bool exact = true;
    const bool built = RangeBits(*range, token, exact);
    FOptimiser.DropView();
    if (!built)
      return scan();
    // Under AND the set may only shrink.
    if (upperOperator == eoAND)
      bitmap.AndBits(*range);
    else
      bitmap.Assign(*range);
    // The range holds every passing record and perhaps more, so just the marked ones are read and
    // checked, not the whole table.
    if (!exact)
      ScanFilterRecords(bitmap, &token, nullptr, eoAND);
    return;
  }
  default:
    return;
  }
}

// Marks the records inside the cursor's range in force. A bit count of 0 stands for no range, and
// the other methods compare the count with the records in use to tell the two apart.
void TCursorFilterSet::BuildRangeBitmap() {
  FRangeBitmap.SetBitCount(0);
  const TIndexNavigator* navigator = FCursor.Navigator();
  if (!navigator || !navigator->RangeInEffect() || FCursor.IsPhysicalNavigation() || !FCursor.Keys())
    return;
  SizeBitmap(FRangeBitmap);
  std::unique_ptr<TFilterIndexView> view = FCursor.MakeFilterIndexView(FCursor.IndexPos());
  TKeyInterval interval;
  interval.Begin.assign(navigator->BeginKey(), navigator->BeginKey() + kMaxIndexKeySize);
  interval.End.assign(navigator->EndKey(), navigator->EndKey() + kMaxIndexKeySize);
  view->MarkKeys({interval}, FRangeBitmap);
  // Ownership of the view passes to the cursor here; it must not be used afterwards.
  FCursor.KeepFilterIndexView(std::move(view));
}

// Builds the set of one filter, starting from the range, if there is one, or from all records. An
// inactive filter only gets its bitmap sized.
void TCursorFilterSet::BuildFilterBitmap(TFilter& filter) {
  const int32_t used = FCursor.PhysicalRecordsUsed();
  TDataBitmap& bits = filter.FilterBitmap();
  // Cleared before anything can fail, so a build that throws leaves no stamp vouching for an
  // unfinished set.
  filter.KeysOnlySetStamp.reset();
  if (!filter.IsActive || used <= 0) {
    bits.SetBitCount(std::max(used, 0));
    return;
  }
  ++FSetsBuilt;
  // Taken before the build: a change made while it runs shows as a moved stamp.
  const TFilterSetStamp before = FilterSetStamp(FCursor);
  // Assumed true until a scan, a check for deleted records or a condition without fields sets it
  // to false.
  FSetFromKeysOnly = true;
  TExpOperator upper = eoNOTDEFINED;
  if (FRangeBitmap.GetBitCount() == used) {
    bits.Assign(FRangeBitmap);
    upper = eoAND;
  } else {
    bits.SetBitCount(used);
    bits.SetBits();
  }
  // A filter that may have to read records starts from what the earlier filters left, which saves
  // reads. This relies on the filters being built in list order; a set of another size is out of
  // step and is skipped.
  if (filter.OptimizeLevel != olFull && filter.UseExistingBitmaps()) {
    for (TFilter* before : FList) {
      if (before == &filter)
        break;
      if (!before->IsActive || before->FilterBitmap().GetBitCount() != used)
        continue;
      bits.AndBits(before->FilterBitmap());
      upper = eoAND;
    }
  }
  if (filter.IsCallbackFilter()) {
    filter.OptimizeLevel = olNone;
    ScanFilterRecords(bits, nullptr, &filter, upper);
  } else {
    EvaluateIntoBitmap(bits, *filter.FilterTokens(), upper);
  }
  // Only a set that stands for the whole filter alone is stamped: with a range or another filter
  // ANDed in, it would also depend on things the stamp does not cover.
  if (FSetFromKeysOnly && upper == eoNOTDEFINED && filter.OptimizeLevel == olFull &&
      !filter.IsCallbackFilter())
    filter.KeysOnlySetStamp = before;
}

// The range comes first because every filter build starts from it, and the filters follow in list
// order because later ones may narrow themselves by earlier sets.
void TCursorFilterSet::BuildAllFilterBitmaps() {
  if (FCursor.PhysicalRecordsUsed() <= 0)
    return;
  BuildRangeBitmap();
  for (TFilter* filter : FList)
    if (filter->IsActive)
      BuildFilterBitmap(*filter);
}

void TCursorFilterSet::RefreshAllFilterBitmaps() {
  if (FCursor.PhysicalRecordsUsed() <= 0)
    return;
  BuildRangeBitmap();
  // A change of records only (not of their keys, nor of how many slots there are) leaves a set read
  // from index keys alone as it was: the index file's content and header stamps and the slot count
  // stand still. A range in force now is ANDed into every set, so nothing is kept then.
  const bool noRange = FRangeBitmap.GetBitCount() != FCursor.PhysicalRecordsUsed();
  const TFilterSetStamp now = FilterSetStamp(FCursor);
  // A filter without a stamp never equals the current one, so it is built again.
  for (TFilter* filter : FList)
    if (filter->IsActive && !(noRange && filter->KeysOnlySetStamp == now))
      BuildFilterBitmap(*filter);
}

// Intersects the range and the sets of all active filters and returns the number of records left.
// The filters' sets must have been built before; with no range and no active filter, every slot
// stays marked.
int32_t TCursorFilterSet::CombineFilterBitmaps(TDataBitmap& combined) {
  const int32_t used = FCursor.PhysicalRecordsUsed();
  if (used <= 0) {
    combined.SetBitCount(0);
    return 0;
  }
  combined.SetBitCount(used);
  combined.SetBits();
  if (FRangeBitmap.GetBitCount() == used)
    combined.AndBits(FRangeBitmap);
  for (TFilter* filter : FList) {
    if (!filter->IsActive)
      continue;
    // The number of slots may have changed since the set was built, so it is brought to the
    // current size before the AND.
    if (filter->FilterBitmap().GetBitCount() != used)
      SizeBitmap(filter->FilterBitmap());
    combined.AndBits(filter->FilterBitmap());
  }
  const int32_t count = combined.TotalBitsSet();
  return FRangeBitmap.GetBitCount() == used ? std::min(count, FCursor.TotalRecordCount()) : count;
}

} // namespace qorvan
