/*
 * Applies the rules for a record's content: required fields and bounds, the auto-increment and
 * record ID counters, and the bytes its MD5 hash is taken from. The counters work in two steps:
 * with `increment` false a number goes into the record, with it true the counter catches up with
 * the record. The hash routines share the byte rule of HashBytesOf, and RecordHashInput saves its
 * copy where the record's own bytes would come out the same.
 */
#include "engine/tables/record_rules.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/numbers.h"
#include "engine/runtime/value_normalise.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qorvan {

namespace {

// Compares rather than subtracts, since a difference could overflow at the ends of the integer
// types.
template <typename T> int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

std::string TextOf(const uint8_t* data, size_t size) {
  size_t length = 0;
  while (length < size && data[length] != 0)
    ++length;
  return std::string(reinterpret_cast<const char*>(data), length);
}

// The order of the field's value against a bound of the same type: -1, 0 or 1. Booleans order TRUE
// below FALSE. Types without an order compare equal.
int CompareFieldValue(const TFieldDefinition& field, const uint8_t* value, const uint8_t* bound,
                      uint32_t localeID) {
  switch (field.DataType) {
  case dtString:
    return CompareLocaleStr(localeID, TextOf(value, field.DataSize), TextOf(bound, field.DataSize), false);
  case dtDate:
  case dtTime:
  case dtInteger:
    return Order(GetInt32(value), GetInt32(bound));
  case dtBoolean:
    // The sides are exchanged to put TRUE first: TRUE against a FALSE bound is Order(0, 1) = -1.
    return Order(NormalizeBoolean(GetFixed16(bound)), NormalizeBoolean(GetFixed16(value)));
  case dtSmallInt:
    return Order(GetInt16(value), GetInt16(bound));
  case dtWord:
    return Order(GetFixed16(value), GetFixed16(bound));
  case dtLargeInt:
    return Order(GetInt64(value), GetInt64(bound));
  case dtFloat:
  case dtTimeStamp:
    return Order(GetDouble(value), GetDouble(bound));
  case dtBcd:
    return Order(BcdToCurrency(value), BcdToCurrency(bound));
  default:
    return 0;
  }
}

[[noreturn]] void RaiseFieldError(uint16_t code, const TFieldDefinition& field,
                                  const TErrorContext& context) {
  TErrorContext withField = context;
  withField.FieldName = field.FieldName;
  RaiseError(code, withField);
}

} // namespace

// Asks the same three questions as the skip in CheckRecordValidity, so false means that the check
// would do nothing for these fields.
bool HasValidityChecks(const TRecordFields& fields) {
  for (const TFieldDefinition* field : fields)
    if (field->Required || !field->Minimum.empty() || !field->Maximum.empty())
      return true;
  return false;
}

// The first failure raises; each field is tested for Required, then its minimum, then its maximum.
// The bounds themselves are allowed: with 5 and 10, both 5 and 10 pass.
void CheckRecordValidity(const TRecordFields& fields, const uint8_t* record, uint32_t localeID,
                         const TErrorContext& context) {
  std::vector<uint8_t> bound;
  for (const TFieldDefinition* field : fields) {
    if (!field->Required && field->Minimum.empty() && field->Maximum.empty())
      continue;
    const bool isNull = FieldIsNull(*field, record);
    if (field->Required && isNull)
      RaiseFieldError(QORVAN_REQDERR, *field, context);
    // A null string goes on to the bounds as the text its bytes hold, which is empty after
    // PutFieldValue; a minimum of 'A' therefore refuses it.
    if (isNull && field->DataType != dtString)
      continue;
    const uint8_t* value = FieldData(*field, record);
    bound.assign(field->DataSize + 1u, 0);
    if (!field->Minimum.empty() && ConvertValueText(*field, field->Minimum, bound.data()) &&
        CompareFieldValue(*field, value, bound.data(), localeID) < 0)
      RaiseFieldError(QORVAN_MINVALERR, *field, context);
    bound.assign(field->DataSize + 1u, 0);
    if (!field->Maximum.empty() && ConvertValueText(*field, field->Maximum, bound.data()) &&
        CompareFieldValue(*field, value, bound.data(), localeID) > 0)
      RaiseFieldError(QORVAN_MAXVALERR, *field, context);
  }
}

bool HasAutoIncFields(const TRecordFields& fields) {
  for (const TFieldDefinition* field : fields)
    if (IsAutoInc(*field))
      return true;
  return false;
}

