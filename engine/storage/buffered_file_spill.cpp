// The cache's spill file: where a transaction's changed blocks wait when the cache has no room for
// them, since nothing of a transaction may reach the table file before its commit; so do those of an
// exclusive table between two of its flushes.

#include "engine/os/error_codes.h"
#include "engine/storage/buffered_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

namespace qorvan {
namespace {

// Transfers through the spill file move at most this many bytes at once.
constexpr size_t kMaxSpillTransferBytes = 1024 * 1024;

// Gives a large transfer buffer back when its transfer ends, however it ends; a small one stays as it
// is for the next transfer.
template <class TBytes> struct TTransferScope {
  TBytes& bytes;
  ~TTransferScope() {
    if (bytes.capacity() > kKeptTransferBytes) {
      bytes.clear();
      bytes.shrink_to_fit();
    }
  }
};
// Spelled out for compilers without deduction for aggregates.
template <class TBytes> TTransferScope(TBytes&) -> TTransferScope<TBytes>;

// A transaction's cache grows to this many bytes of blocks before it spills: a transaction of a few
// thousand records then never touches the spill file, and a huge one still holds a bounded amount.
std::atomic<int64_t> SpillFloorBytes{TBufferedFile::kDefaultSpillFloorBytes};

// Zeros that end a block written in place.
void AddZeroPieces(std::vector<OSWritePiece>& pieces, size_t bytes) {
  static const std::array<uint8_t, 16384> kZeros{};
  while (bytes > 0) {
    const size_t take = std::min(bytes, kZeros.size());
    pieces.push_back(OSWritePiece{kZeros.data(), take});
    bytes -= take;
  }
}

} // namespace

void TBufferedFile::SetSpillFloor(int64_t bytes) {
  SpillFloorBytes.store(std::max<int64_t>(0, bytes), std::memory_order_relaxed);
}

bool TBufferedFile::MaySpill() const {
  // An exclusive table outside a transaction spills too when its files are journaled: writing its
  // blocks in place halfway through a change (a page split, a record without its keys) would leave
  // the file in a state that no journal covers.
  const bool keepsWrites = FDataTable.InTransaction() || (Exclusive() && FDataTable.JournalsFileWrites());
  if (!keepsWrites || FBufferAll || InMemory() || FChanged.Last == nullptr || IOBlockSize() <= 0)
    return false;
  return static_cast<int64_t>(FBuffers.Size()) * IOBlockSize() >=
         SpillFloorBytes.load(std::memory_order_relaxed) * std::max(1, GetSpillFloorShare());
}

bool TBufferedFile::SpillChangedBlocks() {
  const TTransferScope transfer{FWriteBuffer};

  // A quarter of the cache at a time, so that a long transaction pays one write per batch; a shared
  // file takes victims only while its queued blocks and its read-ahead allowance leave some over.
  int64_t wanted = std::max(1, FBufferCapacity / 4);
  if (!Exclusive())
    wanted = std::max<int64_t>(wanted, static_cast<int64_t>(FWriteBuffers.size()) + FReadAheadBuffers -
                                           static_cast<int64_t>(FBuffers.Size()) + 1);
  const int32_t blockSize = IOBlockSize();
  const int64_t perTransfer = std::max<int64_t>(1, kMaxSpillTransferBytes / static_cast<size_t>(blockSize));

  // The write list keeps only what still waits in memory.
  auto dropMoved = [this] { std::erase_if(FWriteBuffers, [](const TBuffer* b) { return !b->WriteFlag(); }); };
  int64_t moved = 0;
  std::vector<TBuffer*> batch;
  std::vector<int32_t> numbers;
  std::vector<uint8_t> leading;
  std::vector<OSWritePiece> pieces;
  std::vector<size_t> firstPiece;
  std::vector<size_t> leadingBytes;             // before only zeros follow
  std::vector<std::pair<size_t, size_t>> whole; // piece, offset in the transfer buffer
  while (moved < wanted && FChanged.Last) {
    batch.clear();
    // Buffers kept longer (upper tree levels) move out only when the others do not make the batch.
    const int64_t batchSize = std::min(perTransfer, wanted - moved);
    for (const bool kept : {false, true})
      for (TBuffer* b = FChanged.Last; b && static_cast<int64_t>(batch.size()) < batchSize;
           b = b->FPrevInChain)
        if (b->KeepLonger() == kept)
          batch.push_back(b);
    // In block order: the new slots then follow the blocks, and the commit reads them back in runs.
    std::sort(batch.begin(), batch.end(),
              [](const TBuffer* x, const TBuffer* y) { return x->Number() < y->Number(); });
    // A buffer that keeps its block as on disk goes out from where it keeps it, behind its leading
    // bytes; any other is written whole into the transfer buffer first.
    FWriteBuffer.clear();
    leading.resize(batch.size() * TBuffer::kMaxLeadingBytes);
    pieces.clear();
    firstPiece.assign(1, 0);
    leadingBytes.clear();
    whole.clear();
    numbers.resize(batch.size());
    for (size_t i = 0; i < batch.size(); ++i) {
      Unlink(batch[i]);
      uint8_t* room = leading.data() + i * TBuffer::kMaxLeadingBytes;
      TBuffer::TBlockParts parts;
      if (batch[i]->WriteInPlace(room, parts) &&
          parts.Leading + parts.Held <= static_cast<size_t>(blockSize)) {
        pieces.push_back(OSWritePiece{room, parts.Leading});
        if (parts.Held > 0)
          pieces.push_back(OSWritePiece{parts.At, parts.Held});
        AddZeroPieces(pieces, static_cast<size_t>(blockSize) - parts.Leading - parts.Held);
        leadingBytes.push_back(parts.Leading + parts.Held);
      } else {
        // Room for the whole batch at once: growing block by block would hold two copies at times.
        if (FWriteBuffer.empty())
          FWriteBuffer.reserve(batch.size() * static_cast<size_t>(blockSize));
        const size_t at = FWriteBuffer.size();
        FWriteBuffer.resize(at + static_cast<size_t>(blockSize));
        batch[i]->Write(FWriteBuffer.data() + at);
        whole.emplace_back(pieces.size(), at);
        pieces.push_back(OSWritePiece{nullptr, static_cast<size_t>(blockSize)});
        leadingBytes.push_back(static_cast<size_t>(blockSize));
      }
      firstPiece.push_back(pieces.size());
      numbers[i] = batch[i]->Number();
    }
    // The transfer buffer has stopped growing: its blocks have their places now.
    for (const auto& [piece, at] : whole)
      pieces[piece].bytes = FWriteBuffer.data() + at;
    if (!FSpill.Put(numbers.data(), numbers.size(), pieces.data(), firstPiece.data(), leadingBytes.data(),
                    blockSize)) {
      // This batch did not move: its blocks stay changed and queued in memory.
      for (TBuffer* b : batch) {
        b->FIsDirty = true;
        b->FWriteFlag = true;
        Settle(b);
      }
      dropMoved();
      Raise(QORVAN_WRITEERR);
    }
    // Cached as they are in the spill file, and the first to be reused.
    for (TBuffer* b : batch)
      LinkLast(b, b->KeepLonger() ? TBuffer::ckKept : TBuffer::ckClean);
    TrimKept();
    moved += static_cast<int64_t>(batch.size());
  }
  dropMoved();
  return moved > 0;
}

TBuffer* TBufferedFile::ReadSpilledBlock(int32_t bufferNum, int64_t slot, int32_t definitionPos) {
  const TTransferScope transfer{FReadBuffer};

  ++FCacheMisses;
  if (FReadBuffer.size() < static_cast<size_t>(IOBlockSize()))
    FReadBuffer.resize(static_cast<size_t>(IOBlockSize()));
  if (!FSpill.ReadBlock(slot, FReadBuffer.data()))
    Raise(QORVAN_READERR);
  TBuffer* buffer = ObtainBuffer(bufferNum, definitionPos);
  try {
    buffer->Read(FReadBuffer.data());
  } catch (...) {
    // A block that could not be taken back is not cached: the spill file still holds it.
    FBuffers.Extract(bufferNum);
    throw;
  }
  return buffer;
}

bool TBufferedFile::FlushSpilledBlocks() {
  if (FSpill.Empty())
    return false;
  const TTransferScope transfer{FWriteBuffer};

  const int64_t blockSize = IOBlockSize();
  const int32_t maxRun = static_cast<int32_t>(std::max<int64_t>(1, kMaxSpillTransferBytes / blockSize));
  // A spilled block whose newer image is queued in memory goes out with the write list instead.
  auto waiting = [this](int32_t n) {
    const TBuffer* b = FindBuffer(n);
    return !b || !b->WriteFlag();
  };

  bool wrote = false;
  int32_t n = FSpill.NextNumber(1);
  while (n != 0) {
    if (!waiting(n)) {
      n = FSpill.NextNumber(n + 1);
      continue;
    }
    const int32_t first = n;
    int32_t length = 0;
    while (n != 0 && n == first + length && length < maxRun && waiting(n)) {
      ++length;
      n = FSpill.NextNumber(n + 1);
    }
    FWriteBuffer.clear();
    FWriteBuffer.resize(static_cast<size_t>(length * blockSize));
    // Adjacent blocks mostly lie in adjacent slots: one read per stretch.
    for (int32_t k = 0; k < length;) {
      const int64_t slot = FSpill.Slot(first + k);
      int32_t count = 1;
      while (k + count < length && FSpill.Slot(first + k + count) == slot + count)
        ++count;
      if (!FSpill.ReadSlots(slot, count, FWriteBuffer.data() + k * blockSize))
        Raise(QORVAN_READERR);
      k += count;
    }
    const int64_t position = HeaderSize() + static_cast<int64_t>(first - 1) * blockSize;
    PrepareWrite(position, length * blockSize);
    WriteAt(position, FWriteBuffer.data(), static_cast<int32_t>(FWriteBuffer.size()));
    FDataTable.MarkWrittenTo();
    ++FWrites;
    wrote = true;
  }
  return wrote;
}

void TBufferedFile::PrepareSpilledWrites() {
  const int64_t blockSize = IOBlockSize();
  int32_t n = FSpill.NextNumber(1);
  while (n != 0) {
    const int32_t first = n;
    int32_t length = 1;
    while ((n = FSpill.NextNumber(n + 1)) == first + length)
      ++length;
    PrepareWrite(HeaderSize() + static_cast<int64_t>(first - 1) * blockSize, length * blockSize);
  }
}

} // namespace qorvan
