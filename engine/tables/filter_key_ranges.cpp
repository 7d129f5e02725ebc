/*
 * Turns comparisons of a field with constants into intervals of index keys, and reads an index
 * over such intervals to count entries, mark records or collect their numbers. A constant becomes
 * a key image, whose bytes after the compared part are filled low or high to form the ends of an
 * interval; the order of the index's first field decides which end the constant limits. The
 * interval builders return false when the index cannot express the condition, while true with no
 * intervals means that nothing matches. Although const, they share scratch buffers in the view, so
 * one view must not be used by two threads at once.
 */
#include "engine/tables/filter_key_ranges.h"

#include "engine/runtime/data_types.h"
#include "engine/storage/field_value_rules.h"
#include "engine/tables/key_fills.h"
#include "engine/tables/record_order_sort.h"
#include "engine/tables/text_index_words.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace {


bool IsTextField(const TFieldDefinition& field) {
  return field.DataType == dtString;
}

} // namespace

// FKeys is built from FDefinition, so the class must declare FDefinition first: members are
// initialised in the order of their declaration, not of this list.
TFilterIndexView::TFilterIndexView(TIndexFile& file, uint8_t indexPos, const TFieldLookup& lookup,
                                   uint32_t localeID, const TLocaleCharMap& charMap,
                                   std::function<int32_t()> changeStamp)
    : FIndexPos(indexPos), FDefinition(file.GetIndexDefinition(indexPos)),
      FKeys(indexPos, FDefinition, lookup, localeID), FCharMap(charMap), FLocaleID(localeID),
      FNavigator(file) {
  FNavigator.SelectIndex(indexPos, file.KeyAttributes(indexPos), FKeys);
  FNavigator.SetChangeStamp(std::move(changeStamp));
}

bool TFilterIndexView::FirstDescending() const {
  return !FKeys.Parts().empty() && FKeys.Parts().front().Descending;
}

// Byte 0 of the key is 1 for a value and 0 for NULL, and the encoded value follows. A NULL
// constant is therefore the all-zero key and a success; false means that the constant has no
// faithful key in this field.
bool TFilterIndexView::MakeConstantKey(const TFieldDefinition& field, const TExpToken* constant,
                                       std::vector<uint8_t>& key) const {
  // Room for the largest key once; only the index's own key bytes are cleared and read.
  key.resize(kMaxIndexKeySize);
  std::memset(key.data(), 0, KeyBytes());
  if (constant == nullptr || constant->IsNull)
    return true;
  if (constant->InvalidValue || constant->Value() == nullptr)
    return false;
  // The extra zero byte keeps a text terminated after the copy below.
  FValue.assign(field.DataSize + 1u, 0);
  if (IsTextField(field)) {
    if (constant->DataType != dtString)
      return false;
    const auto* text = reinterpret_cast<const char*>(constant->Value());
    const size_t length = strnlen(text, static_cast<size_t>(constant->ValueBufferSize()));
    // A text the field cannot hold matches no stored value the way its cut key would.
    if (length + 1 > field.DataSize)
      return false;
    std::memcpy(FValue.data(), text, length);
  } else {
    // No conversion is made here: the constant must have the field's own type and at least its
    // size, or the copy would read past the value.
    if (constant->DataType != field.DataType || constant->DataSize() < static_cast<int32_t>(field.DataSize) ||
        constant->ValueBufferSize() < static_cast<int32_t>(field.DataSize))
      return false;
    std::memcpy(FValue.data(), constant->Value(), field.DataSize);
  }
  key[0] = 1;
  FieldValueToKey(field, FValue.data(), key.data(), FLocaleID, FDefinition.KeyCaseInsensitive);
  return true;
}

// Keeps the first compareLength bytes of the key and fills the rest to the lowest or highest key
// that starts with them. A length of 0 with no key gives the very start or end of the index.
void TFilterIndexView::Fill(std::vector<uint8_t>& into, const uint8_t* key, int compareLength,
                            bool high) const {
  into.resize(KeyBytes());
  if (into.empty())
    return;
  if (key != nullptr)
    std::memcpy(into.data(), key, into.size());
  else
    std::memset(into.data(), 0, into.size());
  if (high)
    FillKeyHigh(FKeys, into.data(), compareLength, FCharMap);
  else
    FillKeyLow(FKeys, into.data(), compareLength, FCharMap);
}

// Only grows the vector, so the key buffers of earlier calls are used again; callers cut it to the
// used count at the end. Growth moves the elements, so a reference taken before it is lost.
TKeyInterval& TFilterIndexView::Slot(std::vector<TKeyInterval>& intervals, size_t slot) {
  if (intervals.size() <= slot)
    intervals.resize(slot + 1);
  return intervals[slot];
}

