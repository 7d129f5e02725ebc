#pragma once

// The block cache of the table files. A TBufferedFile is an engine file made of a fixed-size header
// followed by numbered blocks (from 1) of one size; it caches blocks in TBuffer objects, answers block
// requests from memory, reads runs of adjacent blocks in one transfer when a cursor reads ahead, keeps
// changed blocks until they are written in runs of adjacent blocks, and reuses the least recently used
// clean block when it is full (a hit sets a reference bit instead of moving the block to the front;
// blocks its user marks KeepLonger, up to all but an eighth of the cache, go after the others). A cache
// is a number of buffers, or, for a file whose buffers take very different memory (index pages), a
// number of bytes of them (GetMaxBufferBytes). The data, BLOB and index files derive from it and supply
// the block size, the header and the buffer class (TRecord, TBlock, TPage derive from TBuffer).
//
// Ownership: the file owns every buffer (the block table holds them) and the slabs their bytes come
// from; the two chains and the write list only point at them. A user takes a buffer with GetBuffer
// and gives it back with PutBuffer; a change is queued for writing only when the buffer is given back.
// Cost: finding a block and finding a victim take constant time whatever the cache holds, so a long
// transaction that grows the cache to every block it touched stays linear.
// Threads: none of its own; a cache is used by the one session that owns its table. Every transfer
// runs under the shared file's file section.
// Errors: read and write failures raise 9217 and 9218; a block number of 0, a buffer in the wrong place
// or a queued buffer still in use raise the file's corruption error (BufferCorruptError); appending past
// the engine's limits raises 9479 (CheckFileLimits). A table in a transaction never has a block written
// by the cache to its file: when nothing can be evicted, the least recently used changed blocks move
// to the file's spill file (a nameless temporary file) and come back from there when asked for; the
// commit writes them with the rest, a rollback forgets them. In-memory files and files that keep every
// buffer grow instead.

#include "engine/runtime/invariant.h"
#include "engine/runtime/numbers.h"
#include "engine/runtime/raw_bytes.h"
#include "engine/storage/block_pre_images.h"
#include "engine/storage/block_table.h"
#include "engine/storage/buffer_slabs.h"
#include "engine/storage/changed_blocks.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/spill_file.h"
#include "engine/storage/table_file_host.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace qorvan {

// Transfer buffers up to this size stay allocated between reads, writes and spills.
inline constexpr size_t kKeptTransferBytes = 64 * 1024;

class TBufferedFile;

class TBuffer {
public:
  // Size := the owner's BufferSize.
  explicit TBuffer(TBufferedFile& owner);
  // Size := `size` bytes: a buffer that keeps its block in another form holds none.
  TBuffer(TBufferedFile& owner, int32_t size);
  // Size := the owner's BufferSize, held in `bytes`: that many bytes right behind the object in the
  // slab slot TBufferedFile::NewSlotBuffer placed it in.
  TBuffer(TBufferedFile& owner, uint8_t* bytes);
  virtual ~TBuffer();
  // A buffer placed in a slab slot gives the slot back; any other goes back to the heap.
  void operator delete(TBuffer* buffer, std::destroying_delete_t);
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  // Copies the dirty flag, the number and min(own size, other size) bytes.
  virtual void Copy(const TBuffer& toCopy);
  // Called by a buffer that holds its block in another form (an index page) right before the first
  // change since the cache wrote it: the buffer then keeps the block's bytes on disk with the file
  // (TBufferedFile::PreImageRoom) when they are still what it wrote. Nothing here.
  virtual void BeforeFirstChange() {}
  // Copies Size bytes in and marks dirty / copies Size bytes out. The first change of a clean block
  // the cache read or wrote whole may leave a copy of its old bytes with the file (KeepPreImage).
  void CopyBuffer(const uint8_t* bufferToCopy);
  void CopyToBuffer(uint8_t* bufferToCopyTo) const;
  // Zero-fills the allocation and clears the dirty, write and read flags. definitionPos serves the
  // index pages (which index the page belongs to).
  virtual void Initialize(int32_t definitionPos);
  // Refreshes from a block's bytes on disk (IOBlockSize bytes), unless in use, dirty or ReadFlag (which
  // it then clears); clears dirty.
  virtual void Read(uint8_t* readBuffer);
  // Produces the block's bytes on disk, every one of the IOBlockSize bytes (the caller's room holds
  // anything before); clears the write and dirty flags.
  virtual void Write(uint8_t* writeBuffer);
  // Room a buffer may take for a block's leading bytes in WriteInPlace.
  static constexpr size_t kMaxLeadingBytes = 32;
  // A block's bytes on disk in three parts: `leading` bytes written into the caller's room, then
  // `held` bytes the buffer keeps at `at`, then zeros to the end of the block.
  struct TBlockParts {
    size_t Leading = 0;
    const uint8_t* At = nullptr;
    size_t Held = 0;
  };
  // Write for a buffer that keeps most of its block as on disk, without copying those bytes: fills
  // `room` (kMaxLeadingBytes) and `parts`, with Write's effects. False, with nothing done, when only
  // Write produces the bytes (the default).
  virtual bool WriteInPlace(uint8_t* room, TBlockParts& parts);
  // Compare the first Size bytes (Size taken as a 16-bit count).
  bool IsEqualTo(const TBuffer& toCompare) const;
  bool IsEqualToBuffer(const uint8_t* bufferToCompare) const;

