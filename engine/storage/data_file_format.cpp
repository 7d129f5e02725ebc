/*
 * Turns a table's header and field definitions into their fixed-size disk images and back, and
 * works out where fields lie in a record. The encoders and decoders mirror each other through
 * shared offset constants, so a change to one side has to be made on the other. FieldDataSize is
 * the one source of value widths: ComputeRecordLength sums them, while LayOutFields also writes
 * them into the definitions. Limits are left for the caller to check.
 */
#include "engine/storage/data_file_format.h"

#include "engine/runtime/coding.h"

#include <cstring>

namespace qorvan {

using TDataHeaderPrefix = THeaderPrefixCodec<TDataHeader, &TDataHeader::NextFreeRecord,
                                             &TDataHeader::NextEndingRecord, data_header::kIsDirty>;

void EncodeDataHeader(const TDataHeader& h, uint8_t* dst) {
  using namespace data_header;
  // Has to come before the puts: bytes 198 to 511 are written by nothing below, and without the
  // clear they would carry whatever dst held to disk.
  std::memset(dst, 0, kSize);
  TDataHeaderPrefix::Encode(h, dst);
  PutInt32(dst + kLastRecordID, h.LastRecordID);
  PutInt32(dst + kLastAutoIncID, h.LastAutoIncID);
  PutInt32(dst + kRecordCount, h.RecordCount);
  PutFixed16(dst + kRecordLength, h.RecordLength);
  PutFixed16(dst + kFieldCount, h.FieldCount);
  PutFixed16(dst + kBlobFieldCount, h.BlobFieldCount);
  PutInt32(dst + kBlobBlockSize, h.BlobBlockSize);
  PutInt32(dst + kLastBlobSignature, h.LastBlobSignature);
  PutInt32(dst + kIndexPageSize, h.IndexPageSize);
  PutDouble(dst + kLastUpdated, h.LastUpdated);
  PutShortString(dst + kDescription, kDescriptionWidth, h.Description);
  dst[kEncrypted] = h.Encrypted ? 1 : 0;
  std::memcpy(dst + kDigest, h.Digest.data(), h.Digest.size());
  PutInt32(dst + kLocaleID, h.LocaleID);
  PutFixed16(dst + kUserMajorVersion, h.UserMajorVersion);
  PutFixed16(dst + kUserMinorVersion, h.UserMinorVersion);
}

TDataHeader DecodeDataHeader(const uint8_t* src) {
  using namespace data_header;
  TDataHeader h;
  TDataHeaderPrefix::Decode(src, h);
  h.LastRecordID = GetInt32(src + kLastRecordID);
  h.LastAutoIncID = GetInt32(src + kLastAutoIncID);
  h.RecordCount = GetInt32(src + kRecordCount);
  h.RecordLength = GetFixed16(src + kRecordLength);
  h.FieldCount = GetFixed16(src + kFieldCount);
  h.BlobFieldCount = GetFixed16(src + kBlobFieldCount);
  h.BlobBlockSize = GetInt32(src + kBlobBlockSize);
  h.LastBlobSignature = GetInt32(src + kLastBlobSignature);
  h.IndexPageSize = GetInt32(src + kIndexPageSize);
  h.LastUpdated = GetDouble(src + kLastUpdated);
  h.Description = GetShortString(src + kDescription, kDescriptionWidth);
  // Any nonzero byte reads as true; encoding the header again turns it into 1.
  h.Encrypted = src[kEncrypted] != 0;
  std::memcpy(h.Digest.data(), src + kDigest, h.Digest.size());
  h.LocaleID = GetInt32(src + kLocaleID);
  h.UserMajorVersion = GetFixed16(src + kUserMajorVersion);
  h.UserMinorVersion = GetFixed16(src + kUserMinorVersion);
  return h;
}

void EncodeFieldDefinition(const TFieldDefinition& f, uint8_t* dst, TDefinitionForm form) {
  using namespace field_definition;
  std::memset(dst, 0, kSize);
  PutFixed16(dst + kFieldNum, f.FieldNum);
  PutShortString(dst + kFieldName, kFieldNameWidth, f.FieldName);
  PutShortString(dst + kDescription, kDescriptionWidth, f.Description);
  dst[kDataType] = f.DataType;
  dst[kSubType] = f.SubType;
  PutFixed16(dst + kLength, f.Length);
  dst[kDecimals] = f.Decimals;
  PutFixed16(dst + kDataSize, f.DataSize);
  dst[kDataDecimals] = f.DataDecimals;
  PutFixed16(dst + kOffset, f.Offset);
  dst[kRequired] = f.Required ? 1 : 0;
  dst[kCharCase] = f.CharCase;
  PutShortString(dst + kMinimum, kValueTextWidth, f.Minimum);
  PutShortString(dst + kMaximum, kValueTextWidth, f.Maximum);
  PutShortString(dst + kDefault, kValueTextWidth, f.Default);
  dst[kCompression] = f.Compression;
  dst[kHidden] = f.Hidden ? 1 : 0;
  // In the Stored form these bytes keep the zeros of the memset. ExpressionTokens, bytes 481 to
  // 484, stays zero in both forms: it is a pointer that means nothing outside this process.
  if (form == TDefinitionForm::Full) {
    dst[kExpressionField] = f.ExpressionField ? 1 : 0;
    PutShortString(dst + kFieldOrigin, kOriginWidth, f.FieldOrigin);
    PutFixed16(dst + kOriginFieldNum, f.OriginFieldNum);
    PutFixed16(dst + kFieldPos, f.FieldPos);
    PutShortString(dst + kFieldDatabaseOrigin, kOriginWidth, f.FieldDatabaseOrigin);
  }
}

TFieldDefinition DecodeFieldDefinition(const uint8_t* src, TDefinitionForm form) {
  using namespace field_definition;
  TFieldDefinition f;
  f.FieldNum = GetFixed16(src + kFieldNum);
  f.FieldName = GetShortString(src + kFieldName, kFieldNameWidth);
  f.Description = GetShortString(src + kDescription, kDescriptionWidth);
  f.DataType = src[kDataType];
  f.SubType = src[kSubType];
  f.Length = GetFixed16(src + kLength);
  f.Decimals = src[kDecimals];
  f.DataSize = GetFixed16(src + kDataSize);
  f.DataDecimals = src[kDataDecimals];
  f.Offset = GetFixed16(src + kOffset);
  f.Required = src[kRequired] != 0;
  f.CharCase = src[kCharCase];
  f.Minimum = GetShortString(src + kMinimum, kValueTextWidth);
  f.Maximum = GetShortString(src + kMaximum, kValueTextWidth);
  f.Default = GetShortString(src + kDefault, kValueTextWidth);
  f.Compression = src[kCompression];
  f.Hidden = src[kHidden] != 0;
  if (form == TDefinitionForm::Full) {
    f.ExpressionField = src[kExpressionField] != 0;
    f.FieldOrigin = GetShortString(src + kFieldOrigin, kOriginWidth);
    f.OriginFieldNum = GetFixed16(src + kOriginFieldNum);
    f.FieldPos = GetFixed16(src + kFieldPos);
    f.FieldDatabaseOrigin = GetShortString(src + kFieldDatabaseOrigin, kOriginWidth);
  }
  return f;
}

uint16_t FieldDataSize(uint8_t dataType, uint8_t subType, uint16_t length) {
  switch (dataType) {
  case dtString:
    // A wide string's length is capped well below this by the header check; the arithmetic is
    // done wide and clamped so a damaged length cannot wrap.
    {
      // Only the characters double, not the extra byte: length 20 gives 41 when wide and 21 when
      // plain. A wide length of 40000 gives 80001 and returns 65535, where the bare cast would
      // return 14465.
      uint32_t size = (subType == stWideChar ? 2u * length : length) + 1u;
      return static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size);
    }
  case dtDate:
  case dtInteger:
  case dtTime:
    return 4;
  case dtBlob:
  case dtFloat:
  case dtTimeStamp:
  case dtLargeInt:
    return 8;
  case dtBoolean:
  case dtSmallInt:
  case dtWord:
    return 2;
  case dtBcd:
    return 34;
  case dtBytes:
  case dtVarBytes:
    return length;
  default:
    // Such a field still costs one byte in a record, since the callers add the null flag to this
    // 0.
    return 0;
  }
}

