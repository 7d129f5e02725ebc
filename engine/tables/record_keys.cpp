/*
 * Builds, compares and pads index keys by a layout that lists the key's fields in order.
 * MakeKeyLayout resolves the field numbers first; the other routines then step through KeyFields
 * with the same PartSize, so that they agree on where each part begins. A search can take its
 * length from KeyCompareLength, pad the rest with FillKeyLow or FillKeyHigh and compare the result
 * with CompareKeys. Descending order is a matter of the comparison and the fills, not of the built
 * key.
 */
#include "engine/tables/record_keys.h"

#include "engine/core/field_value_rules.h"
#include "engine/core/key_encoding.h"
#include "engine/core/locale_compare.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qorvan {

namespace {

// Built once and kept for the whole run, so a layout may hold its address.
const TFieldDefinition& RecordIDField() {
  static const TFieldDefinition field = RecordIDFieldDefinition();
  return field;
}

const TFieldDefinition& RecordHashField() {
  static const TFieldDefinition field = RecordHashFieldDefinition();
  return field;
}

bool IsPseudoField(const TFieldDefinition* field) {
  return field->FieldNum == kRecordIDFieldNum || field->FieldNum == kRecordHashFieldNum;
}

// The extra byte is the null flag in front of the value: 0 for null and 1 otherwise, which puts
// nulls first in ascending order.
int PartSize(const TFieldDefinition* field) {
  return GetFieldKeySize(*field) + 1;
}

std::string_view KeyText(const uint8_t* bytes, size_t size) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  return std::string_view(text, static_cast<size_t>(std::find(text, text + size, '\0') - text));
}

// The key is 3 leading bytes, 61 bytes of text and 4 closing bytes, 68 in all. Only the text goes
// by the locale; the closing bytes decide between equal texts.
int CompareTextIndexKeys(const TKeyLayout& layout, const uint8_t* a, const uint8_t* b) {
  int result = CompareBytes(a, b, 3);
  if (result != 0)
    return result;
  result = CompareLocaleStr(layout.LocaleID, KeyText(a + 3, 61), KeyText(b + 3, 61), false, 61);
  if (result != 0)
    return result < 0 ? -1 : 1;
  return CompareBytes(a + 64, b + 64, 4);
}

bool FieldDescending(const TKeyLayout& layout, size_t i) {
  return layout.Definition->KeyDescending || layout.Definition->KeyDescendingFields[i];
}

// Fills a key from compareLength on; `ascendingByte` / `descendingByte` for ordinary parts,
// `ascendingText` / `descendingText` for text parts, `trailer` after the key fields.
void FillKey(const TKeyLayout& layout, uint8_t* key, int compareLength, uint8_t ascendingByte,
             uint8_t descendingByte, uint8_t ascendingText, uint8_t descendingText, uint8_t trailer) {
  const int keySize = layout.KeySize();
  if (compareLength <= 0 || compareLength > keySize)
    compareLength = compareLength <= 0 ? 0 : keySize;
  if (layout.IsTextIndex()) {
    for (int i = std::max(compareLength, 3); i < 64 && i < keySize; ++i)
      key[i] = ascendingText;
    for (int i = std::max(compareLength, 64); i < keySize; ++i)
      key[i] = trailer;
    return;
  }
  // With parts of 5 and 9 bytes in a key of 18 and compareLength 8, bytes 0 to 7 stay, 8 to 13
  // take the second field's fill and 14 to 17 the trailer.
  int start = 0;
  for (size_t i = 0; i < layout.KeyFields.size(); ++i) {
    const TFieldDefinition* field = layout.KeyFields[i];
    const int end = std::min(start + PartSize(field), keySize);
    if (end > compareLength) {
      const bool text = field->DataType == dtString && layout.LocaleID != 0;
      // The comparison turns a descending field round, so its lowest bound needs the highest fill.
      const bool descending = FieldDescending(layout, i);
      const uint8_t fill = text ? (descending ? descendingText : ascendingText)
                                : (descending ? descendingByte : ascendingByte);
      for (int b = std::max(start, compareLength); b < end; ++b)
        key[b] = fill;
    }
    start = end;
  }
  for (int b = std::max(start, compareLength); b < keySize; ++b)
    key[b] = trailer;
}

} // namespace

TKeyLayout MakeKeyLayout(uint8_t indexPos, const TIndexDefinition& definition, const TFieldLookup& lookup,
                         uint32_t localeID) {
  TKeyLayout layout;
  layout.IndexPos = indexPos;
  layout.Definition = &definition;
  layout.LocaleID = localeID;
  const int count = std::min<int>(definition.KeyFieldCount, kMaxKeyFields);
  for (int i = 0; i < count; ++i) {
    const uint16_t number = definition.KeyFields[static_cast<size_t>(i)];
    // A zero number ends the list, even when KeyFieldCount is larger.
    if (number == 0)
      break;
    const TFieldDefinition* field = number == kRecordIDFieldNum     ? &RecordIDField()
                                    : number == kRecordHashFieldNum ? &RecordHashField()
                                    : lookup                        ? lookup(number)
                                                                    : nullptr;
    if (field != nullptr)
      layout.KeyFields.push_back(field);
  }
  return layout;
}