  void IncUseCount() { ++FUseCount; }
  void DecUseCount() {
    QORVAN_INVARIANT(FUseCount > 0, "a buffer given back is held");
    if (FUseCount > 0)
      --FUseCount;
  }
  void ClearUseCount() { FUseCount = 0; }
  uint16_t UseCount() const { return FUseCount; }

  int32_t Number() const { return FNumber; }
  void SetNumber(int32_t value) { FNumber = value; }
  uint8_t* Buffer() { return FBytes; }
  const uint8_t* Buffer() const { return FBytes; }
  int32_t Size() const { return FSize; }
  // Grows the allocation when needed (zero-filled); the allocation never shrinks.
  void SetSize(int32_t value);
  bool IsDirty() const { return FIsDirty; }
  // A changed block no longer holds what the disk does.
  void SetDirty(bool value = true) {
    FIsDirty = value;
    FOnDisk = FOnDisk && !value;
  }
  bool WriteFlag() const { return FWriteFlag; }
  bool ReadFlag() const { return FReadFlag; }
  // A buffer its user comes back to far more often than to the others (an upper level of a tree)
  // is evicted after them, while such buffers fill no more than the share of the cache kept for them.
  // Takes effect when the buffer is given back.
  void SetKeepLonger(bool value) { FKeepLonger = value; }
  bool KeepLonger() const { return FKeepLonger; }
  TBufferedFile& BufferedFile() const { return FBufferedFile; }

protected:
  // The bytes no longer stand for the block as the disk holds it (a change that is not to be written).
  void ForgetOnDisk() { FOnDisk = false; }
  // Whether Read may refresh this buffer now; consumes ReadFlag.
  bool MayRefresh();
  void ClearWriteState() {
    FWriteFlag = false;
    FIsDirty = false;
  }

private:
  friend class TBufferedFile;

  // Which of the owner's chains the buffer stands in: the clean one (nothing waits to write it), the
  // kept one (clean and KeepLonger) or the changed one (queued for writing, nobody holds it); least
  // recently used last in each. A clean buffer stays in its chain while it is held: a hit only marks
  // it referenced, and the victim search gives a referenced buffer one more round instead of moving
  // every buffer on every hit.
  enum TChainKind : uint8_t { ckNone = 0, ckClean = 1, ckChanged = 2, ckKept = 3 };

  // Laid out small (56 bytes): a long transaction holds one buffer per record it changed.
  TBufferedFile& FBufferedFile;
  // The bytes: a slot of the owner's slabs, given back when the buffer goes.
  uint8_t* FBytes = nullptr;
  TBuffer* FNextInChain = nullptr;
  TBuffer* FPrevInChain = nullptr;
  int32_t FNumber = 0;
  int32_t FSize = 0;
  uint32_t FCapacity = 0;
  uint16_t FUseCount = 0;
  bool FIsDirty : 1 = false;
  bool FWriteFlag : 1 = false;
  bool FReadFlag : 1 = false;
  uint8_t FChain : 2 = ckNone;
  bool FInSlot : 1 = false;      // the object lies in a slab slot
  bool FBytesBehind : 1 = false; // FBytes lie in that slot right behind the object
  bool FKeepLonger : 1 = false;
  bool FReferenced : 1 = false; // used again since the victim search last passed it
  // Read by a scan step in place of another cached block: the first victim once nobody holds it.
  bool FScanRead : 1 = false;
  // Holds the block exactly as the disk does: refreshed from a whole read or written by the cache,
  // and clean since.
  bool FOnDisk : 1 = false;
  // With FOnDisk: the disk's bytes are the ones the cache's own last write of the block put there.
  bool FWrittenHere : 1 = false;
  // The bytes are still the zeroes of a slot just taken: the first Initialize need not clear them.
  bool FZeroBytes : 1 = false;
};

