#pragma once

// Changed blocks that a transaction's cache has no room for. Nothing of a transaction reaches a table
// file before its commit, so when a long transaction changes more blocks than its cache may hold, the
// cache moves its least recently used changed blocks here, in the form they take on disk, reads them
// back from here when they are asked for again, and the commit copies them into the table file with
// the blocks still in memory; a rollback forgets them. The store is a nameless file in the process's
// private temporary folder: it vanishes when closed or when the process dies, so a transaction cut
// short leaves the table files and the folder as they were.
//
// A block keeps the slot it first got until the store is emptied, so a block moved out, read back,
// changed and moved out again is written over its old copy and the file holds each block once. Block
// numbers find their slots through a two-level array (as in the block table): a look-up is two loads,
// and the memory kept per block is four bytes.
// Ownership: one per buffered file. Threads: none; a cache is used by one session. Errors: the
// transfers return false on a failed read or write; the cache raises its file's error.

#include "engine/os/os_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qorvan {

class TSpillFile {
public:
  TSpillFile();
  ~TSpillFile();
  TSpillFile(const TSpillFile&) = delete;
  TSpillFile& operator=(const TSpillFile&) = delete;

  bool Empty() const { return FCount == 0; }
  size_t Count() const { return FCount; }
  // The slot of block `number` (from 0), or -1 when the block is not here.
  int64_t Slot(int32_t number) const {
    if (FCount == 0 || number < 1)
      return -1;
    const size_t chunk = static_cast<size_t>(number) >> kChunkBits;
    if (chunk >= FChunks.size() || !FChunks[chunk])
      return -1;
    return static_cast<int64_t>(FChunks[chunk]->Slots[static_cast<size_t>(number) & kChunkMask]) - 1;
  }
  bool Holds(int32_t number) const { return Slot(number) >= 0; }
  // The smallest block number here that is at least `from`, or 0 when there is none.
  int32_t NextNumber(int32_t from) const;

  // Writes `count` blocks of `blockSize` bytes, the ith being block numbers[i]: each into its slot, or
  // a new one. Block i's bytes may lie in several places: the pieces
  // from firstPiece[i] up to firstPiece[i + 1] (count + 1 entries), which must add up to `blockSize`
  // bytes, and only zeros follow its first leadingBytes[i] bytes (null: any byte may be set). False
  // when the file cannot be made or written; the blocks that had no slot then still have none.
  bool Put(const int32_t* numbers, size_t count, const OSWritePiece* pieces, const size_t* firstPiece,
           const size_t* leadingBytes, int32_t blockSize);
  // Reads `count` slots from `firstSlot` into `bytes`; false when they cannot be read whole.
  bool ReadSlots(int64_t firstSlot, int32_t count, uint8_t* bytes);
  // Reads the block in `slot` into `bytes`: from the file as far as it is not zeros, the rest filled in.
  bool ReadBlock(int64_t slot, uint8_t* bytes);
  // Bytes read from the file so far.
  int64_t BytesRead() const { return FBytesRead; }
  // Block `number` is no longer here (it was made anew).
  void Forget(int32_t number);
  // Forgets every block and closes the file, which gives its disk space back.
  void Clear();

private:
  static constexpr size_t kChunkBits = 10;
  static constexpr size_t kChunkSlots = size_t(1) << kChunkBits;
  static constexpr size_t kChunkMask = kChunkSlots - 1;
  struct TChunk {
    std::array<uint32_t, kChunkSlots> Slots{}; // slot + 1, 0 when the block is not here
    size_t Count = 0;
  };

  void SetSlot(int32_t number, uint32_t slotPlusOne);

  OSFile FHandle;
  int32_t FBlockSize = 0;
  uint32_t FNextSlot = 0;
  size_t FCount = 0;
  std::vector<std::unique_ptr<TChunk>> FChunks;
  // Per slot, the bytes of its block before only zeros follow; slots past its end, or kWholeSlot, are
  // read whole.
  static constexpr uint32_t kWholeSlot = UINT32_MAX;
  std::vector<uint32_t> FSlotBytes;
  int64_t FBytesRead = 0;
};

} // namespace qorvan
