/*
 * Parks numbered blocks of one common size in a nameless temporary file that the first Put
 * creates. A table split into chunks maps each number to a slot, and a slot's place in the file is
 * its index times the block size. New numbers take the next slot at the end, while a number
 * already held is overwritten in place. Reads go by slot rather than by number. Clear drops the
 * table and the file together, after which another block size may be used.
 */
#include "engine/storage/spill_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace qorvan {

TSpillFile::TSpillFile() = default;

TSpillFile::~TSpillFile() = default;

// Entries hold the slot plus one, so that 0 can mean no slot and slot 0 is stored as 1.
void TSpillFile::SetSlot(int32_t number, uint32_t slotPlusOne) {
  const size_t chunk = static_cast<size_t>(number) >> kChunkBits;
  if (chunk >= FChunks.size())
    FChunks.resize(chunk + 1);
  if (!FChunks[chunk])
    FChunks[chunk] = std::make_unique<TChunk>();
  TChunk& entries = *FChunks[chunk];
  uint32_t& entry = entries.Slots[static_cast<size_t>(number) & kChunkMask];
  if (entry == 0 && slotPlusOne != 0) {
    ++entries.Count;
    ++FCount;
  } else if (entry != 0 && slotPlusOne == 0) {
    --FCount;
    // Freeing the chunk destroys the entry that the reference points to, hence the return before
    // the assignment below.
    if (--entries.Count == 0) {
      FChunks[chunk].reset();
      return;
    }
  }
  entry = slotPlusOne;
}

// Returns the smallest held number not below the given one, or 0 when there is none. Chunks that
// were never made or have been freed are skipped whole.
int32_t TSpillFile::NextNumber(int32_t from) const {
  if (FCount == 0)
    return 0;
  size_t number = static_cast<size_t>(from < 1 ? 1 : from);
  for (size_t chunk = number >> kChunkBits; chunk < FChunks.size(); ++chunk) {
    if (FChunks[chunk]) {
      const TChunk& entries = *FChunks[chunk];
      for (size_t i = number & kChunkMask; i < kChunkSlots; ++i)
        if (entries.Slots[i] != 0)
          return static_cast<int32_t>((chunk << kChunkBits) | i);
    }
    // Later chunks are searched from their first entry; only the first one starts in the middle.
    number = (chunk + 1) << kChunkBits;
  }
  return 0;
}