static int64_t RoundUpTo8(int64_t value) {
  return (value + 7) / 8 * 8;
}

// Takes widths from the type and Length, not from DataSize, so it can run before LayOutFields. An
// integer and a plain string of length 20 give 25 + 5 + 22 = 52, rounded up to 56; no fields at
// all give 32.
int64_t ComputeRecordLength(const TFieldDefinition* fields, size_t count) {
  int64_t offset = record_layout::kFirstField;
  for (size_t i = 0; i < count; ++i)
    if (!fields[i].ExpressionField)
      offset += FieldDataSize(fields[i].DataType, fields[i].SubType, fields[i].Length) + 1;
  return RoundUpTo8(offset);
}

int64_t LayOutFields(TFieldDefinition* fields, size_t count) {
  int64_t offset = record_layout::kFirstField;
  for (size_t i = 0; i < count; ++i) {
    TFieldDefinition& f = fields[i];
    f.DataSize = FieldDataSize(f.DataType, f.SubType, f.Length);
    f.DataDecimals = f.Decimals;
    // An expression field gets its DataSize but takes no room in the record; its Offset stays as
    // it came in.
    if (f.ExpressionField)
      continue;
    // Offset points at the null flag, with the value one byte on: an integer followed by a string
    // get 25 and 30. Past 65535 the stored offset sticks while the running total goes on, so check
    // the returned length before using the offsets.
    f.Offset = static_cast<uint16_t>(offset > 0xFFFF ? 0xFFFF : offset);
    offset += f.DataSize + 1;
  }
  return RoundUpTo8(offset);
}

TFieldDefinition RecordIDFieldDefinition() {
  TFieldDefinition f;
  f.FieldNum = kRecordIDFieldNum;
  f.FieldName = "RecordID";
  f.DataType = dtInteger;
  f.DataSize = 4;
  // Here the offset is that of the value itself, as the record layout has no null flag for this
  // field.
  f.Offset = record_layout::kRecordID;
  return f;
}

TFieldDefinition RecordHashFieldDefinition() {
  TFieldDefinition f;
  f.FieldNum = kRecordHashFieldNum;
  f.FieldName = "RecordHash";
  f.DataType = dtBytes;
  f.SubType = stRecordHash;
  f.Length = 16;
  // The same as FieldDataSize gives for dtBytes of length 16; from offset 9 the hash ends at 25,
  // where the first field starts.
  f.DataSize = 16;
  f.Offset = record_layout::kHash;
  return f;
}

} // namespace qorvan