// A buffer of a file whose cache is charged by the memory its buffers take (see
// TBufferedFile::GetMaxBufferBytes): every buffer such a file makes derives from it.
class TChargedBuffer : public TBuffer {
public:
  using TBuffer::TBuffer;
  // The memory the buffer takes now, its object and its allocator's overhead included.
  virtual size_t MemoryBytes() const = 0;

private:
  friend class TBufferedFile;
  size_t FCharged = 0; // what the cache counts for it; the cache's sum is kept from these
};

class TBufferedFile : public TEngineFile {
public:
  // A remote table's files have no cache.
  TBufferedFile(TSharedFileLists& fileLists, TTableFileHost& dataTable);
  ~TBufferedFile() override;

  std::string ProperFileName() const override { return FDataTable.TableName(); }
  TErrorContext ErrorContext() const override;

  // Open (unless open) / create the file; closing frees the buffers first.
  void OpenFile() override;
  void CreateFile() override;
  void CloseFile() override;
  void DeleteFile() override;
  void RenameFile(const std::string& newName) override;
  void CopyFromFile(const std::string& fromName, void* clientData = nullptr,
                    TCopyFileCallback callback = nullptr, int progressPercent = 10) override;
  void CopyFrom(TEngineFile& source, int64_t totalBytes, void* clientData = nullptr,
                TCopyFileCallback callback = nullptr, int progressPercent = 10) override;
  void Write(const void* buffer, int32_t numBytes) override;
  // Answers the header's bytes as this object last read or wrote them, while nothing else wrote over
  // them and no other writer can have (see FDiskHeader).
  bool CopyKnownBytes(int64_t position, uint8_t* into, int32_t count) override;
  void ForgetKnownBytes() override {
    ForgetDiskImages();
    FWrittenBlocksHeld = false;
  }
  // For a buffer about to change for the first time since it held its block as the disk does (the
  // cache read or wrote it whole, clean since): IOBlockSize bytes of room where its caller puts the
  // block's bytes on disk at once, kept for the commit's journal as KeepPreImage keeps a block. Null
  // when the buffer no longer holds that block or nothing is to be kept (writes not journaled, an
  // enciphered table, the store full). Either way the buffer stands for the disk's bytes no more.
  uint8_t* PreImageRoom(TBuffer& buffer);

  // Block size on disk, bytes one buffer holds, bytes before block 1, blocks in the file.
  virtual int32_t GetIOBlockSize() const = 0;
  virtual int32_t GetBufferSize() const = 0;
  virtual int64_t GetHeaderSize() const = 0;
  virtual int32_t GetIOBlocksUsed() const = 0;
  virtual int32_t GetLastUpdateStamp() const = 0;
  int32_t IOBlockSize() const { return GetIOBlockSize(); }
  int32_t BufferSize() const { return GetBufferSize(); }
  int64_t HeaderSize() const { return GetHeaderSize(); }
  int32_t IOBlocksUsed() const { return GetIOBlocksUsed(); }
  int32_t LastUpdateStamp() const { return GetLastUpdateStamp(); }
  // Where block `number` (1 is the first) starts in the file.
  int64_t BlockPosition(int32_t number) const {
    return HeaderSize() + static_cast<int64_t>(number - 1) * IOBlockSize();
  }
  // HeaderSize + IOBlockSize x IOBlocksUsed, without touching the disk.
  int64_t GetFileSize() const;

