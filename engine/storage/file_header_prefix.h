#pragma once

// The bytes every table file (data, BLOB, index) starts its header with:
//
//   UpdateStamp (4) | zero (4) | VersionNum (1) | FileSignature (16) | NextFree (4) | NextEnding (4)
//
// NextFree heads the file's chain of free records, blocks or pages and NextEnding is the number the
// next one appended gets. Each format follows with fields of its own and keeps an IsDirty byte after
// them, so the codec takes the dirty byte's place from the format.

#include "engine/runtime/coding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qorvan {

using TFileDigest = std::array<uint8_t, 16>;

namespace file_header_prefix {
inline constexpr size_t kUpdateStamp = 0;
inline constexpr size_t kVersionNum = 8;
inline constexpr size_t kFileSignature = 9;
inline constexpr size_t kNextFree = 25;
inline constexpr size_t kNextEnding = 29;
inline constexpr size_t kEnd = 33;
} // namespace file_header_prefix

// Reads and writes the shared prefix and the dirty flag of a header struct whose free-chain members
// carry the format's own names (NextFreeRecord, NextFreeBlock, NextFreePage ...).
template <class THeader, int32_t THeader::*NextFree, int32_t THeader::*NextEnding, size_t DirtyOffset>
struct THeaderPrefixCodec {
  static_assert(DirtyOffset >= file_header_prefix::kEnd);

  static void Encode(const THeader& header, uint8_t* dst) {
    using namespace file_header_prefix;
    PutInt32(dst + kUpdateStamp, header.UpdateStamp);
    dst[kVersionNum] = header.VersionNum;
    std::memcpy(dst + kFileSignature, header.FileSignature.data(), header.FileSignature.size());
    PutInt32(dst + kNextFree, header.*NextFree);
    PutInt32(dst + kNextEnding, header.*NextEnding);
    dst[DirtyOffset] = header.IsDirty ? 1 : 0;
  }

  static void Decode(const uint8_t* src, THeader& header) {
    using namespace file_header_prefix;
    header.UpdateStamp = GetInt32(src + kUpdateStamp);
    header.VersionNum = src[kVersionNum];
    std::memcpy(header.FileSignature.data(), src + kFileSignature, header.FileSignature.size());
    header.*NextFree = GetInt32(src + kNextFree);
    header.*NextEnding = GetInt32(src + kNextEnding);
    header.IsDirty = src[DirtyOffset] != 0;
  }
};

} // namespace qorvan
