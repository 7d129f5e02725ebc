#pragma once

// The compressed copy format written by the engine's file copies (backups, table maintenance).
//
//   compressed:  marker (16) | level (1) | chunk | chunk | ...
//                chunk: n (4, little-endian) | n bytes: the compressed form of the next piece
//                       (at most 65,536 bytes) of the source
//   level 0:     the source's bytes as they are, without marker or level
//
// A reader tells the two apart by the first 16 bytes. The source length is not stored: a whole-file
// copy ends with its file; an embedded copy is bounded by a length its caller stores beside it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace qorvan::compressed_copy {

// MD5 of the text "QORVAN_COMP".
inline constexpr std::array<uint8_t, 16> kMarker = {0x96, 0x02, 0x89, 0xE7, 0x31, 0x27, 0x3B, 0x74,
                                                    0xF3, 0x79, 0xC2, 0x9B, 0xE7, 0xE8, 0xC3, 0x10};
inline constexpr size_t kMarkerSize = 16;
inline constexpr size_t kLevelOffset = 16;
inline constexpr size_t kHeadSize = 17;
inline constexpr size_t kChunkSizeField = 4;
// Bytes of source compressed into one chunk.
inline constexpr size_t kPieceSize = 65536;
// Largest stored chunk accepted when reading; a larger one marks a damaged copy.
inline constexpr size_t kMaxChunkSize = 131072;
static_assert(kMarker.size() == kMarkerSize && kLevelOffset + 1 == kHeadSize);

} // namespace qorvan::compressed_copy
