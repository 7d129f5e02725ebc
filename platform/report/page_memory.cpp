/*
 * Serves a report's items, shapes and texts by moving FNext forward through the current block,
 * with NextBlock opening another when a piece does not fit. Prepare appends blocks ahead of use
 * and ReleaseUnused drops those not yet opened. Freeing a piece does nothing, so an address stays
 * good until the whole memory is destroyed.
 */
#include "platform/report/page_memory.h"

#include "engine/runtime/page_populator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>

namespace platform {

namespace {

// Blocks made without preparing grow from 64 KB to this; prepared blocks have this size.
constexpr size_t kLargestBlock = size_t{8} << 20;

} // namespace

TPageMemory::TPageMemory() = default;

// Pieces are carved one after the other out of the blocks.
void* TPageMemory::do_allocate(size_t bytes, size_t alignment) {
  auto at = reinterpret_cast<uintptr_t>(FNext);
  // Rounds up to the alignment, a power of two: address 1001 at alignment 8 becomes 1008.
  at = (at + alignment - 1) & ~(uintptr_t{alignment} - 1);
  if (FNext == nullptr || at > reinterpret_cast<uintptr_t>(FEnd) ||
      bytes > static_cast<size_t>(reinterpret_cast<uintptr_t>(FEnd) - at)) {
    NextBlock(bytes, alignment);
    at = (reinterpret_cast<uintptr_t>(FNext) + alignment - 1) & ~(uintptr_t{alignment} - 1);
  }
  FNext = reinterpret_cast<char*>(at + bytes);
  return reinterpret_cast<void*>(at);
}

void TPageMemory::NextBlock(size_t bytes, size_t alignment) {
  // Leaves room for the worst rounding, so the piece fits wherever the block starts; a sum that
  // wraps round is refused.
  const size_t needed = bytes + alignment;
  if (needed < bytes)
    throw std::bad_alloc();
  if (FStarted == FBlocks.size() || FBlocks[FStarted].get_deleter().Size < needed) {
    // No prepared block, or one too small for this piece: a block of its own goes before them.
    const size_t size = std::max(FNextSize, needed);
    FBlocks.insert(FBlocks.begin() + static_cast<std::ptrdiff_t>(FStarted), qorvan::NewLargeBytes(size));
    FCapacity += size;
    FNextSize = std::min(FNextSize * 2, kLargestBlock);
  }
  qorvan::TLargeBytes& block = FBlocks[FStarted++];
  FNext = reinterpret_cast<char*>(block.get());
  FEnd = FNext + block.get_deleter().Size;
}

void TPageMemory::Prepare(size_t bytes, qorvan::TPagePopulator& populator) {
  // Adds whole blocks: with none yet, a request for 20 MB makes three of 8 MB, and a later one for
  // 24 MB adds nothing.
  while (FCapacity < bytes) {
    FBlocks.push_back(qorvan::NewLargeBytes(kLargestBlock));
    FCapacity += kLargestBlock;
    populator.Populate(FBlocks.back().get(), kLargestBlock);
  }
}

void TPageMemory::ReleaseUnused() {
  for (size_t i = FStarted; i < FBlocks.size(); ++i)
    FCapacity -= FBlocks[i].get_deleter().Size;
  FBlocks.resize(FStarted);
}

namespace {

// Compares bytes, not numbers: 0.0 and -0.0 differ, which merely costs another copy of the shape.
bool SameBytes(const TDrawShape& a, const TDrawShape& b) {
  uint64_t left[sizeof a / 8], right[sizeof b / 8];
  std::memcpy(left, &a, sizeof a);
  std::memcpy(right, &b, sizeof b);
  uint64_t differ = 0;
  for (size_t i = 0; i < sizeof a / 8; ++i)
    differ |= left[i] ^ right[i];
  return differ == 0;
}

} // namespace

const TDrawShape* TPageMemory::Shape(const TDrawShape& shape) {
  uint64_t words[sizeof shape / 8];
  std::memcpy(words, &shape, sizeof shape);
  // Each word by a constant of its own, the products side by side rather than one after the other.
  constexpr uint64_t kFactors[] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                   0xD6E8FEB86659FD93ull, 0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull};
  static_assert(std::size(kFactors) == std::size(words));
  uint64_t hash = 0;
  for (size_t i = 0; i < std::size(words); ++i)
    hash ^= words[i] * kFactors[i];
  // The top 12 bits of the hash pick one of 4096 places, each remembering one shape. A colliding
  // shape takes over the place, but the older one stays in the memory, so items pointing to it
  // remain valid.
  const TDrawShape*& kept = FShapes[hash >> (64 - kKeptShapeBits)];
  if (kept == nullptr || !SameBytes(*kept, shape))
    kept = new (allocate(sizeof shape, alignof(TDrawShape))) TDrawShape(shape);
  return kept;
}

const char* TPageMemory::Text(std::string_view text) {
  if (text.empty())
    return nullptr;
  if (text.size() > UINT32_MAX - sizeof(uint32_t))
    throw std::length_error("a report text of 4 GB or more");
  const auto length = static_cast<uint32_t>(text.size());
  // Alignment 2 keeps the address even, as TDrawItem's inline mark requires; the length may then
  // be unaligned, hence the memcpy.
  auto* copy = static_cast<char*>(allocate(sizeof length + length, 2));
  std::memcpy(copy, &length, sizeof length);
  std::memcpy(copy + sizeof length, text.data(), length);
  return copy;
}

std::shared_ptr<TPageMemory> NewPageMemory() {
  return std::make_shared<TPageMemory>();
}

} // namespace platform
