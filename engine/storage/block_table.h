#pragma once

// The cache's table of buffers by block number. Block numbers are dense (1 up to the blocks in the
// file), so the table is a two-level array: a look-up is two loads, with no hashing and no node per
// buffer, and adding or removing a buffer moves nothing else. A chunk of the second level exists only
// while it holds a buffer, so a small cache over a large file stays small; the last few chunks emptied
// are kept for the next ones needed, so a small cache moving over a large file allocates and clears
// no chunk per miss. Beside a buffer the table can keep the address its user reads first (see
// SetHint): a hit then starts loading that memory together with the buffer object instead of after it.
// Chunks are placed in slabs; a table expected to hold enough blocks has them on large pages, so that
// reads at random places over a large cache do not each miss the address-translation cache on their
// chunk as well.
// Ownership: the table owns its buffers. Threads: none; one session uses a cache.

#include "engine/storage/buffer_slabs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qorvan {

class TBuffer;

class TBlockTable {
public:
  TBlockTable();
  ~TBlockTable();
  TBlockTable(const TBlockTable&) = delete;
  TBlockTable& operator=(const TBlockTable&) = delete;

  // The buffer of block `number`, or nullptr (also for numbers below 1).
  TBuffer* Find(int32_t number) const {
    if (number < 1)
      return nullptr;
    const size_t chunk = static_cast<size_t>(number) >> kChunkBits;
    if (chunk >= FChunks.size() || !FChunks[chunk])
      return nullptr;
    return FChunks[chunk]->Slots[static_cast<size_t>(number) & kChunkMask].get();
  }
  // Find, and when a hint is kept for the block, a prefetch of the hinted bytes and of the buffer
  // object's first two lines: both loads then overlap instead of the user's following the object's. A stale
  // hint only costs a wasted prefetch (a prefetch never faults).
  TBuffer* FindAndPrefetch(int32_t number) const {
    if (number < 1)
      return nullptr;
    const size_t chunk = static_cast<size_t>(number) >> kChunkBits;
    if (chunk >= FChunks.size() || !FChunks[chunk])
      return nullptr;
    const TChunk& c = *FChunks[chunk];
    const size_t i = static_cast<size_t>(number) & kChunkMask;
    TBuffer* const buffer = c.Slots[i].get();
    if (c.Hints) {
      if (const void* hint = (*c.Hints)[i]) {
        __builtin_prefetch(hint);
        // A hint may outlive its buffer: the object's lines are only worked out from one that is there.
        if (buffer != nullptr) {
          const char* object = reinterpret_cast<const char*>(buffer);
          __builtin_prefetch(object);
          __builtin_prefetch(object + 64);
        }
      }
    }
    return buffer;
  }
  // Starts loading the slot of block `number`, so that a look-up of it a little later waits less.
  // Reads nothing but the chunk list; a prefetch never faults.
  void PrefetchSlot(int32_t number) const {
    if (number < 1)
      return;
    const size_t chunk = static_cast<size_t>(number) >> kChunkBits;
    if (chunk >= FChunks.size() || !FChunks[chunk])
      return;
    __builtin_prefetch(&FChunks[chunk]->Slots[static_cast<size_t>(number) & kChunkMask]);
  }
  // Remembers where the user of block `number` reads first (nullptr forgets it); ignored when the
  // block has no buffer. Hints take memory only in chunks where one was set.
  void SetHint(int32_t number, const void* address);
  const void* Hint(int32_t number) const;
  // Takes the buffer as block `number`; false (and the buffer dropped) when the number is below 1
  // or already taken.
  bool Insert(int32_t number, std::unique_ptr<TBuffer> buffer);
  // Gives up block `number`'s buffer (empty when none).
  std::unique_ptr<TBuffer> Extract(int32_t number);
  size_t Size() const { return FSize; }
  // How many blocks the table may come to hold at once (a cache's capacity): chunks made from now on
  // are on large pages when that many blocks' chunks would fill half of one, and each a heap block of
  // its own otherwise (a small cache pins no large page, nor a slab, for its few chunks).
  void SetExpectedBlocks(size_t blocks) { FExpectedChunks = (blocks + kChunkSlots - 1) / kChunkSlots; }
  // Slabs of chunks on large pages.
  size_t LargeChunkSlabCount() const { return FChunkSlabs.LargeSlabCount(); }
  // Drops every buffer; up to `keepAtMost` of them move to `kept` instead of being destroyed.
  void Clear(std::vector<std::unique_ptr<TBuffer>>* kept = nullptr, size_t keepAtMost = 0);
  // The block numbers held, in ascending order.
  std::vector<int32_t> Numbers() const;

private:
  static constexpr size_t kChunkBits = 9;
  static constexpr size_t kChunkSlots = size_t(1) << kChunkBits;
  static constexpr size_t kChunkMask = kChunkSlots - 1;
  using THints = std::array<const void*, kChunkSlots>;
  struct TChunk {
    std::unique_ptr<THints> Hints; // allocated at the first hint set in the chunk
    std::array<std::unique_ptr<TBuffer>, kChunkSlots> Slots;
    size_t Count = 0;
  };
  // Destroys a chunk and gives its slot back to the table's chunk slabs (Slabs), or its memory back
  // to the heap (no Slabs).
  struct TChunkRelease {
    TBufferSlabs* Slabs;
    void operator()(TChunk* chunk) const noexcept;
  };
  using TChunkPtr = std::unique_ptr<TChunk, TChunkRelease>;

  TChunkPtr NewChunk();

  static constexpr size_t kLargeChunksFrom = kLargePageBytes / 2;
  // Before the chunks, which give their slots back to it.
  TBufferSlabs FChunkSlabs{kLargeChunksFrom};
  size_t FExpectedChunks = 0;
  std::vector<TChunkPtr> FChunks;
  static constexpr size_t kSpareChunks = 4;
  std::array<TChunkPtr, kSpareChunks> FSpareChunks; // empty chunks, the first FSpareCount
  size_t FSpareCount = 0;
  size_t FSize = 0;
};

} // namespace qorvan