void SetAutoIncFields(const TRecordFields& fields, uint8_t* record, bool increment, int32_t& lastAutoIncID) {
  for (const TFieldDefinition* field : fields) {
    if (!IsAutoInc(*field))
      continue;
    if (!increment) {
      // A value already in the record is kept; only a null field is given a number.
      if (FieldIsNull(*field, record)) {
        PutInt32(FieldData(*field, record), NextSequenceValue(lastAutoIncID));
        SetFieldNotNull(*field, record, true);
      }
      continue;
    }
    const int32_t value = GetInt32(FieldData(*field, record));
    // From 10, a value of 7 leaves the counter at 10 and 25 moves it to 25. At 2147483647 it takes
    // the record's value, even a lower one such as 1, or it would stay at the top after the wrap.
    lastAutoIncID = lastAutoIncID == 2147483647 ? value : GreaterInteger(lastAutoIncID, value);
  }
}

// With `suppress` set and `increment` not, the ID already in the record stays.
void SetRecordID(uint8_t* record, bool increment, int32_t& lastRecordID, bool suppress) {
  // A stored record's ID follows a wrap as the auto-increment counter does: held at the top, the
  // counter would give every later record the ID 1.
  if (increment)
    lastRecordID =
        lastRecordID == 2147483647 ? GetRecordID(record) : GreaterInteger(lastRecordID, GetRecordID(record));
  else if (!suppress)
    PutRecordID(record, NextSequenceValue(lastRecordID));
}

namespace {

// The two overloads let one template walk a list of pointers and a list of definitions alike.
const TFieldDefinition& FieldOf(const TFieldDefinition* field) {
  return *field;
}
const TFieldDefinition& FieldOf(const TFieldDefinition& field) {
  return field;
}

// Each byte keeps its distance from kFirstField, and what does not count becomes zero instead of
// being left out, so the length depends on the record size alone. The header, with the stored hash
// in it, takes no part.
template <typename Fields>
void HashBytesOf(const Fields& fields, const uint8_t* record, size_t physicalRecordSize, bool hasBlobFields,
                 bool isResultSet, std::vector<uint8_t>& bytes) {
  const size_t first = record_layout::kFirstField;
  if (physicalRecordSize <= first) {
    bytes.clear();
    return;
  }
  // Without BLOBs and outside result sets the record is taken as it lies, hidden fields and gaps
  // included.
  if (!hasBlobFields && !isResultSet) {
    bytes.assign(record + first, record + physicalRecordSize);
    return;
  }
  // What a field gives the hash: its null flag and bytes, unless it is a BLOB, hidden or outside
  // the record.
  const auto covered = [physicalRecordSize](const TFieldDefinition& field, size_t& end) {
    end = static_cast<size_t>(field.Offset) + 1u + field.DataSize;
    return field.DataType != dtBlob && !field.Hidden && field.Offset >= first && end <= physicalRecordSize;
  };
  // Fields laid out one after the other (as a table's usually are) are copied in one pass, with only
  // the bytes between and after them zeroed; any other layout is zeroed whole first and each field
  // copied over it in turn.
  bytes.resize(physicalRecordSize - first);
  // A reused buffer keeps its old contents through the resize, so every byte not copied has to be
  // zeroed below.
  uint8_t* const out = bytes.data();
  size_t written = first; // the record's bytes before this offset are in `bytes`
  size_t end = 0;
  for (const auto& entry : fields) {
    const TFieldDefinition& field = FieldOf(entry);
    if (!covered(field, end))
      continue;
    // This field starts before the end of the last one copied. No real position is 0, as the
    // header comes first, so 0 can mark that the one-pass copy failed.
    if (field.Offset < written) {
      written = 0;
      break;
    }
    // Counted from kFirstField, a 4-byte field at 0, an 8-byte BLOB at 5 and a 2-byte field at 14
    // give bytes 0 to 4 copied, 5 to 13 zeroed and 14 to 16 copied.
    if (field.Offset > written)
      std::memset(out + (written - first), 0, field.Offset - written);
    std::memcpy(out + (field.Offset - first), record + field.Offset, end - field.Offset);
    written = end;
  }
  if (written != 0) {
    if (written < physicalRecordSize)
      std::memset(out + (written - first), 0, physicalRecordSize - written);
    return;
  }
  std::fill(bytes.begin(), bytes.end(), 0);
  for (const auto& entry : fields) {
    const TFieldDefinition& field = FieldOf(entry);
    if (covered(field, end))
      std::memcpy(out + (field.Offset - first), record + field.Offset, end - field.Offset);
  }
}

template <typename Fields>
bool HashBytesLieInRecord(const Fields& fields, size_t physicalRecordSize, bool hasBlobFields,
                          bool isResultSet) {
  const size_t first = record_layout::kFirstField;
  if (physicalRecordSize <= first)
    return false;
  if (!hasBlobFields && !isResultSet)
    return true;
  // Every field counts and each starts where the one before it ends, the last ending at the
  // record's end: nothing is zeroed and nothing moves.
  size_t next = first;
  for (const auto& entry : fields) {
    const TFieldDefinition& field = FieldOf(entry);
    if (field.DataType == dtBlob || field.Hidden || field.Offset != next)
      return false;
    next = static_cast<size_t>(field.Offset) + 1u + field.DataSize;
  }
  return next == physicalRecordSize;
}

} // namespace