// The ends differ only after the compared bytes, so in an index over several fields all entries
// with this first value lie between them.
void TFilterIndexView::Equal(TKeyInterval& into, const uint8_t* key, int compareLength) const {
  Fill(into.Begin, key, compareLength, false);
  Fill(into.End, key, compareLength, true);
  into.BeginExclusive = false;
  into.EndExclusive = false;
}

// For x > 5 in an ascending index over x and y, the interval begins after the highest key that
// starts with 5, which passes over every entry of 5 whatever its y; for x >= 5 it begins at the
// lowest such key. In a descending index larger values come first, so the constant limits the end
// instead.
void TFilterIndexView::Above(TKeyInterval& into, const uint8_t* key, int compareLength,
                             bool inclusive) const {
  if (FirstDescending()) {
    Fill(into.Begin, nullptr, 0, false);
    Fill(into.End, key, compareLength, inclusive);
    into.BeginExclusive = false;
    into.EndExclusive = !inclusive;
  } else {
    Fill(into.Begin, key, compareLength, !inclusive);
    Fill(into.End, nullptr, 0, true);
    into.BeginExclusive = !inclusive;
    into.EndExclusive = false;
  }
}

// The mirror image of Above: the constant limits the end in an ascending index and the begin in a
// descending one.
void TFilterIndexView::Below(TKeyInterval& into, const uint8_t* key, int compareLength,
                             bool inclusive) const {
  if (FirstDescending()) {
    Fill(into.Begin, key, compareLength, !inclusive);
    Fill(into.End, nullptr, 0, true);
    into.BeginExclusive = !inclusive;
    into.EndExclusive = false;
  } else {
    Fill(into.Begin, nullptr, 0, false);
    Fill(into.End, key, compareLength, inclusive);
    into.BeginExclusive = false;
    into.EndExclusive = !inclusive;
  }
}

void TFilterIndexView::WithoutNulls(TKeyInterval& interval) const {
  // NULL keys of the first field sort first (last when it is descending): the limit is the fill of
  // the all-zero key over the first field, the same for every call.
  if (FNullLimit.empty())
    Fill(FNullLimit, nullptr, KeyCompareLength(FKeys, 1, 0), !FirstDescending());
  // The interval is only ever tightened. For x < 5 in an ascending index the begin moves from the
  // start of the index to just after the NULL keys; for x > 5 it already lies behind them and
  // stays.
  if (FirstDescending()) {
    const int outcome = FKeys.CompareKeys(FNullLimit.data(), interval.End.data());
    if (outcome < 0 || (outcome == 0 && !interval.EndExclusive)) {
      interval.End = FNullLimit;
      interval.EndExclusive = true;
    }
  } else {
    const int outcome = FKeys.CompareKeys(FNullLimit.data(), interval.Begin.data());
    if (outcome > 0 || (outcome == 0 && !interval.BeginExclusive)) {
      interval.Begin = FNullLimit;
      interval.BeginExclusive = true;
    }
  }
}

bool TFilterIndexView::ComparisonIntervals(TExpOperator op, const TFieldDefinition& field,
                                           const TExpToken* constant, int32_t partialLength,
                                           std::vector<TKeyInterval>& intervals) const {
  if (!MakeConstantKey(field, constant, FConstantKey)) {
    intervals.clear();
    return false;
  }
  const uint8_t* key = FConstantKey.data();
  const bool isNull = constant == nullptr || constant->IsNull;
  const bool text = IsTextField(field);
  // A leading part has a meaning only for text that is not NULL, and only for equal and not equal.
  if (partialLength > 0 && (!text || isNull || (op != eoEQ && op != eoNE))) {
    intervals.clear();
    return false;
  }
  const int length =
      partialLength > 0 ? KeyCompareLength(FKeys, 0, partialLength) : KeyCompareLength(FKeys, 1, 0);
  size_t used = 0;
  if (!text && isNull) {
    // Only equality with NULL holds for a NULL value of a type other than text.
    switch (op) {
    case eoGT:
    case eoLT:
      break;
    case eoNE:
      // Everything from the NULL key on, less the NULL keys themselves, leaves exactly the entries
      // that hold a value.
      Above(Slot(intervals, used), key, length, true);
      WithoutNulls(Slot(intervals, used++));
      break;
    // Greater-or-equal and less-or-equal land here along with equality, so against NULL they find
    // the NULL entries.
    default:
      Equal(Slot(intervals, used++), key, length);
      break;
    }
    intervals.resize(used);
    return true;
  }
  switch (op) {
  case eoEQ:
    Equal(Slot(intervals, used++), key, length);
    break;
  case eoNE:
    // Two intervals leave out just the entries of the value. NULL keys are not cut away here, so
    // for x <> 5 the records with a NULL x are included, unlike for the ordering operators below.
    Below(Slot(intervals, used++), key, length, false);
    Above(Slot(intervals, used++), key, length, false);
    break;
  case eoGT:
  case eoGE:
  case eoLT:
  case eoLE: {
    const bool inclusive = op == eoGE || op == eoLE;
    TKeyInterval& interval = Slot(intervals, used++);
    if (op == eoGT || op == eoGE)
      Above(interval, key, length, inclusive);
    else
      Below(interval, key, length, inclusive);
    // NULL is neither above nor below a value of another type. For text the NULL keys stay in and
    // sort as the lowest text.
    if (!text)
      WithoutNulls(interval);
    break;
  }
  default:
    intervals.clear();
    return false;
  }
  intervals.resize(used);
  return true;
}

