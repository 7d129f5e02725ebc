#include "engine/tables/filter_key_ranges.h"

#include "engine/runtime/data_types.h"
#include "engine/storage/field_value_rules.h"
#include "engine/tables/key_fills.h"
#include "engine/tables/text_index_words.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace {

constexpr int kTextWordStart = 3;
constexpr int kTextSuffixStart = kTextWordStart + kMaxTextWordLength;

bool IsTextField(const TFieldDefinition& field) {
  return field.DataType == dtString;
}

} // namespace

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

bool TFilterIndexView::MakeConstantKey(const TFieldDefinition& field, const TExpToken* constant,
                                       std::vector<uint8_t>& key) const {
  key.assign(kMaxIndexKeySize, 0);
  if (constant == nullptr || constant->IsNull)
    return true;
  if (constant->InvalidValue || constant->Value() == nullptr)
    return false;
  std::vector<uint8_t> value(field.DataSize + 1u, 0);
  if (IsTextField(field)) {
    if (constant->DataType != dtString)
      return false;
    const auto* text = reinterpret_cast<const char*>(constant->Value());
    const size_t length = strnlen(text, static_cast<size_t>(constant->ValueBufferSize()));
    // A text the field cannot hold matches no stored value the way its cut key would.
    if (length + 1 > field.DataSize)
      return false;
    std::memcpy(value.data(), text, length);
  } else {
    if (constant->DataType != field.DataType || constant->DataSize() < static_cast<int32_t>(field.DataSize) ||
        constant->ValueBufferSize() < static_cast<int32_t>(field.DataSize))
      return false;
    std::memcpy(value.data(), constant->Value(), field.DataSize);
  }
  key[0] = 1;
  FieldValueToKey(field, value.data(), key.data(), FLocaleID, FDefinition.KeyCaseInsensitive);
  return true;
}

std::vector<uint8_t> TFilterIndexView::Filled(const std::vector<uint8_t>& key, int compareLength,
                                              bool high) const {
  std::vector<uint8_t> filled(key);
  filled.resize(kMaxIndexKeySize, 0);
  if (high)
    FillKeyHigh(FKeys, filled.data(), compareLength, FCharMap);
  else
    FillKeyLow(FKeys, filled.data(), compareLength, FCharMap);
  return filled;
}

TKeyInterval TFilterIndexView::Interval(std::vector<uint8_t> begin, bool beginExclusive,
                                        std::vector<uint8_t> end, bool endExclusive) const {
  TKeyInterval interval;
  interval.Begin = std::move(begin);
  interval.End = std::move(end);
  interval.BeginExclusive = beginExclusive;
  interval.EndExclusive = endExclusive;
  return interval;
}

TKeyInterval TFilterIndexView::Equal(const std::vector<uint8_t>& key, int compareLength) const {
  return Interval(Filled(key, compareLength, false), false, Filled(key, compareLength, true), false);
}

TKeyInterval TFilterIndexView::Above(const std::vector<uint8_t>& key, int compareLength,
                                     bool inclusive) const {
  const std::vector<uint8_t> empty;
  if (FirstDescending())
    return Interval(Filled(empty, 0, false), false, Filled(key, compareLength, inclusive), !inclusive);
  return Interval(Filled(key, compareLength, !inclusive), !inclusive, Filled(empty, 0, true), false);
}

TKeyInterval TFilterIndexView::Below(const std::vector<uint8_t>& key, int compareLength,
                                     bool inclusive) const {
  const std::vector<uint8_t> empty;
  if (FirstDescending())
    return Interval(Filled(key, compareLength, !inclusive), !inclusive, Filled(empty, 0, true), false);
  return Interval(Filled(empty, 0, false), false, Filled(key, compareLength, inclusive), !inclusive);
}

TKeyInterval TFilterIndexView::WithoutNulls(TKeyInterval interval) const {
  // NULL keys of the first field sort first (last when it is descending).
  const std::vector<uint8_t> nullKey(kMaxIndexKeySize, 0);
  const int length = KeyCompareLength(FKeys, 1, 0);
  if (FirstDescending()) {
    const std::vector<uint8_t> limit = Filled(nullKey, length, false);
    const int outcome = FKeys.CompareKeys(limit.data(), interval.End.data());
    if (outcome < 0 || (outcome == 0 && !interval.EndExclusive)) {
      interval.End = limit;
      interval.EndExclusive = true;
    }
  } else {
    const std::vector<uint8_t> limit = Filled(nullKey, length, true);
    const int outcome = FKeys.CompareKeys(limit.data(), interval.Begin.data());
    if (outcome > 0 || (outcome == 0 && !interval.BeginExclusive)) {
      interval.Begin = limit;
      interval.BeginExclusive = true;
    }
  }
  return interval;
}

