#pragma once

// The BLOB file of a table. This header is the one home of the format.
//
//   file:    header (512) | block 1 | block 2 | ...     block n at 512 + (n - 1) x BlobBlockSize
//   header:  UpdateStamp (4) | zero (4) | VersionNum (1) | FileSignature (16) | NextFreeBlock (4)
//            | NextEndingBlock (4) | IsDirty (1) | zero (478)
//   block:   PrevNumber (4) | NextNumber (4) | Length (2) | Signature (4) | TotalLength (4)
//            | data (BlobBlockSize - 18)
//
// Signature and TotalLength are set in the first block of a chain only. Free blocks are chained
// through NextNumber from NextFreeBlock. An encrypted table encrypts the header and each block whole.

#include "engine/storage/data_file_format.h"

#include <cstddef>
#include <cstdint>

namespace qorvan {

namespace blob_header {
inline constexpr size_t kSize = 512;
inline constexpr size_t kUpdateStamp = file_header_prefix::kUpdateStamp;
inline constexpr size_t kVersionNum = file_header_prefix::kVersionNum;
inline constexpr size_t kFileSignature = file_header_prefix::kFileSignature;
inline constexpr size_t kNextFreeBlock = file_header_prefix::kNextFree;
inline constexpr size_t kNextEndingBlock = file_header_prefix::kNextEnding;
inline constexpr size_t kIsDirty = file_header_prefix::kEnd;
inline constexpr size_t kEmptySpace = 34;
static_assert(kEmptySpace + 478 == kSize);
} // namespace blob_header

namespace block_header {
inline constexpr size_t kSize = 18;
inline constexpr size_t kPrevNumber = 0;
inline constexpr size_t kNextNumber = 4;
inline constexpr size_t kLength = 8;
inline constexpr size_t kSignature = 10;
inline constexpr size_t kTotalLength = 14;
static_assert(kTotalLength + 4 == kSize);
} // namespace block_header

struct TBlobHeader {
  int32_t UpdateStamp = 0;
  uint8_t VersionNum = 0;
  TFileDigest FileSignature{};
  int32_t NextFreeBlock = 0;
  int32_t NextEndingBlock = 0;
  bool IsDirty = false;
};

struct TBlockHeader {
  int32_t PrevNumber = 0;
  int32_t NextNumber = 0;
  uint16_t Length = 0;
  int32_t Signature = 0;
  int32_t TotalLength = 0;
};

// Field-by-field encoders of the two records; the encoders zero the reserved bytes.
void EncodeBlobHeader(const TBlobHeader& header, uint8_t* dst);
TBlobHeader DecodeBlobHeader(const uint8_t* src);
void EncodeBlockHeader(const TBlockHeader& header, uint8_t* dst);
TBlockHeader DecodeBlockHeader(const uint8_t* src);

} // namespace qorvan
