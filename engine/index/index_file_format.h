#pragma once

// The index file of a table. This header is the one home of the format.
//
//   file:        header (512) | index definitions (32 x 768) | page 1 | page 2 | ...
//                page n at 25,088 + (n - 1) x IndexPageSize (page layout in index_page.h)
//   header:      UpdateStamp (4) | zero (4) | VersionNum (1) | FileSignature (16) | NextFreePage (4)
//                | NextEndingPage (4) | IndexCount (1) | RootPages (32 x 4) | DataRootPages (32 x 4)
//                | IsDirty (1) | zero (221)
//   definition:  IndexName (61, length byte + 60) | KeySize (2) | KeyForeign (1) | KeyForeignRule (1)
//                | KeyForeignTable (61) | KeyDescending (1) | KeyCaseInsensitive (1) | KeyUnique (1)
//                | KeyCompressionType (1) | KeyFieldCount (1) | KeyDescendingFields (128 x 1)
//                | KeyFields (128 x 2) | NoKeyStatistics (1) | IndexChanged (1) | RemoveIndex (1)
//                | zero (250)
//
// Index positions: 0 the primary index, 1 to 30 secondary indexes, 31 the full-text index; 128 no
// index selected and 255 physical order (pages of no index). An encrypted table enciphers the header,
// the definition block and every page whole.

#include "engine/storage/data_file_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qorvan {

inline constexpr int kIndexSlots = 32;
inline constexpr uint8_t kPrimaryIndexPos = 0;
inline constexpr uint8_t kMaxSecondaryIndexes = 30;
inline constexpr uint8_t kTextIndexPos = 31;
inline constexpr uint8_t kNoIndexPos = 128;
inline constexpr uint8_t kPhysicalOrderPos = 255;
inline constexpr int kMaxKeyFields = 128;
inline constexpr uint16_t kRecordIDField = 0xFFFF;
inline constexpr uint16_t kRecordHashField = 0xFFFE;
inline constexpr uint32_t kMaxIndexNameLength = 60;
inline constexpr uint32_t kMaxKeyFieldBytes = 4106;

namespace index_header {
inline constexpr size_t kSize = 512;
inline constexpr size_t kUpdateStamp = file_header_prefix::kUpdateStamp;
inline constexpr size_t kVersionNum = file_header_prefix::kVersionNum;
inline constexpr size_t kFileSignature = file_header_prefix::kFileSignature;
inline constexpr size_t kNextFreePage = file_header_prefix::kNextFree;
inline constexpr size_t kNextEndingPage = file_header_prefix::kNextEnding;
inline constexpr size_t kIndexCount = file_header_prefix::kEnd;
inline constexpr size_t kRootPages = 34;
inline constexpr size_t kDataRootPages = 162;
inline constexpr size_t kIsDirty = 290;
inline constexpr size_t kEmptySpace = 291;
static_assert(kDataRootPages == kRootPages + 4 * kIndexSlots);
static_assert(kIsDirty == kDataRootPages + 4 * kIndexSlots);
static_assert(kEmptySpace + 221 == kSize);
} // namespace index_header

namespace index_definition {
inline constexpr size_t kSize = 768;
inline constexpr size_t kIndexName = 0;
inline constexpr size_t kNameWidth = 61;
inline constexpr size_t kKeySize = 61;
inline constexpr size_t kKeyForeign = 63;
inline constexpr size_t kKeyForeignRule = 64;
inline constexpr size_t kKeyForeignTable = 65;
inline constexpr size_t kKeyDescending = 126;
inline constexpr size_t kKeyCaseInsensitive = 127;
inline constexpr size_t kKeyUnique = 128;
inline constexpr size_t kKeyCompressionType = 129;
inline constexpr size_t kKeyFieldCount = 130;
inline constexpr size_t kKeyDescendingFields = 131;
inline constexpr size_t kKeyFields = 259;
inline constexpr size_t kNoKeyStatistics = 515;
inline constexpr size_t kIndexChanged = 516;
inline constexpr size_t kRemoveIndex = 517;
inline constexpr size_t kEmptySpace = 518;
static_assert(kKeyForeignTable + kNameWidth == kKeyDescending);
static_assert(kKeyFields == kKeyDescendingFields + kMaxKeyFields);
static_assert(kNoKeyStatistics == kKeyFields + 2 * kMaxKeyFields);
static_assert(kEmptySpace + 250 == kSize);
// The block of all 32 definitions after the header.
inline constexpr size_t kBlockSize = kSize * kIndexSlots;
} // namespace index_definition

// Bytes before page 1.
inline constexpr int64_t kIndexFileHeaderSize = index_header::kSize + index_definition::kBlockSize;
static_assert(kIndexFileHeaderSize == 25088);

struct TIndexHeader {
  int32_t UpdateStamp = 0;
  uint8_t VersionNum = 0;
  TFileDigest FileSignature{};
  int32_t NextFreePage = 0;
  int32_t NextEndingPage = 0;
  uint8_t IndexCount = 0;
  std::array<int32_t, kIndexSlots> RootPages{};
  std::array<int32_t, kIndexSlots> DataRootPages{};
  bool IsDirty = false;
};

struct TIndexDefinition {
  std::string IndexName;
  uint8_t IndexNameLength = 0; // the stored length byte, which a damaged file may set beyond 60
  uint16_t KeySize = 0;
  bool KeyForeign = false;
  uint8_t KeyForeignRule = 0;
  std::string KeyForeignTable;
  bool KeyDescending = false;
  bool KeyCaseInsensitive = false;
  bool KeyUnique = false;
  uint8_t KeyCompressionType = 0;
  uint8_t KeyFieldCount = 0;
  std::array<bool, kMaxKeyFields> KeyDescendingFields{};
  std::array<uint16_t, kMaxKeyFields> KeyFields{};
  bool NoKeyStatistics = false;
  bool IndexChanged = false;
  bool RemoveIndex = false;
};

// Field-by-field encoders; reserved bytes are written as zeros. Decoders return counts as found.
void EncodeIndexHeader(const TIndexHeader& header, uint8_t* dst);
TIndexHeader DecodeIndexHeader(const uint8_t* src);
void EncodeIndexDefinition(const TIndexDefinition& definition, uint8_t* dst);
TIndexDefinition DecodeIndexDefinition(const uint8_t* src);

// The automatic primary index: unnamed, unique, one key field RecordID, key size 5, statistics on.
TIndexDefinition AutoPrimaryIndexDefinition();
// The default full-text slot: "Sys Text", key size 68, not unique, full compression, no statistics.
TIndexDefinition DefaultTextIndexDefinition();

} // namespace qorvan