// The firstPiece array has count + 1 entries: {0, 2, 3} means block 0 is pieces 0 and 1, and block
// 1 is piece 2. Bytes past leadingBytes[i] must be zeros, because ReadBlock fills them in without
// reading them; a null leadingBytes means full blocks.
bool TSpillFile::Put(const int32_t* numbers, size_t count, const OSWritePiece* pieces,
                     const size_t* firstPiece, const size_t* leadingBytes, int32_t blockSize) {
  if (count == 0)
    return true;
  if (blockSize <= 0 || (FBlockSize != 0 && blockSize != FBlockSize))
    return false;
  // Sizes are checked before the file is opened or the table changed, as a block of another length
  // would shift the ones written after it.
  for (size_t i = 0; i < count; ++i) {
    size_t bytes = 0;
    for (size_t k = firstPiece[i]; k < firstPiece[i + 1]; ++k)
      bytes += pieces[k].count;
    if (bytes != static_cast<size_t>(blockSize))
      return false;
  }
  if (!FHandle.IsOpen()) {
    FHandle = OSFile(CreateNamelessTempOSFile());
    if (!FHandle.IsOpen())
      return false;
  }
  FBlockSize = blockSize;

  // Slots first, so that a failed write can give back the ones it handed out.
  const uint32_t firstNew = FNextSlot;
  std::vector<uint32_t> slots(count);
  for (size_t i = 0; i < count; ++i) {
    const int64_t slot = Slot(numbers[i]);
    if (slot >= 0) {
      slots[i] = static_cast<uint32_t>(slot);
      continue;
    }
    if (FNextSlot == std::numeric_limits<uint32_t>::max() - 1)
      return false;
    slots[i] = FNextSlot++;
  }
  // Slots from firstNew on were handed out by this call. The comparison with the current slot
  // matters when a number occurs twice, since the table then holds just the later of its two
  // slots.
  auto undo = [&] {
    for (size_t i = 0; i < count; ++i)
      if (slots[i] >= firstNew && Slot(numbers[i]) == static_cast<int64_t>(slots[i]))
        SetSlot(numbers[i], 0);
    FNextSlot = firstNew;
  };
  for (size_t i = 0; i < count; ++i)
    if (slots[i] >= firstNew)
      SetSlot(numbers[i], slots[i] + 1);

  // Blocks whose slots follow one another go out in one write.
  size_t start = 0;
  // Keeps the byte length of one write within an int: blocks of 4096 bytes allow 524287 in a run.
  const size_t maxRun = std::numeric_limits<int>::max() / static_cast<size_t>(blockSize);
  while (start < count) {
    size_t end = start + 1;
    // Slots 7, 8, 9, 3 make two writes, the first of three blocks at 7 times the block size.
    while (end < count && end - start < maxRun && slots[end] == slots[end - 1] + 1)
      ++end;
    const int length = static_cast<int>((end - start) * static_cast<size_t>(blockSize));
    const int64_t offset = static_cast<int64_t>(slots[start]) * blockSize;
    const int pieceCount = static_cast<int>(firstPiece[end] - firstPiece[start]);
    if (WriteOSFilePiecesAt(FHandle.Get(), pieces + firstPiece[start], pieceCount, offset,
                            kInPlaceFileWriteBytes) != length) {
      undo();
      return false;
    }
    // Only slots that ever held a block ending in zeros are noted (a file of small records spills
    // many blocks and never one of those); the others are read whole.
    for (size_t i = start; i < end; ++i) {
      const size_t used = leadingBytes ? std::min(leadingBytes[i], static_cast<size_t>(blockSize))
                                       : static_cast<size_t>(blockSize);
      // An entry that exists is updated even for a full block; a shorter count left from an
      // earlier write would make ReadBlock replace real data with zeros.
      if (slots[i] < FSlotBytes.size())
        FSlotBytes[slots[i]] = static_cast<uint32_t>(used);
      else if (used < static_cast<size_t>(blockSize)) {
        FSlotBytes.resize(slots[i] + size_t(1), kWholeSlot);
        FSlotBytes[slots[i]] = static_cast<uint32_t>(used);
      }
    }
    start = end;
  }
  return true;
}

// Reads neighbouring slots in one go, disregarding FSlotBytes, which works because Put writes
// blocks whole, zeros included. The buffer needs room for count blocks.
bool TSpillFile::ReadSlots(int64_t firstSlot, int32_t count, uint8_t* bytes) {
  if (!FHandle.IsOpen() || firstSlot < 0 || count <= 0 || firstSlot + count > FNextSlot)
    return false;
  const int64_t length = static_cast<int64_t>(count) * FBlockSize;
  if (length > std::numeric_limits<int>::max())
    return false;
  if (ReadOSFileAt(FHandle.Get(), bytes, static_cast<int>(length), firstSlot * FBlockSize) != length)
    return false;
  FBytesRead += length;
  return true;
}

// With 100 bytes noted for a 4096-byte block, 100 are read and 3996 cleared. A block noted as 0
// bytes needs no disk read at all.
bool TSpillFile::ReadBlock(int64_t slot, uint8_t* bytes) {
  if (!FHandle.IsOpen() || slot < 0 || slot >= FNextSlot)
    return false;
  const int used = static_cast<size_t>(slot) < FSlotBytes.size()
                       ? static_cast<int>(std::min<uint32_t>(FSlotBytes[static_cast<size_t>(slot)],
                                                             static_cast<uint32_t>(FBlockSize)))
                       : FBlockSize;
  if (used > 0 && ReadOSFileAt(FHandle.Get(), bytes, used, slot * FBlockSize) != used)
    return false;
  FBytesRead += used;
  std::memset(bytes + used, 0, static_cast<size_t>(FBlockSize - used));
  return true;
}

// The slot itself is not handed out again before Clear; if the number is put once more it gets a
// new one.
void TSpillFile::Forget(int32_t number) {
  if (Holds(number))
    SetSlot(number, 0);
}

void TSpillFile::Clear() {
  FChunks.clear();
  FCount = 0;
  FNextSlot = 0;
  FBlockSize = 0;
  FSlotBytes.clear();
  // Closing gives the disk space back; the next transaction that needs one makes a fresh file.
  FHandle.Reset();
}

} // namespace qorvan
