/*
 * Stores buffers by block number in a two-level array: the high bits pick a chunk, the low nine
 * bits a slot in it. Insert obtains a missing chunk from NewChunk, while Extract and Clear move
 * emptied chunks to a short spare list or release them. A chunk's Count must equal its filled
 * slots, because it decides when the chunk is given up.
 */
#include "engine/storage/block_table.h"

#include "engine/storage/buffered_file.h"

#include <new>

namespace qorvan {

TBlockTable::TBlockTable() = default;

TBlockTable::~TBlockTable() = default;

void TBlockTable::TChunkRelease::operator()(TChunk* chunk) const noexcept {
  if (!Slabs) {
    delete chunk;
    return;
  }
  // A slab chunk was built by placement new, so it is destroyed by hand before its slot goes back.
  chunk->~TChunk();
  Slabs->Give(reinterpret_cast<uint8_t*>(chunk));
}

TBlockTable::TChunkPtr TBlockTable::NewChunk() {
  if (FSpareCount > 0)
    return std::move(FSpareChunks[--FSpareCount]);
  if (FExpectedChunks * sizeof(TChunk) < kLargeChunksFrom)
    return TChunkPtr(new TChunk(), TChunkRelease{nullptr});
  static_assert(alignof(TChunk) <= 8, "slab slots are 8-byte aligned");
  uint8_t* slot = FChunkSlabs.Take(sizeof(TChunk), FExpectedChunks);
  return TChunkPtr(new (slot) TChunk(), TChunkRelease{&FChunkSlabs});
}

bool TBlockTable::Insert(int32_t number, std::unique_ptr<TBuffer> buffer) {
  if (number < 1 || !buffer)
    return false;
  // Block 1000 lands in chunk 1, slot 488 (1000 - 512). As numbers start at 1, slot 0 of chunk 0
  // stays empty.
  const size_t chunk = static_cast<size_t>(number) >> kChunkBits;
  if (chunk >= FChunks.size())
    FChunks.resize(chunk + 1);
  if (!FChunks[chunk])
    FChunks[chunk] = NewChunk();
  std::unique_ptr<TBuffer>& slot = FChunks[chunk]->Slots[static_cast<size_t>(number) & kChunkMask];
  // A taken slot means the chunk was there before, so this return leaves no new empty chunk
  // behind.
  if (slot)
    return false;
  slot = std::move(buffer);
  // A spare chunk that came from Clear still carries its old hints, so the slot's entry is reset
  // for the new buffer.
  if (FChunks[chunk]->Hints)
    (*FChunks[chunk]->Hints)[static_cast<size_t>(number) & kChunkMask] = nullptr;
  ++FChunks[chunk]->Count;
  ++FSize;
  return true;
}

std::unique_ptr<TBuffer> TBlockTable::Extract(int32_t number) {
  if (number < 1)
    return nullptr;
  const size_t chunk = static_cast<size_t>(number) >> kChunkBits;
  if (chunk >= FChunks.size() || !FChunks[chunk])
    return nullptr;
  std::unique_ptr<TBuffer> buffer =
      std::move(FChunks[chunk]->Slots[static_cast<size_t>(number) & kChunkMask]);
  if (buffer) {
    if (FChunks[chunk]->Hints)
      (*FChunks[chunk]->Hints)[static_cast<size_t>(number) & kChunkMask] = nullptr;
    --FSize;
    if (--FChunks[chunk]->Count == 0) {
      // The move leaves a null entry in FChunks, which look-ups treat as a chunk without buffers.
      if (FSpareCount < kSpareChunks)
        FSpareChunks[FSpareCount++] = std::move(FChunks[chunk]);
      else
        FChunks[chunk].reset();
    }
  }
  return buffer;
}

void TBlockTable::Clear(std::vector<std::unique_ptr<TBuffer>>* kept, size_t keepAtMost) {
  // A kept result is emptied at every execution: its few buffers go, but up to kSpareChunks of the
  // emptied chunks stay for the next rows rather than being freed and allocated and zeroed again.
  for (TChunkPtr& chunk : FChunks) {
    if (!chunk)
      continue;
    // Stops once Count reaches zero, so a chunk with a few low slots filled is not scanned to its
    // end.
    for (size_t i = 0; chunk->Count > 0 && i < kChunkSlots; ++i)
      if (chunk->Slots[i]) {
        if (kept && kept->size() < keepAtMost)
          kept->push_back(std::move(chunk->Slots[i]));
        else
          chunk->Slots[i].reset();
        --chunk->Count;
      }
    if (FSpareCount < kSpareChunks)
      FSpareChunks[FSpareCount++] = std::move(chunk);
  }
  // Chunks that found no place among the spares are released here.
  FChunks.clear();
  FSize = 0;
}

void TBlockTable::SetHint(int32_t number, const void* address) {
  // A buffer found proves that the chunk exists, so the indexing below needs no check of its own.
  if (!Find(number))
    return;
  TChunk& chunk = *FChunks[static_cast<size_t>(number) >> kChunkBits];
  if (!chunk.Hints) {
    // Forgetting a hint where none was set must not allocate the array.
    if (!address)
      return;
    chunk.Hints = std::make_unique<THints>();
    chunk.Hints->fill(nullptr);
  }
  (*chunk.Hints)[static_cast<size_t>(number) & kChunkMask] = address;
}

const void* TBlockTable::Hint(int32_t number) const {
  if (!Find(number))
    return nullptr;
  const TChunk& chunk = *FChunks[static_cast<size_t>(number) >> kChunkBits];
  return chunk.Hints ? (*chunk.Hints)[static_cast<size_t>(number) & kChunkMask] : nullptr;
}

std::vector<int32_t> TBlockTable::Numbers() const {
  std::vector<int32_t> numbers;
  numbers.reserve(FSize);
  for (size_t chunk = 0; chunk < FChunks.size(); ++chunk) {
    if (!FChunks[chunk])
      continue;
    // Reverses the split made by Insert: chunk 1, slot 488 gives 1000. Walking chunks and slots
    // upwards yields ascending order.
    for (size_t i = 0; i < kChunkSlots; ++i)
      if (FChunks[chunk]->Slots[i])
        numbers.push_back(static_cast<int32_t>((chunk << kChunkBits) | i));
  }
  return numbers;
}

} // namespace qorvan
