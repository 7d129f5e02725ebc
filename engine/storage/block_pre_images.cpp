/*
 * Keeps disjoint byte ranges of a file, sorted by position, with their bytes appended to one
 * shared buffer. Place checks for a gap and appends the room, Keep fills it, Copy stitches
 * adjoining ranges together, and Forget drops ranges. Searches by position use upper_bound, so the
 * range that may contain a position is the one before the result.
 */
#include "engine/storage/block_pre_images.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

bool TBlockPreImages::Keep(int64_t position, const uint8_t* bytes, int32_t count) {
  uint8_t* room = Place(position, count);
  if (room)
    std::memcpy(room, bytes, static_cast<size_t>(count));
  return room != nullptr;
}

uint8_t* TBlockPreImages::Place(int64_t position, int32_t count) {
  if (count <= 0 || position < 0 || FImages.size() >= kMaxBlocks ||
      FBytes.size() + static_cast<size_t>(count) > kMaxBytes)
    return nullptr;
  // The first copy after `position`, and the one before it, must both leave the range alone.
  auto next = std::upper_bound(FImages.begin(), FImages.end(), position, Before);
  if (next != FImages.end() && next->Position < position + count)
    return nullptr;
  if (next != FImages.begin()) {
    const TImage& previous = *std::prev(next);
    // Also catches a copy starting at the same position, which upper_bound steps past. A copy at
    // 100 of size 50 lets position 150 in and refuses 149.
    if (previous.Position + previous.Size > position)
      return nullptr;
  }
  // Stored as an offset because the resize may move the buffer.
  const auto at = static_cast<uint32_t>(FBytes.size());
  FBytes.resize(FBytes.size() + static_cast<size_t>(count));
  FImages.insert(next, TImage{position, at, static_cast<uint32_t>(count)});
  return FBytes.data() + at;
}

bool TBlockPreImages::Copy(int64_t position, uint8_t* into, int32_t count) const {
  if (count <= 0 || FImages.empty())
    return false;
  const int64_t end = position + count;
  auto image = std::upper_bound(FImages.begin(), FImages.end(), position, Before);
  if (image == FImages.begin())
    return false;
  --image;
  // Copies that follow one another without a gap make up the range.
  for (int64_t at = position; at < end; ++image) {
    if (image == FImages.end() || image->Position > at || image->Position + image->Size <= at)
      return false;
    // With copies at 100 and 150 of 50 bytes each, a request for 120 to 180 takes 30 bytes from
    // offset 20 of the first, then 30 from the start of the second.
    const int64_t take = std::min<int64_t>(end, image->Position + image->Size) - at;
    std::memcpy(into + (at - position), FBytes.data() + image->At + (at - image->Position),
                static_cast<size_t>(take));
    at += take;
  }
  return true;
}

void TBlockPreImages::Forget(int64_t position, int64_t count) {
  if (FImages.empty() || count <= 0)
    return;
  const int64_t end = position + count;
  auto first = std::upper_bound(FImages.begin(), FImages.end(), position, Before);
  if (first != FImages.begin() && std::prev(first)->Position + std::prev(first)->Size > position)
    --first;
  auto last = first;
  while (last != FImages.end() && last->Position < end)
    ++last;
  FImages.erase(first, last);
  // Bytes of forgotten copies stay, and count towards kMaxBytes, until no copy is left: removing
  // them earlier would shift the offsets of the others.
  if (FImages.empty())
    FBytes.clear();
}

void TBlockPreImages::Clear() {
  FImages.clear();
  FBytes.clear();
}

} // namespace qorvan