  // Creates one buffer of the file's buffer class.
  virtual std::unique_ptr<TBuffer> NewBuffer() = 0;
  // Raises the file's corruption error (data 8962, BLOB 8963, index 8965).
  [[noreturn]] virtual void BufferCorruptError() = 0;
  // Raises 9479 when the file may not grow by a block.
  virtual void CheckFileLimits() = 0;
  // Counts one appended block in the header and marks it dirty.
  virtual void IncIOBlocksUsed() = 0;
  virtual int32_t GetMaxBufferCount() = 0;
  // A cache charged by the memory its buffers take, whose blocks need very different amounts of it
  // (index pages hold their entries, not their whole block): at most this many bytes of buffers,
  // within GetMaxBufferCount. 0 here: charged by count alone. Its buffers derive from TChargedBuffer.
  virtual int64_t GetMaxBufferBytes() { return 0; }
  virtual int32_t GetReadAheadCount() = 0;
  virtual uint8_t GetBufferExpand() const = 0;
  // How many times the spill floor this file's cache grows to in a transaction before its changed
  // blocks spill: 1 here.
  virtual int32_t GetSpillFloorShare() const { return 1; }
  // How many blocks the cursor wants read at once, of at most `allowance` blocks that are free to
  // read (the cursor may still want more by its own setting); 1 here.
  virtual int32_t GetReadAheadBlocks(TBufferCursor* dataCursor, int direction, int32_t allowance);
  // Clears the statistics and sets the capacities from GetMaxBufferCount and GetReadAheadCount.
  virtual void InitializeBuffers();
  virtual void ReadHeader() = 0;
  virtual bool WriteHeader(bool forceHeader) = 0;
  virtual void UpdateHeaderStamp() = 0;
  // Truncates the file right after the header; subclasses then reset their header fields.
  virtual void ClearHeader();
  // Writes an encoded header at offset 0 (enciphered in place first when asked and the table is
  // encrypted) and records that the table was written to. Shared by every file's WriteHeader.
  void WriteHeaderBytes(uint8_t* raw, size_t size, bool encipher);
  // Writes a header when forced or dirty: its update stamp moved on, `encode(header, raw)` filling the
  // `size` bytes, then WriteHeaderBytes. True when it was written. Shared by every file's WriteHeader.
  template <typename THeader, typename TEncode>
  bool WriteTableHeader(THeader& header, bool forceHeader, size_t size, bool encipher, TEncode encode) {
    if (!forceHeader && !header.IsDirty)
      return false;
    header.UpdateStamp = NextSequenceValue(header.UpdateStamp);
    // Zeros first: an encoder may leave bytes out. The room stays for the next commit's header.
    FHeaderBytes.assign(size, 0);
    encode(header, FHeaderBytes.data());
    WriteHeaderBytes(FHeaderBytes.data(), size, encipher);
    header.IsDirty = false;
    return true;
  }
  // Reads the encoded header at offset 0 (deciphered when asked and the table is encrypted); a file too
  // short to hold it is no table file (12036). Shared by every file's ReadHeader.
  void ReadHeaderBytes(uint8_t* raw, size_t size, bool decipher);
  virtual void CheckHeader() = 0;
  // Writes the checks' findings to the log and, unless verifyOnly, fixes them; true when none found.
  virtual bool RepairHeader(std::vector<std::string>& log, bool verifyOnly) = 0;
  // Rereads the header; true when its update stamp moved.
  bool CheckForChanges();

