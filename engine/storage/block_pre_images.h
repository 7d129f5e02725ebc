#pragma once

// Copies of blocks as a file holds them on disk, taken by the file's cache when a clean block that it
// read or wrote whole is first changed (a block held in another form, an index page, is encoded again
// from what the cache wrote), so that a commit journals those bytes without reading them back.
// Bounded: once it holds kMaxBlocks blocks or kMaxBytes bytes it keeps no more (a transaction changing
// many blocks reads the rest, as it would without it); it frees its bytes whenever it holds nothing,
// which a commit brings about by writing the blocks.
// Ownership: one per TBufferedFile, which tells it what is written over (Forget) or may have been.

#include "engine/runtime/raw_bytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorvan {

class TBlockPreImages {
public:
  static constexpr size_t kMaxBlocks = 256;
  static constexpr size_t kMaxBytes = 128 * 1024;

  // Keeps `count` bytes at `position` unless a copy starting there is kept already, the range overlaps
  // one, or the bounds are reached; true when kept.
  bool Keep(int64_t position, const uint8_t* bytes, int32_t count);
  // Keep for bytes the caller puts into the room returned (valid until the next change of this object)
  // at once, every one of them: the room comes unset. Null when they would not be kept.
  uint8_t* Place(int64_t position, int32_t count);
  // Copies [position, position + count) when kept copies cover all of it; false (nothing copied)
  // otherwise.
  bool Copy(int64_t position, uint8_t* into, int32_t count) const;
  // Forgets every copy overlapping [position, position + count) / every copy.
  void Forget(int64_t position, int64_t count);
  void Clear();

  bool Empty() const { return FImages.empty(); }
  // No copy fits any more (a transaction changing many blocks reaches this at once).
  bool Full() const { return FImages.size() >= kMaxBlocks || FBytes.size() >= kMaxBytes; }
  size_t Count() const { return FImages.size(); }

private:
  struct TImage {
    int64_t Position;
    uint32_t At; // offset in FBytes
    uint32_t Size;
  };
  static bool Before(int64_t position, const TImage& image) { return position < image.Position; }
  // In ascending position, never overlapping.
  std::vector<TImage> FImages;
  TRawBytes FBytes;
};

} // namespace qorvan