void BuildRecordKey(const TKeyLayout& layout, const uint8_t* record, uint8_t* key) {
  const int keySize = layout.KeySize();
  std::memset(key, 0, static_cast<size_t>(keySize));
  std::vector<uint8_t> part;
  int pos = 0;
  for (const TFieldDefinition* field : layout.KeyFields) {
    const int size = PartSize(field);
    // A null field leaves its part all zero but still takes the full width, so the parts after it
    // keep their offsets.
    part.assign(static_cast<size_t>(size), 0);
    if (field->FieldNum == kRecordIDFieldNum) {
      part[0] = 1;
      IntegerToKey(GetRecordID(record), part.data() + 1);
    } else if (field->FieldNum == kRecordHashFieldNum) {
      part[0] = 1;
      std::memcpy(part.data() + 1, record + record_layout::kHash, kMD5DigestSize);
    } else if (!FieldIsNull(*field, record)) {
      part[0] = 1;
      FieldValueToKey(*field, FieldData(*field, record), part.data(), layout.LocaleID,
                      layout.Definition->KeyCaseInsensitive);
    }
    const int room = std::min(size, keySize - pos);
    if (room <= 0)
      return;
    std::memcpy(key + pos, part.data(), static_cast<size_t>(room));
    pos += room;
  }
  // The ID is added only if it fits whole. It tells apart the entries of records with equal field
  // values, which gives them a definite order.
  if (!layout.Definition->KeyUnique && pos + kIntegerKeySize <= keySize)
    IntegerToKey(GetRecordID(record), key + pos);
}

int CompareKeys(const TKeyLayout& layout, const uint8_t* first, const uint8_t* second, int compareLength) {
  if (layout.IsTextIndex())
    return CompareTextIndexKeys(layout, first, second);
  const int keySize = layout.KeySize();
  const int length = compareLength <= 0 || compareLength > keySize ? keySize : compareLength;
  int pos = 0;
  for (size_t i = 0; i < layout.KeyFields.size() && pos < length; ++i) {
    const TFieldDefinition* field = layout.KeyFields[i];
    // The length may cut the last part: a text part of 21 bytes with 4 bytes left is compared by
    // its null byte and 3 characters.
    const int part = std::min(PartSize(field), length - pos);
    const bool descending = FieldDescending(layout, i);
    int result;
    if (field->DataType == dtString && layout.LocaleID != 0 && !IsPseudoField(field)) {
      // The null byte is no text and is compared by itself; the locale decides only between two
      // parts with the same flag.
      result = CompareBytes(first + pos, second + pos, 1, descending);
      if (result == 0 && part > 1) {
        const size_t chars = static_cast<size_t>(part - 1);
        result = CompareLocaleStr(layout.LocaleID, KeyText(first + pos + 1, chars),
                                  KeyText(second + pos + 1, chars), false, static_cast<int>(chars));
        result = result < 0 ? -1 : (result > 0 ? 1 : 0);
        if (descending)
          result = -result;
      }
    } else {
      result = CompareBytes(first + pos, second + pos, static_cast<uint16_t>(part), descending);
    }
    if (result != 0)
      return result;
    pos += part;
  }
  // The bytes after the fields, such as the record ID, run upwards even when every field is
  // descending, and so FillKey needs just one trailer value for them.
  if (pos < length)
    return CompareBytes(first + pos, second + pos, static_cast<uint16_t>(length - pos));
  return 0;
}

// For parts of 5 and 21 bytes, one field and a partialLength of 3 give 3 + 1 + 5 = 9. No field and
// no partial length give 0, which CompareKeys reads as the whole key but the fills as nothing to
// keep.
int KeyCompareLength(const TKeyLayout& layout, int fieldCount, int partialLength) {
  int length = partialLength > 0 ? partialLength + 1 : 0;
  for (int i = 0; i < fieldCount && i < static_cast<int>(layout.KeyFields.size()); ++i)
    length += PartSize(layout.KeyFields[static_cast<size_t>(i)]);
  return std::min<int>(length, layout.KeySize());
}

void FillKeyLow(const TKeyLayout& layout, uint8_t* key, int compareLength, const TLocaleCharMap& charMap) {
  FillKey(layout, key, compareLength, 0, 255, charMap.front(), charMap.back(), 0);
}

void FillKeyHigh(const TKeyLayout& layout, uint8_t* key, int compareLength, const TLocaleCharMap& charMap) {
  FillKey(layout, key, compareLength, 255, 0, charMap.back(), charMap.front(), 255);
}

} // namespace qorvan
