/*
 * Translates the index file's header and its index definitions between structs in memory and fixed
 * byte layouts. Encoder and decoder of a pair use the same offsets, so a field added to one must
 * go into the other too. TIndexFile runs the definition pair slot by slot over one block, which
 * for an encrypted table it encrypts after encoding and decrypts before decoding. Values are
 * decoded as found; TIndexFile checks the version, signature and index count afterwards.
 */
#include "engine/index/index_file_format.h"

#include "engine/runtime/coding.h"

#include <cstring>

namespace qorvan {

using TIndexHeaderPrefix = THeaderPrefixCodec<TIndexHeader, &TIndexHeader::NextFreePage,
                                              &TIndexHeader::NextEndingPage, index_header::kIsDirty>;

void EncodeIndexHeader(const TIndexHeader& header, uint8_t* dst) {
  using namespace index_header;
  // Clears what no field below covers, so stale bytes of the caller's buffer never reach the file.
  std::memset(dst, 0, kSize);
  TIndexHeaderPrefix::Encode(header, dst);
  dst[kIndexCount] = header.IndexCount;
  for (int i = 0; i < kIndexSlots; ++i) {
    // Two parallel arrays of four-byte page numbers: slot 3 lies 12 bytes into each.
    PutInt32(dst + kRootPages + 4 * i, header.RootPages[i]);
    PutInt32(dst + kDataRootPages + 4 * i, header.DataRootPages[i]);
  }
}

TIndexHeader DecodeIndexHeader(const uint8_t* src) {
  using namespace index_header;
  TIndexHeader header;
  TIndexHeaderPrefix::Decode(src, header);
  header.IndexCount = src[kIndexCount];
  for (int i = 0; i < kIndexSlots; ++i) {
    header.RootPages[i] = GetInt32(src + kRootPages + 4 * i);
    header.DataRootPages[i] = GetInt32(src + kDataRootPages + 4 * i);
  }
  return header;
}

void EncodeIndexDefinition(const TIndexDefinition& definition, uint8_t* dst) {
  using namespace index_definition;
  std::memset(dst, 0, kSize);
  PutShortString(dst + kIndexName, kNameWidth, definition.IndexName);
  PutFixed16(dst + kKeySize, definition.KeySize);
  dst[kKeyForeign] = definition.KeyForeign ? 1 : 0;
  dst[kKeyForeignRule] = definition.KeyForeignRule;
  PutShortString(dst + kKeyForeignTable, kNameWidth, definition.KeyForeignTable);
  dst[kKeyDescending] = definition.KeyDescending ? 1 : 0;
  dst[kKeyCaseInsensitive] = definition.KeyCaseInsensitive ? 1 : 0;
  dst[kKeyUnique] = definition.KeyUnique ? 1 : 0;
  dst[kKeyCompressionType] = definition.KeyCompressionType;
  dst[kKeyFieldCount] = definition.KeyFieldCount;
  // Every key field position is written, whatever KeyFieldCount says. Position 3 has its flag 3
  // bytes into one array and its number 6 bytes into the other.
  for (int i = 0; i < kMaxKeyFields; ++i) {
    dst[kKeyDescendingFields + i] = definition.KeyDescendingFields[i] ? 1 : 0;
    PutFixed16(dst + kKeyFields + 2 * i, definition.KeyFields[i]);
  }
  dst[kNoKeyStatistics] = definition.NoKeyStatistics ? 1 : 0;
  dst[kIndexChanged] = definition.IndexChanged ? 1 : 0;
  dst[kRemoveIndex] = definition.RemoveIndex ? 1 : 0;
}

TIndexDefinition DecodeIndexDefinition(const uint8_t* src) {
  using namespace index_definition;
  TIndexDefinition definition;
  definition.IndexName = GetShortString(src + kIndexName, kNameWidth);
  // This is the length byte in front of the stored name. The encoder ignores IndexNameLength, so
  // changing that alone is lost on writing.
  definition.IndexNameLength = src[kIndexName];
  definition.KeySize = GetFixed16(src + kKeySize);
  // Any nonzero byte reads as true, so a stored 7 is written back as 1.
  definition.KeyForeign = src[kKeyForeign] != 0;
  definition.KeyForeignRule = src[kKeyForeignRule];
  definition.KeyForeignTable = GetShortString(src + kKeyForeignTable, kNameWidth);
  definition.KeyDescending = src[kKeyDescending] != 0;
  definition.KeyCaseInsensitive = src[kKeyCaseInsensitive] != 0;
  definition.KeyUnique = src[kKeyUnique] != 0;
  definition.KeyCompressionType = src[kKeyCompressionType];
  definition.KeyFieldCount = src[kKeyFieldCount];
  for (int i = 0; i < kMaxKeyFields; ++i) {
    definition.KeyDescendingFields[i] = src[kKeyDescendingFields + i] != 0;
    definition.KeyFields[i] = GetFixed16(src + kKeyFields + 2 * i);
  }
  definition.NoKeyStatistics = src[kNoKeyStatistics] != 0;
  definition.IndexChanged = src[kIndexChanged] != 0;
  definition.RemoveIndex = src[kRemoveIndex] != 0;
  return definition;
}

TIndexDefinition AutoPrimaryIndexDefinition() {
  TIndexDefinition definition;
  definition.KeySize = 5;
  definition.KeyUnique = true;
  definition.KeyFieldCount = 1;
  // TIndexFile::AutoPrimaryIndex recognises the automatic index by this first key field alone.
  definition.KeyFields[0] = kRecordIDField;
  return definition;
}

TIndexDefinition DefaultTextIndexDefinition() {
  TIndexDefinition definition;
  definition.IndexName = "Sys Text";
  // Counts the characters of the name above and must change with it.
  definition.IndexNameLength = 8;
  definition.KeySize = 68;
  definition.KeyCompressionType = 3;
  definition.NoKeyStatistics = true;
  return definition;
}

} // namespace qorvan
