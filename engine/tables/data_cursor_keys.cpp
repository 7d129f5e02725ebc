// What the filter optimiser asks of a cursor's keys: the data type and direction of the key part that
// covers a byte, and the neighbours of a character in the table locale's character order.

#include "engine/tables/data_cursor.h"

#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/runtime/locale_compare.h"
#include "engine/storage/field_value_rules.h"
#include "engine/tables/text_index_words.h"

namespace qorvan {

// Walks the key parts in order, each taking its field's key size plus one byte, and returns the
// index of the part covering the byte, or -1. With key sizes 4 and 10, bytes 0 to 4 give 0 and
// bytes 5 to 15 give 1.
int TDataCursor::KeyFieldAt(int position) const {
  if (!FDataTable || position < 0 || position >= FKeySize)
    return -1;
  TDataFile& file = FDataTable->DataFile();
  int start = 0;
  for (int i = 0; i < FKeyFieldCount && i < kMaxKeyFields; ++i) {
    const TFieldDefinition* field = file.GetFieldDefinitionByNumber(FKeyFields[i]);
    // A field the table doesn't know takes no bytes, so start stays put while i still counts its
    // slot in FKeyFields.
    if (!field)
      continue;
    const int end = start + GetFieldKeySize(*field) + 1;
    if (position < end)
      return i;
    start = end;
  }
  return -1;
}

uint8_t TDataCursor::GetKeyDataType(int position) const {
  if (FIndexPos == kTextIndexPos) {
    if (position < 0 || position >= kTextIndexKeySize)
      return 0;
    return position < kTextWordStart ? dtWord : position < kTextSuffixStart ? dtString : dtInteger;
  }
  const int keyField = KeyFieldAt(position);
  if (keyField < 0)
    return 0;
  // No null check is needed: KeyFieldAt only returns a slot whose definition it has just found.
  return FDataTable->DataFile().GetFieldDefinitionByNumber(FKeyFields[keyField])->DataType;
}

bool TDataCursor::GetKeyDescending(int position) const {
  if (FIndexPos == kTextIndexPos)
    return false;
  const int keyField = KeyFieldAt(position);
  // The sign test must come first, since -1 would index before the array.
  return keyField >= 0 && FKeyDescendingFields[keyField];
}

const TLocaleCharMap& TDataCursor::CharMap() const {
  return DataEngine().GetLocaleCharMap(static_cast<int32_t>(LocaleID()));
}

// A linear search; a character missing from the map gets 0, the same answer as the map's first
// character.
uint8_t TDataCursor::LocaleCharIndex(char c) const {
  const TLocaleCharMap& map = CharMap();
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i] == static_cast<uint8_t>(c))
      return static_cast<uint8_t>(i);
  return 0;
}

// Tests for difference, not order: a character that compares equal to the map's first one also
// counts as not above it.
bool TDataCursor::IsAboveFirstChar(char c) const {
  return CompareLocaleChar(LocaleID(), c, static_cast<char>(CharMap().front())) != 0;
}

bool TDataCursor::IsBelowLastChar(char c) const {
  return CompareLocaleChar(LocaleID(), c, static_cast<char>(CharMap().back())) != 0;
}

// Steps down past characters that compare equal to c. If the map ran x, a, A, b with a equal to A,
// the prior of A would be x.
char TDataCursor::PriorLocaleChar(char c) const {
  const TLocaleCharMap& map = CharMap();
  for (int i = LocaleCharIndex(c) - 1; i >= 0; --i)
    if (CompareLocaleChar(LocaleID(), static_cast<char>(map[i]), c) != 0)
      return static_cast<char>(map[i]);
  // Nothing lower exists, so the first character comes back, possibly c itself; IsAboveFirstChar
  // tells the cases apart.
  return static_cast<char>(map.front());
}

char TDataCursor::NextLocaleChar(char c) const {
  const TLocaleCharMap& map = CharMap();
  for (size_t i = LocaleCharIndex(c) + 1u; i < map.size(); ++i)
    if (CompareLocaleChar(LocaleID(), static_cast<char>(map[i]), c) != 0)
      return static_cast<char>(map[i]);
  // As at the lower end, the last character stands in when none is higher, which IsBelowLastChar
  // reveals.
  return static_cast<char>(map.back());
}

} // namespace qorvan
