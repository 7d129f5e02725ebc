#pragma once

// The data file of a table: its header, its field definitions and its records. This header is the
// one home of the format: every offset and size below is the one written to disk.
//
//   file:    header (512) | field definitions (768 x FieldCount) | record 1 | record 2 | ...
//
//   header:  UpdateStamp (4) | zero (4) | VersionNum (1) | FileSignature (16) | NextFreeRecord (4)
//            | NextEndingRecord (4) | LastRecordID (4) | LastAutoIncID (4) | RecordCount (4)
//            | RecordLength (2) | FieldCount (2) | BlobFieldCount (2) | BlobBlockSize (4)
//            | LastBlobSignature (4) | IndexPageSize (4) | LastUpdated (8, double)
//            | Description (101, length byte + 100) | Encrypted (1) | Digest (16) | LocaleID (4)
//            | UserMajorVersion (2) | UserMinorVersion (2) | IsDirty (1) | zero (314)
//
//   field:   FieldNum (2) | FieldName (61) | Description (101) | DataType (1) | SubType (1)
//            | Length (2) | Decimals (1) | DataSize (2) | DataDecimals (1) | Offset (2) | Required (1)
//            | CharCase (1) | Minimum (101) | Maximum (101) | Default (101) | Compression (1)
//            | ExpressionField (1)* | ExpressionTokens (4)* | Hidden (1) | FieldOrigin (101)*
//            | OriginFieldNum (2)* | FieldPos (2)* | FieldDatabaseOrigin (101)* | zero (76)
//            (* not stored in a table file: written as zeros there, filled for remote descriptions)
//
//   record:  status (1) | next free or own number (4) | record ID (4) | hash (16)
//            | per field: null flag (1) + DataSize bytes | zero padding to a multiple of 8

#include "engine/runtime/data_types.h"
#include "engine/storage/file_header_prefix.h"

#include <array>
#include <cstdint>
#include <string>

