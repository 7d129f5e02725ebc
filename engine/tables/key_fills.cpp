/*
 * Builds the bounds for searches that give only the front of an index key. KeyCompareLength tells
 * how many leading bytes such a search covers; FillKeyLow and FillKeyHigh then write the rest of
 * the key through FillKey, each with its own set of fill bytes.
 */
#include "engine/tables/key_fills.h"

#include "engine/runtime/data_types.h"
#include "engine/tables/text_index_words.h"

#include <algorithm>

namespace qorvan {

namespace {

struct TFill {
  uint8_t Ascending, Descending, AscendingText, DescendingText, Trailer;
};

void FillKey(const TIndexKeyDescription& keys, uint8_t* key, int compareLength, const TFill& fill) {
  const int keySize = keys.KeySize();
  compareLength = std::clamp(compareLength, 0, keySize);
  // Nothing before kTextWordStart is written here, even with compareLength 0.
  if (keys.IsTextIndex()) {
    // The full-text index: the word, then the record ID.
    for (int i = std::max(compareLength, kTextWordStart); i < kTextSuffixStart; ++i)
      key[i] = fill.AscendingText;
    for (int i = std::max(compareLength, kTextSuffixStart); i < keySize; ++i)
      key[i] = fill.Trailer;
    return;
  }
  int start = 0;
  for (const TIndexKeyDescription::TKeyPart& field : keys.Parts()) {
    const int end = std::min(start + field.Size, keySize);
    // A hidden string part takes the plain byte fills, not the locale's characters.
    const bool text = field.Field->DataType == dtString && !field.Hidden;
    const uint8_t value = text ? (field.Descending ? fill.DescendingText : fill.AscendingText)
                               : (field.Descending ? fill.Descending : fill.Ascending);
    // With parts of 5 and 21 bytes and compareLength 9, the first part is left alone and key bytes
    // 9 to 25 are filled.
    for (int b = std::max(start, compareLength); b < end; ++b)
      key[b] = value;
    start = end;
  }
  for (int b = std::max(start, compareLength); b < keySize; ++b)
    key[b] = fill.Trailer;
}

} // namespace

int KeyCompareLength(const TIndexKeyDescription& keys, int fieldCount, int partialLength) {
  // The extra 1 is the next field's not-null byte: one whole field of 5 bytes and a partial length
  // of 3 give 4 + 5 = 9.
  int length = partialLength > 0 ? partialLength + 1 : 0;
  const auto& fields = keys.Parts();
  for (int i = 0; i < fieldCount && i < static_cast<int>(fields.size()); ++i)
    length += fields[static_cast<size_t>(i)].Size;
  return std::min<int>(length, keys.KeySize());
}

void FillKeyLow(const TIndexKeyDescription& keys, uint8_t* key, int compareLength,
                const TLocaleCharMap& charMap) {
  FillKey(keys, key, compareLength, {0, 255, charMap.front(), charMap.back(), 0});
}

void FillKeyHigh(const TIndexKeyDescription& keys, uint8_t* key, int compareLength,
                 const TLocaleCharMap& charMap) {
  FillKey(keys, key, compareLength, {255, 0, charMap.back(), charMap.front(), 255});
}

} // namespace qorvan