bool TFilterIndexView::BetweenIntervals(bool negated, const TFieldDefinition& field, const TExpToken* lower,
                                        const TExpToken* upper, std::vector<TKeyInterval>& intervals) const {
  // Both keys are needed at the same time, hence a buffer for each.
  if (!MakeConstantKey(field, lower, FConstantKey) || !MakeConstantKey(field, upper, FSecondKey)) {
    intervals.clear();
    return false;
  }
  const uint8_t* low = FConstantKey.data();
  const uint8_t* high = FSecondKey.data();
  const bool lowNull = lower == nullptr || lower->IsNull;
  const bool highNull = upper == nullptr || upper->IsNull;
  const bool text = IsTextField(field);
  const int length = KeyCompareLength(FKeys, 1, 0);
  if (!text && lowNull != highNull) {
    // Against one NULL bound a value of another type never lies between; outside it always does.
    size_t used = 0;
    // With a compared length of 0 the constant plays no part, and the interval covers the whole
    // index.
    if (negated)
      Below(Slot(intervals, used++), low, 0, true);
    intervals.resize(used);
    return true;
  }
  if (!negated) {
    // The interval of both: the later begin and the earlier end.
    Slot(intervals, 1);
    // Slot 1 was requested first, so the vector does not grow any more and both references stay
    // valid.
    TKeyInterval& from = intervals[0];
    const TKeyInterval& upperPart = intervals[1];
    Above(from, low, length, true);
    Below(intervals[1], high, length, true);
    // For 3 to 7 in an ascending index, Above gives 3 to the end and Below the start to 7. The
    // begin at 3 is the later one and stays; the end at 7 is the earlier one and is taken over. At
    // equal keys the exclusive end wins, being the narrower.
    const int begins = FKeys.CompareKeys(upperPart.Begin.data(), from.Begin.data());
    if (begins > 0 || (begins == 0 && upperPart.BeginExclusive)) {
      from.Begin = upperPart.Begin;
      from.BeginExclusive = upperPart.BeginExclusive;
    }
    const int ends = FKeys.CompareKeys(upperPart.End.data(), from.End.data());
    if (ends < 0 || (ends == 0 && upperPart.EndExclusive)) {
      from.End = upperPart.End;
      from.EndExclusive = upperPart.EndExclusive;
    }
    intervals.resize(1);
    return true;
  }
  // If the bounds are given in reverse, as in 7 and 3, these two intervals overlap.
  Below(Slot(intervals, 0), low, length, false);
  Above(Slot(intervals, 1), high, length, false);
  intervals.resize(2);
  return true;
}

// Covers all index entries of one word in one text field: the suffix bytes after the word run from
// 0 to 255. A trailing * asks for a prefix, but a lone * is taken as a word.
TKeyInterval TFilterIndexView::TextWordInterval(uint16_t fieldNum, std::string_view word) const {
  const bool prefix = word.size() > 1 && word.back() == '*';
  if (prefix)
    word.remove_suffix(1);
  std::vector<uint8_t> key(kMaxIndexKeySize, 0);
  MakeTextIndexKey(fieldNum, word, 0, FLocaleID, key.data());
  std::vector<uint8_t> low(key);
  std::vector<uint8_t> high(key);
  std::fill(low.begin() + kTextSuffixStart, low.begin() + kTextIndexKeySize, 0);
  std::fill(high.begin() + kTextSuffixStart, high.begin() + kTextIndexKeySize, 255);
  if (prefix) {
    // The word itself is the lowest key of its prefix; the highest continues it with the locale's last
    // character up to the word's room.
    const auto* start = reinterpret_cast<const char*>(key.data() + kTextWordStart);
    const size_t used = strnlen(start, kMaxTextWordLength);
    std::fill(high.begin() + kTextWordStart + static_cast<long>(used), high.begin() + kTextSuffixStart,
              FCharMap[255]);
  }
  TKeyInterval interval;
  interval.Begin = std::move(low);
  interval.End = std::move(high);
  return interval;
}