  // Gets block bufferNum (direction 0 none, 1 forward, 2 backward) with its use count raised. False
  // with no buffer when the cursor reports that the table changed before a read (refresh, ask again).
  // `likelyBytes` (0: no guess) is how much of the block its user expects the buffer to need: a miss
  // that reads the block alone then reads that much first and the rest only when BlockBytesNeeded
  // asks for more. kNotedLikelyBytes leaves the guess to NotedBlockBytes, asked on a miss only.
  bool GetBuffer(TBufferCursor* dataCursor, int32_t definitionPos, int32_t bufferNum, bool readAhead,
                 int direction, TBuffer*& bufferToGet, int32_t likelyBytes = 0);
  // What GetBuffer, a copy of the first `size` bytes (at most the buffer's) into `into` and PutBuffer
  // leave behind, for a block that is cached, clean and where it belongs in its chain, or changed,
  // queued for writing and held by nobody outside a transaction: counted as a hit and marked used,
  // but without taking the buffer and giving it back (so a queued block keeps its place in the
  // changed chain and the content stamp stays). False, with nothing done, for any other block; the
  // caller then goes the GetBuffer way. For blocks 1 to IOBlocksUsed (the
  // caller checks), as GetBuffer makes or refuses a block past the end.
  bool CopyCachedBlock(int32_t bufferNum, bool readAhead, int direction, uint8_t* into, size_t size);
  // How many leading bytes of a block, of which `start` holds the first `available`, its buffer
  // reads when it takes the block (whole blocks here; a file whose blocks end in unused room says
  // less). Anything up to IOBlockSize; below it only when the answer rests on those bytes alone.
  virtual int32_t BlockBytesNeeded(int32_t definitionPos, const uint8_t* start, int32_t available) const;
  static constexpr int32_t kNotedLikelyBytes = -1;
  // The likely bytes of a block whose user passed kNotedLikelyBytes (0: no guess), for a file that
  // notes them per block: a hit then costs no look-up.
  virtual int32_t NotedBlockBytes(int32_t bufferNum) const;
  // Gives a buffer back; a dirty one is queued for writing.
  void PutBuffer(TBuffer* bufferToRelease);
  // GetBuffer of block IOBlocksUsed() + 1, the file's next new block, without CheckFileLimits: for a
  // caller appending a run of blocks that checked the limits once for the whole run.
  TBuffer* GetCheckedNewBlock(int32_t definitionPos);
  // Where the next user of a cached buffer will read first (nullptr: no guess); a later hit on it
  // starts loading those bytes together with the buffer. Forgotten when the buffer leaves the cache.
  void SetReadHint(const TBuffer* buffer, const void* address) {
    FBuffers.SetHint(buffer->Number(), address);
  }
  const void* ReadHint(int32_t number) const { return FBuffers.Hint(number); }
  // A reader that knows which blocks it takes next starts loading them here, a step or two ahead:
  // PrefetchBlockSlot where block `number` is found, PrefetchBlock (once that is on its way) the
  // buffer object and the first `bytes` bytes of a block cached in a slab slot, which lie right
  // behind it. Neither changes anything or reads more than the slot; a block not cached costs one
  // look.
  void PrefetchBlockSlot(int32_t number) const { FBuffers.PrefetchSlot(number); }
  void PrefetchBlock(int32_t number, int32_t bytes) const;
  // Writes the queued buffers in runs of adjacent blocks; true when there was something to write.
  bool FlushBuffers();
  // Tells the table which bytes are about to be overwritten (see TTableFileHost::BeforeFileWrite).
  void PrepareWrite(int64_t offset, int64_t length) { FDataTable.BeforeFileWrite(*this, offset, length); }
  // PrepareWrite for every block FlushBuffers would write now; true when there is one.
  bool PreparePendingWrites();
  // Whether a block waits to be written / the header or the definitions after it changed unwritten.
  bool HasPendingBlocks() const;
  virtual bool HeaderPending() const { return false; }
  // The bytes from the file's start that writing its header may overwrite now: the definitions
  // behind the fixed header only when they changed.
  virtual int64_t PendingHeaderBytes() const { return HeaderSize(); }
  // Drops every buffer (unflushed changes are lost).
  void FreeBuffers();
  // FreeBuffers for a file that was just emptied and is filled again at once (a kept result emptied
  // for each run of its statement): up to the cache's size of the unheld buffers stay as spares, and
  // the next blocks the file gets take them, zero-filled as a new buffer is, instead of new memory.
  // Any other FreeBuffers, and closing or opening the file, drops the spares.
  void RecycleBuffers();
  // Buffers made anew since the file object was made (not those reused as a victim or a spare).
  int64_t BuffersMade() const { return FBuffersMade; }
  // The blocks changed through this object since the cache was last dropped.
  TChangedBlocks& ChangedBlocks() { return FChangedBlocks; }
  const TChangedBlocks& ChangedBlocks() const { return FChangedBlocks; }
  // Shrinks the cache toward GetMaxBufferCount after the limits changed.
  void AdjustBuffers();