// True means that the record's bytes from kFirstField to its end are the very bytes
// GetRecordHashBytes would give, so they can be hashed without a copy.
bool RecordHashBytesLieInRecord(const std::vector<TFieldDefinition>& fields, size_t physicalRecordSize,
                                bool hasBlobFields, bool isResultSet) {
  return HashBytesLieInRecord(fields, physicalRecordSize, hasBlobFields, isResultSet);
}

// Gives the end of the last field if everything up to there can be hashed in place, else 0. A last
// field at Offset 40 with DataSize 4 gives 45; in a record of 48 bytes, 45 to 47 are left for
// RecordHashInput to test in each record.
size_t RecordHashFieldsEnd(const TRecordFields& fields, size_t physicalRecordSize, bool hasBlobFields,
                           bool isResultSet) {
  if (fields.empty())
    return 0;
  const TFieldDefinition& last = *fields.back();
  const size_t end = std::min(physicalRecordSize, static_cast<size_t>(last.Offset) + 1u + last.DataSize);
  return HashBytesLieInRecord(fields, end, hasBlobFields, isResultSet) ? end : 0;
}

void GetRecordHashBytes(const TRecordFields& fields, const uint8_t* record, size_t physicalRecordSize,
                        bool hasBlobFields, bool isResultSet, std::vector<uint8_t>& bytes) {
  HashBytesOf(fields, record, physicalRecordSize, hasBlobFields, isResultSet, bytes);
}

void GetRecordHashBytes(const std::vector<TFieldDefinition>& fields, const uint8_t* record,
                        size_t physicalRecordSize, bool hasBlobFields, bool isResultSet,
                        std::vector<uint8_t>& bytes) {
  HashBytesOf(fields, record, physicalRecordSize, hasBlobFields, isResultSet, bytes);
}

TMD5Digest CalcRecordHash(const TRecordFields& fields, const uint8_t* record, size_t physicalRecordSize,
                          bool hasBlobFields, bool isResultSet) {
  std::vector<uint8_t> bytes;
  return CalcRecordHash(fields, record, physicalRecordSize, hasBlobFields, isResultSet, bytes);
}

// The result points into `record` or `scratch` and holds only while that buffer is unchanged.
// `fieldsEnd` has to come from RecordHashFieldsEnd for the same fields, size and flags, or be 0,
// which forces the copy for BLOB tables and result sets.
TMD5Input RecordHashInput(const TRecordFields& fields, const uint8_t* record, size_t physicalRecordSize,
                          bool hasBlobFields, bool isResultSet, size_t fieldsEnd,
                          std::vector<uint8_t>& scratch) {
  const size_t first = record_layout::kFirstField;
  if (physicalRecordSize <= first)
    return TMD5Input{record + first, 0};
  // HashBytesOf zeroes everything past the last field, so the record can stand in for the copy
  // only if those bytes are zero already.
  const bool inPlace = (!hasBlobFields && !isResultSet) ||
                       (fieldsEnd != 0 && std::all_of(record + fieldsEnd, record + physicalRecordSize,
                                                      [](uint8_t byte) { return byte == 0; }));
  if (inPlace)
    return TMD5Input{record + first, physicalRecordSize - first};
  HashBytesOf(fields, record, physicalRecordSize, hasBlobFields, isResultSet, scratch);
  return TMD5Input{scratch.data(), scratch.size()}; // never empty here: the record has field bytes
}

TMD5Digest CalcRecordHash(const TRecordFields& fields, const uint8_t* record, size_t physicalRecordSize,
                          bool hasBlobFields, bool isResultSet, std::vector<uint8_t>& scratch) {
  // Passing 0 for `fieldsEnd` is right for any field layout, at the price of the copy. A record
  // without field bytes gets the hash of an empty input.
  const TMD5Input input =
      RecordHashInput(fields, record, physicalRecordSize, hasBlobFields, isResultSet, 0, scratch);
  return MD5Buffer(input.Bytes, input.Count);
}

} // namespace qorvan
