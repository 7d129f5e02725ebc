#include "engine/tables/key_fills.h"

#include "engine/core/data_types.h"

#include <algorithm>

namespace qorvan {

namespace {

constexpr int kTextWordStart = 3;
constexpr int kTextWordEnd = 64;

struct TFill {
  uint8_t Ascending, Descending, AscendingText, DescendingText, Trailer;
};

void FillKey(const TIndexKeyComparer& comparer, uint8_t* key, int compareLength, const TFill& fill) {
  const int keySize = comparer.KeySize();
  compareLength = std::clamp(compareLength, 0, keySize);
  if (comparer.TextIndex()) {
    // The full-text index: the word, then the record ID.
    for (int i = std::max(compareLength, kTextWordStart); i < kTextWordEnd; ++i)
      key[i] = fill.AscendingText;
    for (int i = std::max(compareLength, kTextWordEnd); i < keySize; ++i)
      key[i] = fill.Trailer;
    return;
  }
  int start = 0;
  for (const TKeyFieldLayout& field : comparer.Fields()) {
    const int end = std::min(start + field.KeySize + 1, keySize);
    const bool text = field.DataType == dtString;
    const uint8_t value = text ? (field.Descending ? fill.DescendingText : fill.AscendingText)
                               : (field.Descending ? fill.Descending : fill.Ascending);
    for (int b = std::max(start, compareLength); b < end; ++b)
      key[b] = value;
    start = end;
  }
  for (int b = std::max(start, compareLength); b < keySize; ++b)
    key[b] = fill.Trailer;
}

} // namespace

int KeyCompareLength(const TIndexKeyComparer& comparer, int fieldCount, int partialLength) {
  int length = partialLength > 0 ? partialLength + 1 : 0;
  const auto& fields = comparer.Fields();
  for (int i = 0; i < fieldCount && i < static_cast<int>(fields.size()); ++i)
    length += fields[static_cast<size_t>(i)].KeySize + 1;
  return std::min<int>(length, comparer.KeySize());
}

void FillKeyLow(const TIndexKeyComparer& comparer, uint8_t* key, int compareLength,
                const TLocaleCharMap& charMap) {
  FillKey(comparer, key, compareLength, {0, 255, charMap.front(), charMap.back(), 0});
}

void FillKeyHigh(const TIndexKeyComparer& comparer, uint8_t* key, int compareLength,
                 const TLocaleCharMap& charMap) {
  FillKey(comparer, key, compareLength, {255, 0, charMap.back(), charMap.front(), 255});
}

} // namespace qorvan