  TTableFileHost& DataTable() const { return FDataTable; }
  std::string TableName() const { return FDataTable.TableName(); }
  std::string ProperDataDirectoryName() const { return FDataTable.DatabaseName(); }
  int32_t CacheHits() const { return FCacheHits; }
  // Buffers taken by GetBuffer since the file object was made (a copy of a cached block takes none).
  int64_t BuffersTaken() const { return FBuffersTaken; }
  int32_t CacheMisses() const { return FCacheMisses; }
  int32_t Reads() const { return FReads; }
  int64_t TotalReads() const { return FTotalReads; }
  // What the transfer buffer of reads holds now (a long read takes it in pieces of a bounded size).
  size_t ReadTransferBytes() const { return FReadBuffer.capacity(); }
  int32_t Writes() const { return FWrites; }
  int32_t ReadAheadBuffers() const { return FReadAheadBuffers; }
  bool BufferAll() const { return FBufferAll; }
  void SetBufferAll(bool value) { FBufferAll = value; }
  int32_t BufferCount() const { return static_cast<int32_t>(FBuffers.Size()); }
  // Large-page slabs holding the buffers, and the block table's chunks.
  size_t LargeBufferSlabCount() const { return FSlabs.LargeSlabCount(); }
  size_t LargeChunkSlabCount() const { return FBuffers.LargeChunkSlabCount(); }
  int32_t BufferCapacity() const { return FBufferCapacity; }
  // For a cache charged by memory: the bytes its buffers take / may take (0 for any other cache).
  int64_t BufferBytes() const { return FBytesHeld; }
  int64_t BufferBytesCapacity() const { return FBytesCapacity; }
  // How many bytes of blocks a transaction's cache holds before its changed blocks spill (for every
  // file of the process, times the file's GetSpillFloorShare). Tests and the kill test set it low to
  // make small transactions spill.
  static constexpr int64_t kDefaultSpillFloorBytes = 8 * 1024 * 1024;
  static void SetSpillFloor(int64_t bytes);
  // The numbers of the cached blocks in ascending order (for checks and tests).
  std::vector<int32_t> CachedBlocks() const;
  // Walks the clean, kept and changed chains and checks what every routine here assumes of them:
  // links that agree both ways, ends and counts that match the walk, every member marked with its
  // chain and fit for it (clean and kept: not queued for writing; changed: queued and nobody holds
  // it). A broken one ends the process (see invariant.h); nothing is done in the release build.
  void CheckCacheChains() const;
  // Changed blocks of the running transaction that wait in the spill file rather than in memory.
  size_t SpilledBlockCount() const { return FSpill.Count(); }
  // Bytes read back from the spill file so far.
  int64_t SpillBytesRead() const { return FSpill.BytesRead(); }
  // A count that moves whenever what a cached block holds may have changed: a block read into the
  // cache (or refreshed there), a changed block given back, the cache dropped or the file emptied.
  // While it stands still, a copy taken of a cached block is still what the cache holds. In-process
  // only; another writer's change reaches it when that change drops or rereads the cache.
  uint64_t ContentStamp() const { return FContentStamp; }
  void NoteContentChange() { ++FContentStamp; }
  // How many header bytes CopyKnownBytes can answer now (0: none).
  size_t KnownHeaderBytes() const { return FDiskHeader.size(); }
  // How many blocks' old bytes CopyKnownBytes can answer now.
  size_t KnownBlockCount() const { return FPreImages.Count(); }

protected:
  void BeforeWriteAt(int64_t position, int32_t count) override;
  bool DeferWriteAt(int64_t position, const void* buffer, int32_t count) override {
    return FDataTable.DeferFileWrite(*this, position, buffer, count);
  }
  // Whether the file's buffers hold their blocks as the disk does, so that a clean block's bytes may
  // stand for its pre-image (not when they are deciphered or decoded); false here.
  virtual bool BuffersHoldDiskBytes() const { return false; }
  // Whether Write gives a block the cache wrote, unchanged since, the very bytes it wrote then (no
  // cipher, and nothing but the buffer decides its bytes). A write run may then carry such blocks
  // across a short gap between changed ones: one transfer instead of two, and rewriting the disk's
  // own bytes needs no journal, whatever part of them a crash lets through. False here.
  virtual bool RewritesBlocksAsWritten() const { return false; }
  // A new buffer of class T (constructed from the owner and its bytes) and its BufferSize bytes in one
  // slot of the slabs: a data file holds one small record per buffer, hundreds of thousands of them in
  // a long transaction, and a heap block per buffer would cost a header and a second allocation each.
  // A cache that may hold several large pages of buffers has them there from its first buffer: a
  // table filled in this process (a load, a result) keeps its first records in the cache for good.
  template <typename T, typename TOwner> std::unique_ptr<TBuffer> NewSlotBuffer(TOwner& owner) {
    constexpr size_t objectBytes = (sizeof(T) + 7) / 8 * 8;
    uint8_t* slot = FSlabs.Take(objectBytes + static_cast<size_t>(std::max(0, BufferSize())),
                                static_cast<size_t>(std::max(0, FBufferCapacity)));
    T* buffer;
    try {
      buffer = new (slot) T(owner, slot + objectBytes);
    } catch (...) {
      FSlabs.Give(slot);
      throw;
    }
    buffer->FInSlot = true;
    return std::unique_ptr<TBuffer>(buffer);
  }

