#pragma once

// Comparison of two keys of one index. A key is, per key field, a not-null byte and the field's
// sortable value (GetFieldKeySize bytes); a non-unique index appends the 4-byte record ID; the
// full-text index has its own 68-byte word keys. Text parts compare under the table's locale, every
// other part byte by byte; a descending field reverses its part. Built once per selected index and
// then read-only: any thread may compare with it.

#include "engine/core/data_file_format.h"
#include "engine/tables/index_definition_rules.h"
#include "engine/tables/index_file_format.h"
#include "engine/tables/page_tree.h"

#include <cstdint>
#include <vector>

namespace qorvan {

// One key field as the comparison sees it.
struct TKeyFieldLayout {
  uint8_t DataType = 0;
  uint16_t KeySize = 0; // value bytes, without the not-null byte
  bool Descending = false;
};

class TIndexKeyComparer {
public:
  TIndexKeyComparer() = default;
  // `textIndex` selects the word-key comparison of the full-text index (fields then unused).
  TIndexKeyComparer(uint16_t keySize, std::vector<TKeyFieldLayout> fields, uint32_t localeID, bool textIndex);

  // -1, 0 or 1 over the first `compareLength` bytes (0 = the whole key).
  int Compare(const uint8_t* first, const uint8_t* second, int compareLength = 0) const;
  // The whole-key comparison the page tree takes; this comparer must outlive it.
  TKeyCompare TreeCompare() const {
    return [this](const uint8_t* a, const uint8_t* b) { return Compare(a, b, 0); };
  }

  uint16_t KeySize() const { return FKeySize; }
  const std::vector<TKeyFieldLayout>& Fields() const { return FFields; }
  uint32_t LocaleID() const { return FLocaleID; }
  bool TextIndex() const { return FTextIndex; }

private:
  int CompareTextKeys(const uint8_t* first, const uint8_t* second) const;

  uint16_t FKeySize = 0;
  std::vector<TKeyFieldLayout> FFields;
  uint32_t FLocaleID = 0;
  bool FTextIndex = false;
};

// The comparer of the index `definition` at `indexPos`, its key fields found through `lookup` (an
// unknown field counts as bytes of its share of the key).
TIndexKeyComparer MakeIndexKeyComparer(uint8_t indexPos, const TIndexDefinition& definition,
                                       const TFieldLookup& lookup, uint32_t localeID);

} // namespace qorvan