bool TFilterIndexView::ComparisonIntervals(TExpOperator op, const TFieldDefinition& field,
                                           const TExpToken* constant, int32_t partialLength,
                                           std::vector<TKeyInterval>& intervals) const {
  intervals.clear();
  std::vector<uint8_t> key;
  if (!MakeConstantKey(field, constant, key))
    return false;
  const bool isNull = constant == nullptr || constant->IsNull;
  const bool text = IsTextField(field);
  if (partialLength > 0 && (!text || isNull || (op != eoEQ && op != eoNE)))
    return false;
  const int length =
      partialLength > 0 ? KeyCompareLength(FKeys, 0, partialLength) : KeyCompareLength(FKeys, 1, 0);
  if (!text && isNull) {
    // Only equality with NULL holds for a NULL value of a type other than text.
    switch (op) {
    case eoGT:
    case eoLT:
      return true;
    case eoNE:
      intervals.push_back(WithoutNulls(Above(key, length, true)));
      return true;
    default:
      intervals.push_back(Equal(key, length));
      return true;
    }
  }
  switch (op) {
  case eoEQ:
    intervals.push_back(Equal(key, length));
    break;
  case eoNE:
    intervals.push_back(Below(key, length, false));
    intervals.push_back(Above(key, length, false));
    break;
  case eoGT:
  case eoGE:
  case eoLT:
  case eoLE: {
    const bool inclusive = op == eoGE || op == eoLE;
    TKeyInterval interval =
        op == eoGT || op == eoGE ? Above(key, length, inclusive) : Below(key, length, inclusive);
    intervals.push_back(text ? std::move(interval) : WithoutNulls(std::move(interval)));
    break;
  }
  default:
    return false;
  }
  return true;
}

bool TFilterIndexView::BetweenIntervals(bool negated, const TFieldDefinition& field, const TExpToken* lower,
                                        const TExpToken* upper, std::vector<TKeyInterval>& intervals) const {
  intervals.clear();
  std::vector<uint8_t> low;
  std::vector<uint8_t> high;
  if (!MakeConstantKey(field, lower, low) || !MakeConstantKey(field, upper, high))
    return false;
  const bool lowNull = lower == nullptr || lower->IsNull;
  const bool highNull = upper == nullptr || upper->IsNull;
  const bool text = IsTextField(field);
  const int length = KeyCompareLength(FKeys, 1, 0);
  if (!text && lowNull != highNull) {
    // Against one NULL bound a value of another type never lies between; outside it always does.
    if (negated)
      intervals.push_back(Below(low, 0, true));
    return true;
  }
  if (!negated) {
    TKeyInterval from = Above(low, length, true);
    TKeyInterval to = Below(high, length, true);
    // The interval of both: the later begin and the earlier end.
    TKeyInterval both = from;
    const int begins = FKeys.CompareKeys(to.Begin.data(), from.Begin.data());
    if (begins > 0 || (begins == 0 && to.BeginExclusive)) {
      both.Begin = to.Begin;
      both.BeginExclusive = to.BeginExclusive;
    }
    const int ends = FKeys.CompareKeys(to.End.data(), from.End.data());
    if (ends < 0 || (ends == 0 && to.EndExclusive)) {
      both.End = to.End;
      both.EndExclusive = to.EndExclusive;
    }
    intervals.push_back(std::move(both));
    return true;
  }
  intervals.push_back(Below(low, length, false));
  intervals.push_back(Above(high, length, false));
  return true;
}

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
  return Interval(std::move(low), false, std::move(high), false);
}

int32_t TFilterIndexView::CountKeys(const TKeyInterval& interval) {
  return FNavigator.CountKeys(interval.Begin.data(), interval.BeginExclusive, interval.End.data(),
                              interval.EndExclusive);
}

int32_t TFilterIndexView::CountKeys(const std::vector<TKeyInterval>& intervals) {
  int64_t total = 0;
  for (const TKeyInterval& interval : intervals)
    total += CountKeys(interval);
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

void TFilterIndexView::MarkKeys(const std::vector<TKeyInterval>& intervals, TDataBitmap& bitmap) {
  bitmap.ClearBits();
  for (const TKeyInterval& interval : intervals)
    FNavigator.MarkKeys(interval.Begin.data(), interval.BeginExclusive, interval.End.data(),
                        interval.EndExclusive, bitmap);
}

} // namespace qorvan