  // Read and write transfer buffers; the data file also reads its field definitions through the
  // first.
  std::vector<uint8_t> FReadBuffer;
  std::vector<TBuffer*> FScanRun; // the blocks of the scan run ReadBlocks is placing
  // Every block placed in it is written whole (TBuffer::Write) before it goes out: it grows unset.
  TRawBytes FWriteBuffer;

private:
  friend class TBuffer;
  // Tests break the chains on purpose to see the checks fire.
  friend struct TCacheChainsProbe;

  struct TChain {
    TBuffer* First = nullptr; // most recently used
    TBuffer* Last = nullptr;
    int32_t Count = 0;
  };

  TBuffer* FindBuffer(int32_t number) const;
  // Whether FlushBuffers may write the blocks after `last` up to `next` (both queued) in one run:
  // the few blocks between are cached as the cache wrote them, clean and unheld.
  bool BridgesGap(int32_t last, int32_t next) const;
  // Keeps the bytes of a clean buffer that holds its block as the disk does, about to be changed for
  // the first time, for the commit's journal (see FPreImages).
  void KeepPreImage(const TBuffer& buffer);
  // Forgets the header and every block copy CopyKnownBytes could answer, and the file's length.
  void ForgetDiskImages() {
    FDiskHeader.clear();
    FPreImages.Clear();
    ForgetKnownSize();
  }
  // Forgets that the cached blocks in [position, position + count) are what the cache wrote.
  void ForgetWrittenBlocks(int64_t position, int64_t count);
  // Forgets every cached block, change and spilled block; up to `keepAtMost` buffers of the block
  // table go to `kept` instead of being freed (none without it).
  void DropCachedBlocks(std::vector<std::unique_ptr<TBuffer>>* kept, size_t keepAtMost);
  // How many blocks a miss on `bufferNum` reads in `direction`, as the cursor wants them (at least 1;
  // the caller still stops short of cached blocks and the end of the file).
  int32_t BlocksToReadAhead(TBufferCursor* dataCursor, int32_t bufferNum, int direction);
  static constexpr int32_t kFirstReadAheadAllowance = 16;
  // The least recently used clean buffer, taken out of the chain; flushes first when the table is
  // exclusive and out of a transaction and nothing is clean.
  TBuffer* TakeVictim(bool flushWhenNone);
  TBuffer* FindVictim(bool flushWhenNone = true);
  // A cache charged by memory: counts what `buffer` takes now instead of what it took when last
  // counted / stops counting a buffer that leaves the cache.
  void Recharge(TBuffer* buffer) {
    if (FBytesCapacity > 0)
      RechargeBytes(buffer);
  }
  void RechargeBytes(TBuffer* buffer);
  void Discharge(TBuffer* buffer);
  // Drops the least recently used clean buffers nobody holds while the buffers take more than the
  // cache may; a cache of changed or held buffers stays over until they are written or given back.
  void KeepWithinBytes() {
    if (FBytesHeld > FBytesCapacity && FBytesCapacity > 0)
      ShedBytes();
  }
  void ShedBytes();
  // Frees a victim taken out of its chain: out of the block table, its memory no longer counted.
  void DropVictim(TBuffer* victim);
  // A buffer for block `number`, placed in the block table: a reused victim or a new one.
  TBuffer* ObtainBuffer(int32_t number, int32_t definitionPos);
  // The held buffer of new block `number` (IOBlocksUsed() + 1), counted in the header.
  TBuffer* TakeNewBlock(int32_t number, int32_t definitionPos);
  // Blocks a scan step reads while the cache is full take the place of the blocks read the same way
  // before them (`scan`), so a scan over more blocks than the cache holds keeps the rest of the cache.
  void ReadBlocks(int32_t bufferNum, int32_t count, int direction, bool scan, int32_t definitionPos,
                  int32_t likelyBytes, TBuffer*& bufferToGet);
  // Reads the one block at FReadFilePos into the transfer buffer, `likelyBytes` of it first and the
  // rest only when the buffer needs more; the bytes it counts as read are the whole block once the
  // buffer has what it needs.
  int32_t ReadLeadingBytes(int32_t definitionPos, int32_t likelyBytes, bool ignoreLess);
  bool FreeOneBuffer();
  // The chain a buffer belongs in now: clean or kept when nothing waits to write it, changed when it
  // is queued and nobody holds it, none otherwise.
  static uint8_t ChainFor(const TBuffer* buffer);
  // Puts a buffer into the chain it belongs in as the most recently used (out of every chain when it
  // belongs in none); a clean block a scan read goes in as the least recently used.
  void Settle(TBuffer* buffer);
  // Keeps the kept chain within its share of the cache: the least recently used kept buffers move
  // to the front of the clean chain.
  void TrimKept();
  TChain& ChainOf(uint8_t kind) {
    return kind == TBuffer::ckClean ? FClean : kind == TBuffer::ckKept ? FKept : FChanged;
  }
  void LinkFirst(TBuffer* buffer, uint8_t kind);
  void LinkLast(TBuffer* buffer, uint8_t kind);
  void Unlink(TBuffer* buffer);

