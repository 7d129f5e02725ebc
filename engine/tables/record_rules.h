#pragma once

// The rules a record obeys before it is written: default values of a new record, the required /
// minimum / maximum checks, auto-increment values, record IDs and the MD5 record hash. The routines
// work on a record buffer and the table's physical field definitions in position order; the counters
// (LastAutoIncID, LastRecordID) are the data header's, passed by reference so the caller decides when
// the header changes. Stateless; any thread.

#include "engine/runtime/engine_error.h"
#include "engine/runtime/md5.h"
#include "engine/storage/data_file_format.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qorvan {

// The physical fields of a table in position order.
using TRecordFields = std::vector<const TFieldDefinition*>;

// Converts a default, minimum or maximum text into the field's value bytes (DataSize bytes at
// `value`): CURRENT_GUID, CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP (without case) where the
// type allows them, else the text read as a literal of the type (point as decimal separator, dates
// yyyy-mm-dd). Text and bytes fields take the text itself. Raises EConvertError for a text that does
// not read. False for a BLOB field (no value).
bool ConvertValueText(const TFieldDefinition& field, std::string_view text, uint8_t* value);

// Zeroes recordSize bytes, then writes each non-BLOB field's Default text (when not empty).
void InitRecordDefaults(const TRecordFields& fields, uint8_t* record, size_t recordSize, uint32_t localeID);

// Raises 9732 for a required field that is null, 9730 for a value below its Minimum and 9731 for one
// above its Maximum (an empty text is compared as the empty string). `context` names the table; the
// field name is added. Bounds that do not read raise EConvertError.
void CheckRecordValidity(const TRecordFields& fields, const uint8_t* record, uint32_t localeID,
                         const TErrorContext& context);
bool HasValidityChecks(const TRecordFields& fields);

// Auto-increment fields (integer with the auto-increment subtype). Without `increment`, a null field
// gets the successor of lastAutoIncID (after 2147483647 comes 1); a value given is kept. With
// `increment` (the record is being stored), lastAutoIncID := the field's value when it stood at
// 2147483647, else the greater of both.
void SetAutoIncFields(const TRecordFields& fields, uint8_t* record, bool increment, int32_t& lastAutoIncID);
bool HasAutoIncFields(const TRecordFields& fields);

// Record ID of a stored record: with `increment` lastRecordID := the greater of it and the record's ID,
// or the record's ID once lastRecordID reached the top (the wrap); without, the record gets the
// successor of lastRecordID (unless `suppress`). lastRecordID itself moves only with `increment`.
void SetRecordID(uint8_t* record, bool increment, int32_t& lastRecordID, bool suppress = false);

// The MD5 digest of the record's field bytes (from byte 25 to physicalRecordSize - 1). With BLOB fields
// or for a result set only the fields that are neither BLOBs nor hidden count: the others read as
// zeros, so BLOB references never change the hash.
TMD5Digest CalcRecordHash(const TRecordFields& fields, const uint8_t* record, size_t physicalRecordSize,
                          bool hasBlobFields, bool isResultSet);
// The same, gathering the digested bytes in `scratch` where they need gathering (kept by a caller that
// hashes record after record).
TMD5Digest CalcRecordHash(const TRecordFields& fields, const uint8_t* record, size_t physicalRecordSize,
                          bool hasBlobFields, bool isResultSet, std::vector<uint8_t>& scratch);
// The bytes CalcRecordHash digests, into `bytes` (resized to them): two records hash alike whenever
// these are equal. The second form takes a cursor's own field definitions.
void GetRecordHashBytes(const TRecordFields& fields, const uint8_t* record, size_t physicalRecordSize,
                        bool hasBlobFields, bool isResultSet, std::vector<uint8_t>& bytes);
void GetRecordHashBytes(const std::vector<TFieldDefinition>& fields, const uint8_t* record,
                        size_t physicalRecordSize, bool hasBlobFields, bool isResultSet,
                        std::vector<uint8_t>& bytes);
// Whether those bytes are the record's own from byte 25 to physicalRecordSize - 1 (every field counts
// and they lie end to end over them), so that a caller may take them where they lie.
bool RecordHashBytesLieInRecord(const std::vector<TFieldDefinition>& fields, size_t physicalRecordSize,
                                bool hasBlobFields, bool isResultSet);
// Where the fields end when every one counts and they lie end to end from byte 25 on, else 0. Then the
// bytes CalcRecordHash digests are the record's own from byte 25 to physicalRecordSize - 1 whenever
// the bytes from that end on are zeros (as a record made by InitRecord keeps them).
size_t RecordHashFieldsEnd(const TRecordFields& fields, size_t physicalRecordSize, bool hasBlobFields,
                           bool isResultSet);
// The bytes CalcRecordHash digests: the record's own where they lie (always without BLOBs outside a
// result; else when `fieldsEnd`, from RecordHashFieldsEnd, is set and the bytes after it are zeros),
// otherwise gathered into `scratch`.
TMD5Input RecordHashInput(const TRecordFields& fields, const uint8_t* record, size_t physicalRecordSize,
                          bool hasBlobFields, bool isResultSet, size_t fieldsEnd,
                          std::vector<uint8_t>& scratch);

} // namespace qorvan
