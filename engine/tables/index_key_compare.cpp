/*
 * Orders two index keys held as raw bytes, giving a negative, zero or positive result.
 * MakeIndexKeyComparer turns an index definition into a list of field layouts, and Compare walks
 * both keys through that list, stopping at the first field that differs. String fields go through
 * the locale's comparison when a locale is set, and other fields are compared as bytes. Keys of
 * the text index have a fixed layout and take a path of their own.
 */
#include "engine/tables/index_key_compare.h"

#include "engine/core/field_value_rules.h"
#include "engine/core/locale_compare.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace qorvan {

namespace {

constexpr int kTextWordStart = 3;
constexpr int kTextWordEnd = 64; // bytes 3 .. 63 hold the zero-terminated word
constexpr int kTextKeySize = 68;

// Reduces a result to -1, 0 or 1, so that negating it for a descending field cannot overflow.
int Sign(int value) {
  return (value > 0) - (value < 0);
}

// The view ends at the first zero byte, or at `limit` when there is none, so it never reads into
// the next part of the key.
std::string_view ZeroTerminated(const uint8_t* bytes, int limit) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  const void* end = std::memchr(text, 0, static_cast<size_t>(limit));
  return {text, end ? static_cast<size_t>(static_cast<const char*>(end) - text) : static_cast<size_t>(limit)};
}

} // namespace

TIndexKeyComparer::TIndexKeyComparer(uint16_t keySize, std::vector<TKeyFieldLayout> fields, uint32_t localeID,
                                     bool textIndex)
    : FKeySize(keySize), FFields(std::move(fields)), FLocaleID(localeID), FTextIndex(textIndex) {
}

int TIndexKeyComparer::CompareTextKeys(const uint8_t* first, const uint8_t* second) const {
  int result = CompareBytes(first, second, kTextWordStart);
  if (result != 0)
    return result;
  const int width = kTextWordEnd - kTextWordStart;
  result = CompareLocaleStr(FLocaleID, ZeroTerminated(first + kTextWordStart, width),
                            ZeroTerminated(second + kTextWordStart, width), false);
  if (result != 0)
    return Sign(result);
  // Reached only when the locale finds the words equal: the last 4 bytes, 64 to 67, decide.
  return CompareBytes(first + kTextWordEnd, second + kTextWordEnd, kTextKeySize - kTextWordEnd);
}

int TIndexKeyComparer::Compare(const uint8_t* first, const uint8_t* second, int compareLength) const {
  if (FTextIndex)
    return CompareTextKeys(first, second);
  // Zero, a negative length or one beyond the key means the whole key.
  const int length = compareLength <= 0 || compareLength > FKeySize ? FKeySize : compareLength;
  int offset = 0;
  for (const TKeyFieldLayout& field : FFields) {
    if (offset >= length)
      return 0;
    // Each field takes one leading byte plus its KeySize. With KeySize 4 and 10 and a length of 6,
    // the first part is 5 bytes and the second is cut to 1, its leading byte alone.
    const int part = std::min(field.KeySize + 1, length - offset);
    const uint8_t* a = first + offset;
    const uint8_t* b = second + offset;
    int result;
    if (FLocaleID != 0 && field.DataType == dtString) {
      // The leading byte is compared apart from the text, as a byte.
      result = CompareBytes(a, b, 1, field.Descending);
      if (result == 0 && part > 1) {
        result = Sign(CompareLocaleStr(FLocaleID, ZeroTerminated(a + 1, part - 1),
                                       ZeroTerminated(b + 1, part - 1), false));
        if (field.Descending)
          result = -result;
      }
    } else {
      result = CompareBytes(a, b, static_cast<uint16_t>(part), field.Descending);
    }
    if (result != 0)
      return result;
    offset += part;
  }
  // Bytes past the last field, such as the record ID ending a non-unique key, break ties in
  // ascending order.
  if (offset < length)
    return CompareBytes(first + offset, second + offset, static_cast<uint16_t>(length - offset));
  return 0;
}

TIndexKeyComparer MakeIndexKeyComparer(uint8_t indexPos, const TIndexDefinition& definition,
                                       const TFieldLookup& lookup, uint32_t localeID) {
  if (indexPos == kTextIndexPos)
    return TIndexKeyComparer(definition.KeySize, {}, localeID, true);
  std::vector<TKeyFieldLayout> fields;
  const int count = std::min<int>(definition.KeyFieldCount, kMaxKeyFields);
  for (int i = 0; i < count; ++i) {
    const TFieldDefinition* field = lookup ? lookup(definition.KeyFields[i]) : nullptr;
    TKeyFieldLayout layout;
    if (field) {
      layout.DataType = field->DataType;
      layout.KeySize = static_cast<uint16_t>(GetFieldKeySize(*field));
    }
    layout.Descending = definition.KeyDescendingFields[i];
    fields.push_back(layout);
  }
  return TIndexKeyComparer(definition.KeySize, std::move(fields), localeID, false);
}

} // namespace qorvan
