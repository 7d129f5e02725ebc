/*
 * Works out how many bytes field values take and orders the entries of sorted lists, without any
 * state. CalcFieldDataSize fills the DataSize that GetFieldKeySize returns for every type but BCD,
 * so it has to run before a key size is asked for. The comparisons share one sign rule, negative
 * when the entry sorts before the value looked for, which a binary search over those lists depends
 * on.
 */
#include "engine/core/field_value_rules.h"

#include "engine/core/data_types.h"
#include "engine/core/locale_compare.h"

namespace qorvan {
namespace {

std::string_view Trimmed(std::string_view text) {
  // The cast keeps bytes from 0x80 up, which are negative where char is signed, from being trimmed
  // as blanks.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

} // namespace

void CalcFieldDataSize(TFieldDefinition& field) {
  // The record layout knows every type; only a type it does not know takes its Length.
  uint16_t size = FieldDataSize(field.DataType, field.SubType, field.Length);
  field.DataSize = size != 0 ? size : field.Length;
}

void CalcFieldDataDecimals(TFieldDefinition& field) {
  field.DataDecimals = field.Decimals;
}

int32_t GetDataTypeValueSize(uint8_t dataType, uint8_t subType) {
  switch (dataType) {
  case dtString:
    if (subType == stWideChar)
      return 256;
    if (subType == stGuid)
      return 39;
    return 513;
  case dtBlob:
  case dtBytes:
  case dtVarBytes:
    return 513;
  case dtDate:
  case dtInteger:
  case dtTime:
    return 4;
  case dtFloat:
  case dtTimeStamp:
  case dtLargeInt:
    return 8;
  case dtBoolean:
  case dtSmallInt:
  case dtWord:
    return 2;
  case dtBcd:
    return kBcdValueSize;
  default:
    return 0;
  }
}

int32_t GetFieldKeySize(const TFieldDefinition& field) {
  return field.DataType == dtBcd ? 8 : field.DataSize;
}

int CompareListNames(std::string_view entry, std::string_view name) {
  return CompareTextIgnoreCase(Trimmed(entry), Trimmed(name));
}

int CompareListNumbers(int64_t entry, int64_t value) {
  // Compared rather than subtracted, because the difference of two distant int64_t values can
  // overflow.
  return entry < value ? -1 : (entry > value ? 1 : 0);
}

int CompareTransactionTables(std::optional<int32_t> entryTableID, std::optional<int32_t> tableID) {
  if (!entryTableID || !tableID)
    return entryTableID ? 1 : (tableID ? -1 : 0);
  return CompareListNumbers(*entryTableID, *tableID);
}

} // namespace qorvan