  // The spill file (buffered_file_spill.cpp). Whether changed blocks may move out now: in a
  // transaction, on a disk file whose buffers may be evicted, once its cache holds its share of the
  // spill floor.
  bool MaySpill() const;
  // Moves the least recently used changed blocks nobody holds to the spill file, enough for the cache
  // to find a victim again with a quarter of it to spare; they stay cached as the next victims. True
  // when it moved any; 9218 when the spill file cannot take them (they stay changed in memory).
  bool SpillChangedBlocks();
  // Block `bufferNum` from the spill file into a buffer of its own (unheld, clean); 9217 when it
  // cannot be read, the file's corruption error when its bytes are damaged.
  TBuffer* ReadSpilledBlock(int32_t bufferNum, int64_t slot, int32_t definitionPos);
  // Writes every spilled block not queued in memory to the file, in runs; true when there was one.
  bool FlushSpilledBlocks();
  // PrepareWrite for the spilled blocks, a range per run of adjacent ones.
  void PrepareSpilledWrites();
  // Puts the write list in block order.
  void SortWriteBuffers();

  TTableFileHost& FDataTable;
  int32_t FReadSize = 0;
  int64_t FReadFilePos = 0;
  // Declared before the buffers: their bytes go back to the slabs when they are destroyed.
  TBufferSlabs FSlabs;
  TChain FClean, FKept, FChanged;
  TBlockTable FBuffers;
  // Buffers RecycleBuffers kept for the next blocks, out of every chain and unheld; after FSlabs, as
  // their bytes lie there.
  std::vector<std::unique_ptr<TBuffer>> FSpareBuffers;
  int64_t FBuffersMade = 0;
  TSpillFile FSpill;
  std::vector<TBuffer*> FWriteBuffers;
  std::vector<uint8_t> FHeaderBytes; // the encoded header WriteTableHeader writes
  TChangedBlocks FChangedBlocks;
  // The header as the file holds it on disk (enciphered), from this object's last read or write of
  // it, so that a commit journals it without reading it back. Kept only for a table whose writes are
  // journaled. Any other write over it, a cut, a dropped cache (another writer may have changed the
  // file: change detection drops the cache and reads the header again), a journal putting the file
  // back, and opening, closing, creating, deleting, renaming or replacing the file forget it.
  std::vector<uint8_t> FDiskHeader;
  // The old bytes of blocks changed since the cache last read or wrote them whole, while their writes
  // are journaled, forgotten like FDiskHeader and whenever anything writes over them.
  TBlockPreImages FPreImages;
  int32_t FBufferCapacity = 0;
  // A cache charged by memory (FBytesCapacity > 0): the bytes its buffers take, those of the kept
  // chain among them.
  int64_t FBytesCapacity = 0, FBytesHeld = 0, FKeptBytes = 0;
  int32_t FCacheHits = 0, FCacheMisses = 0, FReads = 0;
  int64_t FBuffersTaken = 0;
  int64_t FTotalReads = 0;
  int32_t FWrites = 0;
  // Whether the disk still holds what this cache wrote of the blocks it marks so (FWrittenHere): not
  // once the file was written over by other means or put back (a copy, a rollback), until the cache
  // is dropped.
  bool FWrittenBlocksHeld = true;
  int32_t FReadAheadBuffers = 0;
  bool FBufferAll = false;
  uint64_t FContentStamp = 1;
};

} // namespace qorvan
