#pragma once

// Reading and writing the parts of a record buffer: the record header (status, record number, record
// ID, hash), the BLOB reference and signature of a BLOB field, and one field's value by its definition.
// The buffer layout is the data file's (data_file_format.h): a field's null byte sits at its Offset and
// its DataSize value bytes follow. None of these routines checks the buffer's size: the caller passes
// a buffer of the table's record size and definitions of that table. Stateless; any thread.

#include "engine/runtime/md5.h"
#include "engine/storage/data_file_format.h"

#include <cstdint>

namespace qorvan {

uint8_t GetRecordStatus(const uint8_t* record);
// A record a cursor shows: active, or inserted or changed in a cached-updates table.
inline bool RecordIsLive(const uint8_t* record) {
  return record[record_layout::kStatus] == record_layout::kActive ||
         record[record_layout::kStatus] == record_layout::kCachedUpdate;
}
void PutRecordStatus(uint8_t* record, uint8_t status);
int32_t GetRecordNo(const uint8_t* record);
void PutRecordNo(uint8_t* record, int32_t number);
int32_t GetRecordID(const uint8_t* record);
void PutRecordID(uint8_t* record, int32_t id);
TMD5Digest GetRecordHash(const uint8_t* record);
void PutRecordHash(uint8_t* record, const TMD5Digest& hash);

// A BLOB field's 4-byte value: 0 or more is the first block of its chain, below 0 minus the handle of
// an open BLOB buffer. The signature is the 4 bytes after it.
int32_t GetBlobReference(const TFieldDefinition& field, const uint8_t* record);
void PutBlobReference(const TFieldDefinition& field, uint8_t* record, int32_t reference);
int32_t GetBlobSignature(const TFieldDefinition& field, const uint8_t* record);
void PutBlobSignature(const TFieldDefinition& field, uint8_t* record, int32_t signature);

// The null byte: true when the field has no value.
inline bool FieldIsNull(const TFieldDefinition& field, const uint8_t* record) {
  return record[field.Offset] == 0;
}
void SetFieldNotNull(const TFieldDefinition& field, uint8_t* record, bool hasValue);
// The field's value bytes inside the record.
inline uint8_t* FieldData(const TFieldDefinition& field, uint8_t* record) {
  return record + field.Offset + 1;
}
inline const uint8_t* FieldData(const TFieldDefinition& field, const uint8_t* record) {
  return record + field.Offset + 1;
}

// Copies the raw value out (4 bytes for a BLOB field, else DataSize bytes) when `value` is given;
// isBlank := the field is null.
void GetFieldValue(const TFieldDefinition& field, const uint8_t* record, uint8_t* value, bool& isBlank);

// Writes one value into the record. No value (null) zeroes the value bytes (a BLOB keeps its
// reference) and marks the field null. Text is cut to DataSize - 1 characters, loses its trailing
// blanks unless the field is a fixed CHAR, is folded to lower (CharCase 1) or upper case (CharCase 2)
// with the locale, and is null when it ends up empty. A BLOB reference that is a handle (below 0)
// makes the field null exactly when `blobEmpty`; a block number leaves the null byte alone. Booleans
// are stored as 0 or 1. Other types are copied as they are.
void PutFieldValue(const TFieldDefinition& field, uint8_t* record, const uint8_t* value, bool blobEmpty,
                   uint32_t localeID);

} // namespace qorvan
