#pragma once

// Index keys of records: the layout of one index's key (its key fields resolved to definitions), the
// key of a record buffer, key comparison under the table's locale, the compare length of a search
// over leading key fields, and the lowest and highest fill that turn a leading part into the bounds of
// a search or range.
//
// Key of an ordinary index: per key field its null byte and the field's sortable value
// (GetFieldKeySize bytes, FieldValueToKey); a non-unique index appends the record ID (IntegerToKey).
// Descending fields are stored as they are: the comparison reverses them. The full-text index's keys
// (text_index_words.h) are compared by their own rule.
//
// A layout points at the definitions it was made from; they must outlive it. Stateless otherwise.

#include "engine/core/data_file_format.h"
#include "engine/core/locale_list.h"
#include "engine/tables/index_definition_rules.h"
#include "engine/tables/index_file_format.h"

#include <cstdint>
#include <vector>

namespace qorvan {

struct TKeyLayout {
  uint8_t IndexPos = 0;
  const TIndexDefinition* Definition = nullptr;
  // One entry per key field; the RecordID and RecordHash pseudo-fields have definitions of their own.
  std::vector<const TFieldDefinition*> KeyFields;
  uint32_t LocaleID = 0;

  uint16_t KeySize() const { return Definition->KeySize; }
  bool IsTextIndex() const { return IndexPos == kTextIndexPos; }
};

// Resolves the definition's key fields (up to KeyFieldCount) through `lookup`; a field the table does
// not have is left out (the key then is shorter than KeySize and the rest stays zero).
TKeyLayout MakeKeyLayout(uint8_t indexPos, const TIndexDefinition& definition, const TFieldLookup& lookup,
                         uint32_t localeID);

// Writes the key of the record into `key` (KeySize bytes, zeroed first). Raises EConvertError for a
// BCD value that is not valid.
void BuildRecordKey(const TKeyLayout& layout, const uint8_t* record, uint8_t* key);

// -1, 0 or 1 over the first compareLength bytes (0: the whole key).
int CompareKeys(const TKeyLayout& layout, const uint8_t* first, const uint8_t* second, int compareLength);

// Bytes that take part in a search over the first `fieldCount` key fields plus, when partialLength > 0,
// that many characters of the next field (with its null byte).
int KeyCompareLength(const TKeyLayout& layout, int fieldCount, int partialLength);

// Replace every key byte from compareLength on so that the key is the lowest (highest) key that
// begins with the first compareLength bytes. `charMap` is the table locale's character order.
void FillKeyLow(const TKeyLayout& layout, uint8_t* key, int compareLength, const TLocaleCharMap& charMap);
void FillKeyHigh(const TKeyLayout& layout, uint8_t* key, int compareLength, const TLocaleCharMap& charMap);

} // namespace qorvan