namespace qorvan {

// MD5 of the engine's default signature text "QORVAN_SIG": a file carrying it opens under an
// engine with any signature.
inline constexpr TFileDigest kDefaultSignatureDigest = {0x14, 0x46, 0xE7, 0x38, 0x74, 0xE3, 0x87, 0xB5,
                                                        0xBD, 0x53, 0xCF, 0x33, 0x1A, 0x39, 0x42, 0x33};

// Table format version written by this engine; versions below kFirstUnknownTableVersion are older
// table formats, the rest are not tables.
inline constexpr uint8_t kTableVersion = 6;
inline constexpr uint8_t kFirstUnknownTableVersion = 7;

// The stored LastUpdated is a date-time value (days since 1899-12-30) minus this offset.
inline constexpr double kLastUpdatedOffset = 693594.0;

namespace data_header {
inline constexpr size_t kSize = 512;
inline constexpr size_t kUpdateStamp = file_header_prefix::kUpdateStamp;
inline constexpr size_t kVersionNum = file_header_prefix::kVersionNum;
inline constexpr size_t kFileSignature = file_header_prefix::kFileSignature;
inline constexpr size_t kNextFreeRecord = file_header_prefix::kNextFree;
inline constexpr size_t kNextEndingRecord = file_header_prefix::kNextEnding;
inline constexpr size_t kLastRecordID = file_header_prefix::kEnd;
inline constexpr size_t kLastAutoIncID = 37;
inline constexpr size_t kRecordCount = 41;
inline constexpr size_t kRecordLength = 45;
inline constexpr size_t kFieldCount = 47;
inline constexpr size_t kBlobFieldCount = 49;
inline constexpr size_t kBlobBlockSize = 51;
inline constexpr size_t kLastBlobSignature = 55;
inline constexpr size_t kIndexPageSize = 59;
inline constexpr size_t kLastUpdated = 63;
inline constexpr size_t kDescription = 71;
inline constexpr size_t kDescriptionWidth = 101;
inline constexpr size_t kEncrypted = 172;
inline constexpr size_t kDigest = 173;
inline constexpr size_t kLocaleID = 189;
inline constexpr size_t kUserMajorVersion = 193;
inline constexpr size_t kUserMinorVersion = 195;
inline constexpr size_t kIsDirty = 197;
inline constexpr size_t kEmptySpace2 = 198;
static_assert(kDescription + kDescriptionWidth == kEncrypted);
static_assert(kEmptySpace2 + 314 == kSize);
} // namespace data_header

namespace field_definition {
inline constexpr size_t kSize = 768;
inline constexpr size_t kFieldNum = 0;
inline constexpr size_t kFieldName = 2;
inline constexpr size_t kFieldNameWidth = 61;
inline constexpr size_t kDescription = 63;
inline constexpr size_t kDescriptionWidth = 101;
inline constexpr size_t kDataType = 164;
inline constexpr size_t kSubType = 165;
inline constexpr size_t kLength = 166;
inline constexpr size_t kDecimals = 168;
inline constexpr size_t kDataSize = 169;
inline constexpr size_t kDataDecimals = 171;
inline constexpr size_t kOffset = 172;
inline constexpr size_t kRequired = 174;
inline constexpr size_t kCharCase = 175;
inline constexpr size_t kMinimum = 176;
inline constexpr size_t kMaximum = 277;
inline constexpr size_t kDefault = 378;
inline constexpr size_t kValueTextWidth = 101;
inline constexpr size_t kCompression = 479;
inline constexpr size_t kExpressionField = 480;
inline constexpr size_t kExpressionTokens = 481;
inline constexpr size_t kHidden = 485;
inline constexpr size_t kFieldOrigin = 486;
inline constexpr size_t kOriginWidth = 101;
inline constexpr size_t kOriginFieldNum = 587;
inline constexpr size_t kFieldPos = 589;
inline constexpr size_t kFieldDatabaseOrigin = 591;
inline constexpr size_t kEmptySpace = 692;
static_assert(kFieldName + kFieldNameWidth == kDescription);
static_assert(kDefault + kValueTextWidth == kCompression);
static_assert(kFieldDatabaseOrigin + kOriginWidth == kEmptySpace);
static_assert(kEmptySpace + 76 == kSize);
} // namespace field_definition

namespace record_layout {
inline constexpr size_t kStatus = 0;
inline constexpr size_t kNumber = 1; // next free record (deleted) or the record's own number (active)
inline constexpr size_t kRecordID = 5;
inline constexpr size_t kHash = 9;
inline constexpr size_t kFirstField = 25;
inline constexpr size_t kMaxRecordLength = 65534;
inline constexpr uint8_t kActive = 0;
inline constexpr uint8_t kDeleted = 1;
inline constexpr uint8_t kCachedUpdate = 3;
} // namespace record_layout

inline constexpr int kMaxFieldCount = 1024;
inline constexpr int kMaxBlobFieldCount = 256;
inline constexpr int kMaxFieldNameLength = 60;
inline constexpr int kMaxDescriptionLength = 100;

// Subtype of the hidden RecordHash field.
inline constexpr uint8_t stRecordHash = 100;

// Numbers of the two hidden fields every data file has.
inline constexpr uint16_t kRecordIDFieldNum = 65535;
inline constexpr uint16_t kRecordHashFieldNum = 65534;

// The header of a data file, decoded. Integers keep the widths they have on disk.
struct TDataHeader {
  int32_t UpdateStamp = 0;
  uint8_t VersionNum = 0;
  TFileDigest FileSignature{};
  int32_t NextFreeRecord = 0;
  int32_t NextEndingRecord = 0;
  int32_t LastRecordID = 0;
  int32_t LastAutoIncID = 0;
  int32_t RecordCount = 0;
  uint16_t RecordLength = 0;
  uint16_t FieldCount = 0;
  uint16_t BlobFieldCount = 0;
  int32_t BlobBlockSize = 0;
  int32_t LastBlobSignature = 0;
  int32_t IndexPageSize = 0;
  double LastUpdated = 0; // as stored: date-time minus kLastUpdatedOffset
  std::string Description;
  bool Encrypted = false;
  TFileDigest Digest{};
  int32_t LocaleID = 0;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  bool IsDirty = false;
};

// One field definition, decoded. The fields after Compression that a table file does not store
// describe parameters and result columns (computed fields, origins).
struct TFieldDefinition {
  uint16_t FieldNum = 0;
  std::string FieldName;
  std::string Description;
  uint8_t DataType = dtUnknown;
  uint8_t SubType = stPlain;
  uint16_t Length = 0;
  uint8_t Decimals = 0;
  uint16_t DataSize = 0;
  uint8_t DataDecimals = 0;
  uint16_t Offset = 0;
  bool Required = false;
  uint8_t CharCase = 0;
  std::string Minimum;
  std::string Maximum;
  std::string Default;
  uint8_t Compression = 0;
  // Not stored in table files.
  bool ExpressionField = false;
  const void* ExpressionTokens = nullptr; // in memory only, never written
  bool Hidden = false;
  std::string FieldOrigin;
  uint16_t OriginFieldNum = 0;
  uint16_t FieldPos = 0;
  std::string FieldDatabaseOrigin;
};

inline bool IsAutoInc(const TFieldDefinition& field) {
  return field.DataType == dtInteger && field.SubType == stAutoInc;
}

// Writes the 512 header bytes field by field; reserved bytes are zero.
void EncodeDataHeader(const TDataHeader& header, uint8_t* dst);
// Reads 512 header bytes. Counts are returned as found; checking them is the data file's job.
TDataHeader DecodeDataHeader(const uint8_t* src);

// Whether an encoded definition carries the fields a table file does not store.
enum class TDefinitionForm { Stored, Full };

// Writes 768 bytes; with TDefinitionForm::Stored the fields a table file does not keep are zero.
void EncodeFieldDefinition(const TFieldDefinition& field, uint8_t* dst,
                           TDefinitionForm form = TDefinitionForm::Stored);
// Reads 768 bytes; with TDefinitionForm::Stored the fields a table file does not keep stay empty.
TFieldDefinition DecodeFieldDefinition(const uint8_t* src, TDefinitionForm form = TDefinitionForm::Stored);

// Bytes a value of the type takes in a record (without its null flag); 0 for an unknown type.
uint16_t FieldDataSize(uint8_t dataType, uint8_t subType, uint16_t length);

// Record length for the definitions: 25 + sum of (DataSize + 1) over stored fields, rounded up to a
// multiple of 8. Returned 64-bit so that a caller can compare it with kMaxRecordLength.
int64_t ComputeRecordLength(const TFieldDefinition* fields, size_t count);

// Gives each stored field its DataSize, DataDecimals and Offset (25, then + DataSize + 1) and returns
// the record length as ComputeRecordLength does.
int64_t LayOutFields(TFieldDefinition* fields, size_t count);

// The two hidden definitions of every data file.
TFieldDefinition RecordIDFieldDefinition();
TFieldDefinition RecordHashFieldDefinition();

} // namespace qorvan