int32_t TFilterIndexView::CountKeys(const TKeyInterval& interval) {
  return FNavigator.CountKeys(interval.Begin.data(), interval.BeginExclusive, interval.End.data(),
                              interval.EndExclusive);
}

// Overlapping intervals count their common entries twice. The sum is kept in 64 bits and cut to
// INT32_MAX, so it cannot turn negative.
int32_t TFilterIndexView::CountKeys(const std::vector<TKeyInterval>& intervals) {
  int64_t total = 0;
  for (const TKeyInterval& interval : intervals)
    total += CountKeys(interval);
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// The bitmap is cleared once before the loop, so it ends as the union of these intervals and loses
// what it held. Its bit count must be set beforehand.
void TFilterIndexView::MarkKeys(const std::vector<TKeyInterval>& intervals, TDataBitmap& bitmap) {
  bitmap.ClearBits();
  for (const TKeyInterval& interval : intervals)
    FNavigator.MarkKeys(interval.Begin.data(), interval.BeginExclusive, interval.End.data(),
                        interval.EndExclusive, bitmap);
}

// Gathers record numbers across all intervals under one limit. On false the list may be partly
// filled. Entries beyond the match are asked for only with the last interval, where they follow
// the whole result.
bool TFilterIndexView::CollectRecords(const std::vector<TKeyInterval>& intervals, size_t limit,
                                      std::vector<int32_t>& numbers, TIndexEntries* after) {
  numbers.clear();
  if (after != nullptr)
    after->Clear();
  for (size_t i = 0; i < intervals.size(); ++i) {
    const TKeyInterval& interval = intervals[i];
    if (!FNavigator.CollectRecordNumbers(interval.Begin.data(), interval.BeginExclusive, interval.End.data(),
                                         interval.EndExclusive, limit, numbers,
                                         i + 1 == intervals.size() ? after : nullptr))
      return false;
  }
  // The index delivers the numbers in key order; callers get them in record order.
  std::sort(numbers.begin(), numbers.end());
  return true;
}

// For each distinct value of the first fieldCount fields, finds the lowest record number that has
// it, and returns these records with their keys in record order. False for a text index, a field
// count that does not fit the index, or when the navigator does not deliver.
bool TFilterIndexView::LeastRecordsOfKeyRuns(size_t fieldCount, size_t limit, TKeyRunRecords& runs) {
  runs.Clear();
  const auto& parts = FKeys.Parts();
  if (fieldCount == 0 || fieldCount > parts.size() || IsTextIndex())
    return false;
  size_t prefix = 0;
  for (size_t i = 0; i < fieldCount; ++i)
    prefix += parts[i].Size;
  std::vector<int32_t> numbers;
  std::vector<uint8_t> keys;
  if (prefix > KeyBytes() ||
      !FNavigator.CollectLeastRecordsOfPrefixRuns(static_cast<uint16_t>(prefix), limit, numbers, keys))
    return false;
  // Into record order, each key going along with its record: a record's number above and its place
  // in key order below sort as one word.
  std::vector<uint64_t> order(numbers.size());
  for (size_t i = 0; i < numbers.size(); ++i)
    order[i] = (static_cast<uint64_t>(static_cast<uint32_t>(numbers[i])) << 32) | i;
  // Record 7 at place 2 is the word 7 * 2^32 + 2, so sorting orders by record first, and the low
  // half still tells where its key lies.
  SortRecordOrderWords(order);
  const size_t keySize = FKeys.KeySize();
  runs.KeySize = FKeys.KeySize();
  runs.FieldCount = fieldCount;
  runs.Numbers.resize(numbers.size());
  runs.Keys.resize(keys.size());
  for (size_t i = 0; i < order.size(); ++i) {
    // The cast keeps the low 32 bits, the place in key order from which number and key are
    // fetched.
    const size_t from = static_cast<uint32_t>(order[i]);
    runs.Numbers[i] = numbers[from];
    std::memcpy(runs.Keys.data() + i * keySize, keys.data() + from * keySize, keySize);
  }
  return true;
}

} // namespace qorvan
