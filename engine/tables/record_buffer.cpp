/*
 * Reads and writes the parts of a record buffer in place: the header values at the offsets of
 * record_layout, and a field through its null byte and the value bytes behind it. PutFieldValue
 * applies the rules of the field's type, hands text to PutText and keeps null byte and value in
 * step. The other routines are plain copies; the BLOB setters, for instance, leave the null byte
 * to the caller. Nothing is kept between calls.
 */
#include "engine/tables/record_buffer.h"

#include "engine/runtime/coding.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/value_normalise.h"

#include <cstring>
#include <string>

namespace qorvan {

uint8_t GetRecordStatus(const uint8_t* record) {
  return record[record_layout::kStatus];
}
void PutRecordStatus(uint8_t* record, uint8_t status) {
  record[record_layout::kStatus] = status;
}
int32_t GetRecordNo(const uint8_t* record) {
  return GetInt32(record + record_layout::kNumber);
}
void PutRecordNo(uint8_t* record, int32_t number) {
  PutInt32(record + record_layout::kNumber, number);
}
int32_t GetRecordID(const uint8_t* record) {
  return GetInt32(record + record_layout::kRecordID);
}
void PutRecordID(uint8_t* record, int32_t id) {
  PutInt32(record + record_layout::kRecordID, id);
}

TMD5Digest GetRecordHash(const uint8_t* record) {
  TMD5Digest hash;
  std::memcpy(hash.data(), record + record_layout::kHash, kMD5DigestSize);
  return hash;
}

void PutRecordHash(uint8_t* record, const TMD5Digest& hash) {
  std::memcpy(record + record_layout::kHash, hash.data(), kMD5DigestSize);
}

int32_t GetBlobReference(const TFieldDefinition& field, const uint8_t* record) {
  return GetInt32(FieldData(field, record));
}
void PutBlobReference(const TFieldDefinition& field, uint8_t* record, int32_t reference) {
  PutInt32(FieldData(field, record), reference);
}
int32_t GetBlobSignature(const TFieldDefinition& field, const uint8_t* record) {
  return GetInt32(FieldData(field, record) + 4);
}
void PutBlobSignature(const TFieldDefinition& field, uint8_t* record, int32_t signature) {
  PutInt32(FieldData(field, record) + 4, signature);
}

// Changes the flag alone: the value bytes of a field marked null here stay as they were.
void SetFieldNotNull(const TFieldDefinition& field, uint8_t* record, bool hasValue) {
  record[field.Offset] = hasValue ? 1 : 0;
}

void GetFieldValue(const TFieldDefinition& field, const uint8_t* record, uint8_t* value, bool& isBlank) {
  isBlank = FieldIsNull(field, record);
  // The bytes are copied for a null field too, so the caller has to look at isBlank before using
  // them.
  if (value != nullptr)
    std::memcpy(value, FieldData(field, record), field.DataType == dtBlob ? 4 : field.DataSize);
}

namespace {

void PutText(const TFieldDefinition& field, uint8_t* record, const uint8_t* value, uint32_t localeID) {
  uint8_t* data = FieldData(field, record);
  // Cleared before the copy so that no tail of a longer old text stays behind the new one; `value`
  // therefore must not point into this field's own bytes.
  std::memset(data, 0, field.DataSize);
  const size_t room = field.DataSize > 0 ? field.DataSize - 1u : 0u;
  // The text ends at its terminator or where the field's room does (a scan of many bytes at a time).
  size_t length = strnlen(reinterpret_cast<const char*>(value), room);
  // With DataSize 6, 'ab  ' is stored as 'ab' and '   ' as nothing, hence null; a fixed CHAR keeps
  // the blanks in both and is not null.
  if (field.SubType != stFixedChar) {
    while (length > 0 && value[length - 1] == ' ')
      --length;
  }
  if (field.CharCase != 1 && field.CharCase != 2) {
    std::memcpy(data, value, length);
    SetFieldNotNull(field, record, length > 0);
    return;
  }
  std::string text(reinterpret_cast<const char*>(value), length);
  if (field.CharCase == ccLower)
    LowerCaseLocale(localeID, text);
  else
    UpperCaseLocale(localeID, text);
  std::memcpy(data, text.data(), text.size());
  SetFieldNotNull(field, record, !text.empty());
}

} // namespace

void PutFieldValue(const TFieldDefinition& field, uint8_t* record, const uint8_t* value, bool blobEmpty,
                   uint32_t localeID) {
  uint8_t* data = FieldData(field, record);
  if (value == nullptr) {
    if (field.DataType != dtBlob)
      std::memset(data, 0, field.DataSize);
    SetFieldNotNull(field, record, false);
    return;
  }
  switch (field.DataType) {
  case dtString:
    PutText(field, record, value, localeID);
    return;
  case dtBlob: {
    std::memcpy(data, value, 4);
    if (GetInt32(data) < 0)
      SetFieldNotNull(field, record, !blobEmpty);
    return;
  }
  case dtBoolean:
    // One stored form per truth value keeps records of equal content equal byte for byte, which a
    // hash over the raw bytes needs.
    PutFixed16(data, NormalizeBoolean(GetFixed16(value)));
    SetFieldNotNull(field, record, true);
    return;
  default:
    std::memcpy(data, value, field.DataSize);
    SetFieldNotNull(field, record, true);
    return;
  }
}

} // namespace qorvan
