/*
 * Converts field values between their record form and index key parts, sizes them, judges default
 * texts and orders the engine's sorted lists. The field's data type picks the encoding, and its
 * DataSize tells how many bytes strings and plain copies take, so the size must be calculated
 * before a key is built or read back. Both key directions leave the first byte of the part to the
 * caller. Nothing is kept between calls.
 */
#include "engine/storage/field_value_rules.h"

#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/key_encoding.h"
#include "engine/runtime/literal_text.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/numbers.h"

#include <cstring>

namespace qorvan {
namespace {

// The cast matters where char is signed: without it, bytes from 0x80 up would be negative, count
// as below a blank and be cut from names.
std::string_view Trimmed(std::string_view text) {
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

// Must agree with what FieldValueToKey writes: a BCD shrinks from its record form to an 8-byte
// currency there.
int32_t GetFieldKeySize(const TFieldDefinition& field) {
  return field.DataType == dtBcd ? 8 : field.DataSize;
}

void FieldValueToKey(const TFieldDefinition& field, const uint8_t* value, uint8_t* keyPart, uint32_t localeID,
                     bool caseInsensitive) {
  uint8_t* key = keyPart + 1;
  switch (field.DataType) {
  case dtString: {
    size_t size = field.DataSize;
    // The search stops at DataSize, so a value without a terminator is not read past its end; it
    // then gives DataSize - 1 bytes. With DataSize 11, "Ann" and a null give a text of 3 bytes.
    const void* end = std::memchr(value, 0, size);
    std::string text(reinterpret_cast<const char*>(value),
                     end ? static_cast<const uint8_t*>(end) - value : (size > 0 ? size - 1 : 0));
    if (caseInsensitive)
      UpperCaseLocale(localeID, text);
    // Bytes after the terminator in the record may differ between equal texts; zeroing the part
    // first gives such texts the same key. In the example, 8 zeros follow the 3 bytes.
    std::memset(key, 0, size);
    std::memcpy(key, text.data(), std::min(text.size(), size));
    break;
  }
  case dtDate:
  case dtInteger:
  case dtTime:
    IntegerToKey(GetInt32(value), key);
    break;
  case dtBoolean:
  case dtWord:
    WordToKey(GetFixed16(value), key);
    break;
  case dtSmallInt:
    SmallIntToKey(GetInt16(value), key);
    break;
  case dtFloat:
  case dtTimeStamp:
    FloatToKey(GetDouble(value), key);
    break;
  case dtBcd:
    CurrencyToKey(BcdToCurrency(value), key);
    break;
  case dtLargeInt:
    LargeIntToKey(GetInt64(value), key);
    break;
  default:
    std::memcpy(key, value, field.DataSize);
  }
}

bool FieldValueFromKey(const TFieldDefinition& field, const uint8_t* keyPart, uint8_t* value) {
  const uint8_t* key = keyPart + 1;
  switch (field.DataType) {
  case dtDate:
  case dtInteger:
  case dtTime:
    // The decoding writes a fixed number of bytes, so a definition with another DataSize is
    // refused before the value is touched.
    if (field.DataSize != kIntegerKeySize)
      return false;
    PutInt32(value, IntegerFromKey(key));
    return true;
  case dtBoolean:
  case dtWord:
    if (field.DataSize != kWordKeySize)
      return false;
    PutFixed16(value, WordFromKey(key));
    return true;
  case dtSmallInt:
    if (field.DataSize != kSmallIntKeySize)
      return false;
    PutInt16(value, SmallIntFromKey(key));
    return true;
  case dtLargeInt:
    if (field.DataSize != kLargeIntKeySize)
      return false;
    PutInt64(value, LargeIntFromKey(key));
    return true;
  default:
    return false;
  }
}

bool IsValidDefaultValue(std::string_view text, uint8_t dataType) {
  // The empty text is accepted before the type is looked at, which is why even a BLOB passes with
  // it.
  if (dataType == dtString || dataType == dtBytes || dataType == dtVarBytes || text.empty())
    return true;
  auto is = [&](std::string_view keyword) { return CompareTextIgnoreCase(text, keyword) == 0; };
  switch (dataType) {
  case dtBlob:
    return false;
  case dtDate:
    return is("CURRENT_DATE") || IsDateText(text);
  case dtTime:
    return is("CURRENT_TIME") || IsTimeText(text);
  case dtTimeStamp:
    return is("CURRENT_TIMESTAMP") || is("CURRENT_DATE") || is("CURRENT_TIME") || IsDateTimeText(text);
  case dtBoolean:
    return IsBooleanText(text);
  case dtSmallInt:
    return IsSmallIntText(text);
  case dtInteger:
    return IsIntegerText(text);
  case dtFloat:
    return IsFloatText(text);
  case dtBcd:
    return IsCurrencyText(text);
  case dtWord:
    return IsWordText(text);
  case dtLargeInt:
    return IsLargeIntText(text);
  default:
    return true;
  }
}

int CompareListNames(std::string_view entry, std::string_view name) {
  return CompareTextIgnoreCase(Trimmed(entry), Trimmed(name));
}

int CompareListNumbers(int64_t entry, int64_t value) {
  // Compares instead of subtracting, since a difference of two 64-bit numbers can overflow.
  return entry < value ? -1 : (entry > value ? 1 : 0);
}

int CompareTransactionTables(std::optional<int32_t> entryTableID, std::optional<int32_t> tableID) {
  // A missing ID sorts before a present one: none against 5 gives -1, 5 against none gives 1, and
  // two missing ones are equal.
  if (!entryTableID || !tableID)
    return entryTableID ? 1 : (tableID ? -1 : 0);
  return CompareListNumbers(*entryTableID, *tableID);
}

} // namespace qorvan
