/*
 * Pins the stored bytes of the table header, field definitions, BLOB file header and block header
 * to literal offsets. The encoding tests fill a struct, encode it, compare slices of the raw
 * buffer and then decode that same buffer to show the way back. Multi-byte numbers are
 * little-endian throughout. Two further tests cover the sizes the layouts depend on: the width of
 * a field by type, and the record offsets built from those widths.
 */
#include "engine/storage/data_file_format.h"

#include "engine/storage/blob_file_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorvan {
namespace data_file_format_test {

// The range is not checked, so callers must keep from + count inside the buffer. A vector lets a
// failed comparison print both byte runs.
std::vector<uint8_t> Bytes(const uint8_t* data, size_t from, size_t count) {
  return std::vector<uint8_t>(data + from, data + from + count);
}

TEST(DataFileFormat, HeaderFieldsLandAtTheirOffsets) {
  TDataHeader h;
  h.UpdateStamp = 0x01020304;
  h.VersionNum = 6;
  h.FileSignature = kDefaultSignatureDigest;
  h.NextFreeRecord = 7;
  h.NextEndingRecord = 9;
  h.LastRecordID = -1;
  h.LastAutoIncID = 0x11;
  h.RecordCount = 3;
  h.RecordLength = 0x0130;
  h.FieldCount = 2;
  h.BlobFieldCount = 1;
  h.BlobBlockSize = 512;
  h.LastBlobSignature = 5;
  h.IndexPageSize = 4096;
  h.LastUpdated = 1.5;
  h.Description = "Stock";
  h.Encrypted = true;
  h.Digest.fill(0xAB);
  h.LocaleID = 1046;
  h.UserMajorVersion = 2;
  h.UserMinorVersion = 3;
  h.IsDirty = true;

  uint8_t raw[data_header::kSize];
  // With this filler, a byte the encoder skips shows up as 0xEE where the checks below expect a
  // zero.
  std::fill(std::begin(raw), std::end(raw), 0xEE);
  EncodeDataHeader(h, raw);

  EXPECT_EQ(Bytes(raw, 0, 9), (std::vector<uint8_t>{4, 3, 2, 1, 0, 0, 0, 0, 6}));
  EXPECT_EQ(Bytes(raw, 9, 16),
            std::vector<uint8_t>(kDefaultSignatureDigest.begin(), kDefaultSignatureDigest.end()));
  EXPECT_EQ(Bytes(raw, 25, 20), (std::vector<uint8_t>{7,    0,    0,    0, 9, 0, 0, 0, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0x11, 0, 0, 0, 3, 0, 0,    0}));
  // Three 16-bit numbers come first, then three 32-bit ones: 0x0130 gives 30 01, 512 gives 00 02
  // 00 00 and 4096 gives 00 10 00 00.
  EXPECT_EQ(Bytes(raw, 45, 18),
            (std::vector<uint8_t>{0x30, 0x01, 2, 0, 1, 0, 0, 2, 0, 0, 5, 0, 0, 0, 0, 0x10, 0, 0}));
  // The codec stores the double as given: 1.5 is 0x3FF8000000000000, low byte first.
  EXPECT_EQ(Bytes(raw, 63, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
  EXPECT_EQ(Bytes(raw, 71, 7), (std::vector<uint8_t>{5, 'S', 't', 'o', 'c', 'k', 0}));
  // The description takes one length byte and 100 characters from 71 on, which puts the encryption
  // flag at 172 and the 16 digest bytes at 173 to 188.
  EXPECT_EQ(raw[172], 1);
  EXPECT_EQ(raw[173], 0xAB);
  EXPECT_EQ(raw[188], 0xAB);
  EXPECT_EQ(Bytes(raw, 189, 9), (std::vector<uint8_t>{0x16, 0x04, 0, 0, 2, 0, 3, 0, 1}));
  EXPECT_EQ(Bytes(raw, 198, 314), std::vector<uint8_t>(314, 0));
  EXPECT_EQ(Bytes(raw, 4, 4), std::vector<uint8_t>(4, 0));

  TDataHeader back = DecodeDataHeader(raw);
  EXPECT_EQ(back.LastRecordID, -1);
  EXPECT_EQ(back.Description, "Stock");
  EXPECT_EQ(back.RecordLength, 0x130);
  EXPECT_EQ(back.LocaleID, 1046);
  EXPECT_TRUE(back.Encrypted && back.IsDirty);
  EXPECT_EQ(back.LastUpdated, 1.5);
}

TEST(DataFileFormat, DamagedShortStringLengthStaysInsideItsField) {
  uint8_t raw[data_header::kSize] = {};
  raw[data_header::kDescription] = 250; // more than the 100 characters the field holds
  raw[data_header::kEncrypted] = 'X';
  // Without the clamp, a length of 250 would carry the text past byte 171 into the encryption flag
  // and beyond.
  EXPECT_EQ(DecodeDataHeader(raw).Description.size(), 100u);
}

TEST(DataFileFormat, FieldDefinitionStoredAndFullForms) {
  TFieldDefinition f;
  f.FieldNum = 1;
  f.FieldName = "Codigo";
  f.Description = "Code";
  f.DataType = dtString;
  f.SubType = stFixedChar;
  f.Length = 10;
  f.DataSize = 11;
  f.Offset = 25;
  f.Required = true;
  f.CharCase = 1;
  f.Minimum = "A";
  f.Maximum = "Z";
  f.Default = "M";
  f.Compression = 6;
  f.ExpressionField = true;
  f.Hidden = true;
  f.FieldOrigin = "Origin";
  f.OriginFieldNum = 4;
  f.FieldPos = 1;
  f.FieldDatabaseOrigin = "db";

  uint8_t raw[field_definition::kSize];
  EncodeFieldDefinition(f, raw);
  EXPECT_EQ(Bytes(raw, 0, 9), (std::vector<uint8_t>{1, 0, 6, 'C', 'o', 'd', 'i', 'g', 'o'}));
  EXPECT_EQ(Bytes(raw, 63, 5), (std::vector<uint8_t>{4, 'C', 'o', 'd', 'e'}));
  EXPECT_EQ(Bytes(raw, 164, 12), (std::vector<uint8_t>{1, 31, 10, 0, 0, 11, 0, 0, 25, 0, 1, 1}));
  EXPECT_EQ(Bytes(raw, 176, 2), (std::vector<uint8_t>{1, 'A'}));
  EXPECT_EQ(Bytes(raw, 277, 2), (std::vector<uint8_t>{1, 'Z'}));
  EXPECT_EQ(Bytes(raw, 378, 2), (std::vector<uint8_t>{1, 'M'}));
  EXPECT_EQ(raw[479], 6);
  EXPECT_EQ(raw[485], 1);
  // What a table file does not keep is zero there.
  EXPECT_EQ(raw[480], 0);
  EXPECT_EQ(Bytes(raw, 486, 282), std::vector<uint8_t>(282, 0));

  // The same buffer is encoded again, so what changes below is what the full form adds: the
  // expression flag, the origin fields and the position.
  EncodeFieldDefinition(f, raw, TDefinitionForm::Full);
  EXPECT_EQ(raw[480], 1);
  EXPECT_EQ(Bytes(raw, 481, 4), std::vector<uint8_t>(4, 0)); // the compiled expression never leaves memory
  EXPECT_EQ(Bytes(raw, 486, 7), (std::vector<uint8_t>{6, 'O', 'r', 'i', 'g', 'i', 'n'}));
  EXPECT_EQ(Bytes(raw, 587, 4), (std::vector<uint8_t>{4, 0, 1, 0}));
  EXPECT_EQ(Bytes(raw, 591, 3), (std::vector<uint8_t>{2, 'd', 'b'}));
  EXPECT_EQ(Bytes(raw, 692, 76), std::vector<uint8_t>(76, 0));

  TFieldDefinition full = DecodeFieldDefinition(raw, TDefinitionForm::Full);
  EXPECT_EQ(full.FieldOrigin, "Origin");
  EXPECT_EQ(full.FieldPos, 1);
  // The stored form is the default, and it ignores the nonzero bytes that the full form left at
  // 480 and from 486 on.
  TFieldDefinition stored = DecodeFieldDefinition(raw);
  EXPECT_EQ(stored.FieldName, "Codigo");
  EXPECT_EQ(stored.Default, "M");
  EXPECT_TRUE(stored.Hidden);
  EXPECT_FALSE(stored.ExpressionField);
  EXPECT_EQ(stored.FieldOrigin, "");
}

TEST(DataFileFormat, DataSizeByType) {
  // Plain text needs one byte beyond its length, wide text two per character plus one: 10 gives 11
  // and 21. Byte types take the length as it is, and the unknown type takes no room even with a
  // length of 5.
  struct Case {
    uint8_t type, sub;
    uint16_t length, size;
  } cases[] = {
      {dtString, stPlain, 10, 11}, {dtString, stWideChar, 10, 21},
      {dtDate, 0, 0, 4},           {dtInteger, 0, 0, 4},
      {dtTime, 0, 0, 4},           {dtBlob, stMemo, 0, 8},
      {dtFloat, 0, 0, 8},          {dtTimeStamp, 0, 0, 8},
      {dtLargeInt, 0, 0, 8},       {dtBoolean, 0, 0, 2},
      {dtSmallInt, 0, 0, 2},       {dtWord, 0, 0, 2},
      {dtBcd, 0, 0, 34},           {dtBytes, 0, 16, 16},
      {dtVarBytes, 0, 7, 7},       {dtUnknown, 0, 5, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FieldDataSize(c.type, c.sub, c.length), c.size) << int(c.type) << "/" << int(c.sub);
}

TEST(DataFileFormat, RecordLengthAndOffsetsSkipComputedFields) {
  TFieldDefinition fields[3];
  fields[0].DataType = dtString;
  fields[0].Length = 10;
  fields[1].DataType = dtFloat;
  fields[1].ExpressionField = true;
  fields[2].DataType = dtInteger;
  // A stored field takes a null flag and its value, after 25 bytes of record header: 25 + 1 + 11 =
  // 37, then 37 + 1 + 4 = 42, padded to 48. The computed float takes nothing.
  EXPECT_EQ(LayOutFields(fields, 3), 48);
  EXPECT_EQ(fields[0].Offset, 25);
  EXPECT_EQ(fields[2].Offset, 37);
  EXPECT_EQ(fields[0].DataSize, 11);
  EXPECT_EQ(ComputeRecordLength(fields, 3), 48);
  EXPECT_EQ(ComputeRecordLength(fields, 0), 32);
}

TEST(BlobFileFormat, HeaderAndBlockHeaderBytes) {
  TBlobHeader h;
  h.UpdateStamp = 2;
  h.VersionNum = 6;
  h.FileSignature = kDefaultSignatureDigest;
  h.NextFreeBlock = 3;
  h.NextEndingBlock = 0x0105;
  h.IsDirty = true;
  uint8_t raw[blob_header::kSize];
  std::fill(std::begin(raw), std::end(raw), 0xEE);
  EncodeBlobHeader(h, raw);
  EXPECT_EQ(Bytes(raw, 0, 9), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 6}));
  EXPECT_EQ(raw[9], 0x14);
  EXPECT_EQ(Bytes(raw, 25, 9), (std::vector<uint8_t>{3, 0, 0, 0, 5, 1, 0, 0, 1}));
  EXPECT_EQ(Bytes(raw, 34, 478), std::vector<uint8_t>(478, 0));
  EXPECT_EQ(DecodeBlobHeader(raw).NextEndingBlock, 0x105);

  uint8_t block[block_header::kSize];
  // Length is 16 bits wide and the other four fields 32, which makes 18 bytes; 494 bytes of data
  // then fill a block of 512.
  EncodeBlockHeader({1, 2, 494, 77, 1000}, block);
  EXPECT_EQ(Bytes(block, 0, 18),
            (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 0xEE, 0x01, 77, 0, 0, 0, 0xE8, 0x03, 0, 0}));
  TBlockHeader back = DecodeBlockHeader(block);
  EXPECT_EQ(back.Length, 494);
  EXPECT_EQ(back.TotalLength, 1000);
}

} // namespace data_file_format_test
} // namespace qorvan
