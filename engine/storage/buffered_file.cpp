#include "engine/storage/buffered_file.h"

#include "engine/os/error_codes.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace {

// The largest run of adjacent blocks written in one transfer.
constexpr size_t kMaxWriteRunBytes = 1024 * 1024;

} // namespace

// ---- TBuffer ----

TBuffer::TBuffer(TBufferedFile& owner) : TBuffer(owner, owner.BufferSize()) {
}

TBuffer::TBuffer(TBufferedFile& owner, int32_t size) : FBufferedFile(owner) {
  SetSize(size);
}

TBuffer::TBuffer(TBufferedFile& owner, uint8_t* bytes) : FBufferedFile(owner), FBytes(bytes) {
  FSize = std::max(0, owner.BufferSize());
  FCapacity = static_cast<uint32_t>(FSize);
  FBytesBehind = true;
  FZeroBytes = true; // Take hands out zero-filled slots
}

TBuffer::~TBuffer() {
  if (FBytes && !FBytesBehind)
    FBufferedFile.FSlabs.Give(FBytes);
}

void TBuffer::operator delete(TBuffer* buffer, std::destroying_delete_t) {
  TBufferedFile& owner = buffer->FBufferedFile;
  const bool inSlot = buffer->FInSlot;
  buffer->~TBuffer();
  if (inSlot)
    owner.FSlabs.Give(reinterpret_cast<uint8_t*>(buffer));
  else
    ::operator delete(buffer);
}

void TBuffer::SetSize(int32_t value) {
  if (value < 0)
    value = 0;
  const size_t wanted = static_cast<size_t>(value);
  if (wanted > FCapacity) {
    uint8_t* grown = FBufferedFile.FSlabs.Take(wanted);
    if (FBytes) {
      std::memcpy(grown, FBytes, FCapacity);
      if (!FBytesBehind)
        FBufferedFile.FSlabs.Give(FBytes);
    }
    FBytes = grown;
    FBytesBehind = false;
    FCapacity = static_cast<uint32_t>(wanted);
  }
  FSize = value;
}

void TBuffer::Copy(const TBuffer& toCopy) {
  FIsDirty = toCopy.FIsDirty;
  FOnDisk = false;
  FNumber = toCopy.FNumber;
  if (const int32_t count = std::min(FSize, toCopy.FSize); count > 0)
    std::memcpy(FBytes, toCopy.FBytes, count);
}

void TBuffer::CopyBuffer(const uint8_t* bufferToCopy) {
  if (FOnDisk && !FIsDirty)
    FBufferedFile.KeepPreImage(*this);
  FOnDisk = false;
  std::memcpy(FBytes, bufferToCopy, FSize);
  FIsDirty = true;
}

void TBuffer::CopyToBuffer(uint8_t* bufferToCopyTo) const {
  std::memcpy(bufferToCopyTo, FBytes, FSize);
}

void TBuffer::Initialize(int32_t) {
  // A new buffer's bytes are zero already: a file growing by a block per record (an append) would
  // clear each one twice.
  if (FCapacity > 0 && !FZeroBytes)
    std::memset(FBytes, 0, FCapacity);
  FZeroBytes = false;
  FIsDirty = false;
  FWriteFlag = false;
  FReadFlag = false;
  FOnDisk = false;
  FWrittenHere = false;
}

bool TBuffer::MayRefresh() {
  if (FUseCount > 0 || FIsDirty || FReadFlag) {
    FReadFlag = false;
    return false;
  }
  return true;
}

void TBuffer::Read(uint8_t* readBuffer) {
  if (!MayRefresh())
    return;
  std::memcpy(FBytes, readBuffer, FSize);
  FIsDirty = false;
}

void TBuffer::Write(uint8_t* writeBuffer) {
  const int32_t blockSize = FBufferedFile.IOBlockSize();
  const int32_t held = std::min(FSize, blockSize);
  std::memcpy(writeBuffer, FBytes, static_cast<size_t>(held));
  std::memset(writeBuffer + held, 0, static_cast<size_t>(blockSize - held));
  ClearWriteState();
}

bool TBuffer::WriteInPlace(uint8_t* /*room*/, TBlockParts& /*parts*/) {
  return false;
}

bool TBuffer::IsEqualTo(const TBuffer& toCompare) const {
  const size_t count = static_cast<uint16_t>(FSize);
  return toCompare.FCapacity >= count && std::memcmp(FBytes, toCompare.FBytes, count) == 0;
}

bool TBuffer::IsEqualToBuffer(const uint8_t* bufferToCompare) const {
  return std::memcmp(FBytes, bufferToCompare, static_cast<uint16_t>(FSize)) == 0;
}

// ---- TBufferedFile: life cycle ----

TBufferedFile::TBufferedFile(TSharedFileLists& fileLists, TTableFileHost& dataTable)
    : TEngineFile(fileLists), FDataTable(dataTable) {
}

TBufferedFile::~TBufferedFile() {
  // Subclasses are gone by now: drop the buffers and the handle without calling back into them.
  FreeBuffers();
  TEngineFile::CloseFile();
}

TErrorContext TBufferedFile::ErrorContext() const {
  TErrorContext context;
  context.TableName = FDataTable.TableName();
  context.DatabaseName = FDataTable.DatabaseName();
  return context;
}

void TBufferedFile::OpenFile() {
  if (!IsOpen()) {
    FSpareBuffers.clear();
    ForgetDiskImages();
    TEngineFile::OpenFile();
  }
}

void TBufferedFile::CreateFile() {
  FSpareBuffers.clear();
  ForgetDiskImages();
  FDataTable.BeforeFileCreate(*this);
  TEngineFile::CreateFile();
}

void TBufferedFile::CloseFile() {
  if (IsOpen())
    FreeBuffers();
  ForgetDiskImages();
  TEngineFile::CloseFile();
}

void TBufferedFile::DeleteFile() {
  ForgetDiskImages();
  TEngineFile::DeleteFile();
}

void TBufferedFile::RenameFile(const std::string& newName) {
  ForgetDiskImages();
  TEngineFile::RenameFile(newName);
}

void TBufferedFile::CopyFromFile(const std::string& fromName, void* clientData, TCopyFileCallback callback,
                                 int progressPercent) {
  ForgetDiskImages();
  FWrittenBlocksHeld = false;
  TEngineFile::CopyFromFile(fromName, clientData, callback, progressPercent);
}

void TBufferedFile::CopyFrom(TEngineFile& source, int64_t totalBytes, void* clientData,
                             TCopyFileCallback callback, int progressPercent) {
  ForgetDiskImages();
  FWrittenBlocksHeld = false;
  TEngineFile::CopyFrom(source, totalBytes, clientData, callback, progressPercent);
}

// ---- The header as it is on disk ----

void TBufferedFile::Write(const void* buffer, int32_t numBytes) {
  // 0 bytes cut the file at the position: everything from there on goes.
  const int64_t position = GetPos();
  if (!FDiskHeader.empty() && position < static_cast<int64_t>(FDiskHeader.size()))
    FDiskHeader.clear();
  FPreImages.Forget(position, numBytes > 0 ? numBytes : INT64_MAX - position);
  if (position + std::max(numBytes, 0) > HeaderSize() || numBytes <= 0)
    FWrittenBlocksHeld = false;
  // Writes held back for the commit go first: this one lands on what they wrote.
  FDataTable.BeforeDirectWrite(*this);
  TEngineFile::Write(buffer, numBytes);
}

void TBufferedFile::BeforeWriteAt(int64_t position, int32_t count) {
  if (!FDiskHeader.empty() && position < static_cast<int64_t>(FDiskHeader.size()) &&
      position + std::max(count, 0) > 0)
    FDiskHeader.clear();
  FPreImages.Forget(position, count);
  ForgetWrittenBlocks(position, count);
}

void TBufferedFile::ForgetWrittenBlocks(int64_t position, int64_t count) {
  const int64_t blockSize = IOBlockSize();
  if (count <= 0 || blockSize <= 0 || position + count <= HeaderSize())
    return;
  const int64_t first = std::max<int64_t>(1, (position - HeaderSize()) / blockSize + 1);
  const int64_t last =
      std::min<int64_t>(IOBlocksUsed(), (position + count - 1 - HeaderSize()) / blockSize + 1);
  for (int64_t n = first; n <= last; ++n)
    if (TBuffer* b = FindBuffer(static_cast<int32_t>(n)))
      b->FWrittenHere = false;
}

bool TBufferedFile::CopyKnownBytes(int64_t position, uint8_t* into, int32_t count) {
  if (count <= 0 || position < 0)
    return false;
  // The header part, if any, then the blocks' part.
  const int64_t headerBytes = static_cast<int64_t>(FDiskHeader.size());
  const int32_t fromHeader =
      position < headerBytes ? static_cast<int32_t>(std::min<int64_t>(count, headerBytes - position)) : 0;
  if (fromHeader < count && !FPreImages.Copy(position + fromHeader, into + fromHeader, count - fromHeader))
    return false;
  if (fromHeader > 0)
    std::memcpy(into, FDiskHeader.data() + position, static_cast<size_t>(fromHeader));
  return true;
}

void TBufferedFile::KeepPreImage(const TBuffer& buffer) {
  // Only where the commit will ask: journaled writes of a table whose buffers hold the disk's bytes.
  if (FPreImages.Full() || buffer.Size() != IOBlockSize() || buffer.Number() < 1 || !BuffersHoldDiskBytes() ||
      !FDataTable.JournalsFileWrites())
    return;
  FPreImages.Keep(BlockPosition(buffer.Number()), buffer.Buffer(), buffer.Size());
}

uint8_t* TBufferedFile::PreImageRoom(TBuffer& buffer) {
  const bool onDisk = buffer.FOnDisk && !buffer.FIsDirty;
  buffer.FOnDisk = false;
  if (!onDisk || FPreImages.Full() || buffer.Number() < 1 || FDataTable.Encrypted() ||
      !FDataTable.JournalsFileWrites())
    return nullptr;
  return FPreImages.Place(BlockPosition(buffer.Number()), IOBlockSize());
}

int64_t TBufferedFile::GetFileSize() const {
  return HeaderSize() + static_cast<int64_t>(IOBlockSize()) * IOBlocksUsed();
}

int32_t TBufferedFile::GetReadAheadBlocks(TBufferCursor*, int, int32_t) {
  return 1;
}

void TBufferedFile::InitializeBuffers() {
  FCacheHits = FCacheMisses = FReads = FWrites = 0;
  FTotalReads = 0;
  FBufferCapacity = std::max(1, GetMaxBufferCount());
  FBytesCapacity = std::max<int64_t>(0, GetMaxBufferBytes());
  FBuffers.SetExpectedBlocks(static_cast<size_t>(FBufferCapacity));
  FWriteBuffers.reserve(FBufferCapacity);
  FReadAheadBuffers = GetReadAheadCount();
}

void TBufferedFile::WriteHeaderBytes(uint8_t* raw, size_t size, bool encipher) {
  PrepareWrite(0, static_cast<int64_t>(size));
  if (encipher && FDataTable.Encrypted())
    FDataTable.EncryptBuffer(raw, size);
  WriteAt(0, raw, static_cast<int32_t>(size));
  FDataTable.MarkWrittenTo();
  if (FDataTable.JournalsFileWrites())
    FDiskHeader.assign(raw, raw + size);
}

void TBufferedFile::ReadHeaderBytes(uint8_t* raw, size_t size, bool decipher) {
  FDiskHeader.clear();
  if (ReadAt(0, raw, static_cast<int32_t>(size), true) < static_cast<int32_t>(size))
    Raise(QORVAN_BADSIGNATURE);
  if (FDataTable.JournalsFileWrites())
    FDiskHeader.assign(raw, raw + size);
  if (decipher && FDataTable.Encrypted())
    FDataTable.DecryptBuffer(raw, size);
}

bool TBufferedFile::CheckForChanges() {
  const int32_t before = GetLastUpdateStamp();
  ReadHeader();
  return GetLastUpdateStamp() != before;
}

void TBufferedFile::ClearHeader() {
  NoteContentChange();
  FChangedBlocks.Forget();
  // A file that holds no more than its header (a small result kept in the cache) has nothing to
  // cut: emptying it then changes nothing on disk.
  const int64_t size = GetSize();
  if (size > HeaderSize()) {
    PrepareWrite(HeaderSize(), size - HeaderSize());
    TFileSectionGuard guard(*this);
    Seek(HeaderSize(), 0);
    Write(nullptr, 0);
  }
  if (FDataTable.ForceBufferFlush() && !Flush())
    Raise(QORVAN_WRITEERR);
  FDataTable.MarkWrittenTo();
}

// ---- The block table and the clean chain ----

std::vector<int32_t> TBufferedFile::CachedBlocks() const {
  return FBuffers.Numbers();
}

TBuffer* TBufferedFile::FindBuffer(int32_t number) const {
  return FBuffers.Find(number);
}

namespace {

// Starts loading a buffer object and the bytes behind it in its slab slot, from the object's address
// alone: reading its fields would wait for the very load being started. For a buffer outside the
// slabs the lines past the object are a wasted load; a prefetch never faults.
template <int ForWrite> void PrefetchBufferLines(const TBuffer* buffer, int32_t bytes) {
  const char* start = reinterpret_cast<const char*>(buffer);
  const char* end = start + sizeof(TBuffer) + static_cast<size_t>(std::max(bytes, 0));
  for (const char* line = start; line < end; line += 64)
    __builtin_prefetch(line, ForWrite);
}

} // namespace

void TBufferedFile::PrefetchBlock(int32_t number, int32_t bytes) const {
  if (const TBuffer* buffer = FBuffers.Find(number))
    PrefetchBufferLines<0>(buffer, bytes);
}

int32_t TBufferedFile::BlocksToReadAhead(TBufferCursor* dataCursor, int32_t bufferNum, int direction) {
  // A cursor walks its records ahead as far as it is allowed to, and a read stops at the next cached
  // block anyway. The allowance starts small and grows fourfold while the cursor takes all of it, up
  // to the next cached block, the end of the file or the read-ahead setting: a miss costs in proportion
  // to what it reads, not to the whole allowance (a scan through a cache with gaps left by reads
  // through an index, or a lone record read through one).
  const int32_t limit =
      std::max(1, std::min(FReadAheadBuffers, direction == 1 ? IOBlocksUsed() + 1 - bufferNum : bufferNum));
  int32_t allowance = std::min(limit, kFirstReadAheadAllowance);
  int32_t checked = 1; // blocks after bufferNum known not to be cached: bufferNum + 1 .. + checked - 1
  for (;;) {
    bool cachedAhead = false;
    if (direction == 1)
      for (; checked < allowance; ++checked)
        if (FindBuffer(bufferNum + checked) || FSpill.Holds(bufferNum + checked)) {
          allowance = checked;
          cachedAhead = true;
          break;
        }
    const int32_t wanted = GetReadAheadBlocks(dataCursor, direction, allowance);
    if (wanted < allowance || cachedAhead || allowance >= limit)
      return std::max(1, wanted);
    allowance = static_cast<int32_t>(std::min<int64_t>(limit, int64_t{allowance} * 4));
  }
}

void TBufferedFile::LinkFirst(TBuffer* buffer, uint8_t kind) {
  TChain& chain = ChainOf(kind);
  QORVAN_INVARIANT(buffer->FChain == TBuffer::ckNone, "a buffer stands in one cache chain at most");
  buffer->FPrevInChain = nullptr;
  buffer->FNextInChain = chain.First;
  if (chain.First)
    chain.First->FPrevInChain = buffer;
  chain.First = buffer;
  if (!chain.Last)
    chain.Last = buffer;
  ++chain.Count;
  buffer->FChain = kind;
  buffer->FReferenced = false;
  if (kind == TBuffer::ckKept && FBytesCapacity > 0)
    FKeptBytes += static_cast<int64_t>(static_cast<TChargedBuffer*>(buffer)->FCharged);
}

void TBufferedFile::LinkLast(TBuffer* buffer, uint8_t kind) {
  TChain& chain = ChainOf(kind);
  QORVAN_INVARIANT(buffer->FChain == TBuffer::ckNone, "a buffer stands in one cache chain at most");
  buffer->FNextInChain = nullptr;
  buffer->FPrevInChain = chain.Last;
  if (chain.Last)
    chain.Last->FNextInChain = buffer;
  chain.Last = buffer;
  if (!chain.First)
    chain.First = buffer;
  ++chain.Count;
  buffer->FChain = kind;
  buffer->FReferenced = false;
  if (kind == TBuffer::ckKept && FBytesCapacity > 0)
    FKeptBytes += static_cast<int64_t>(static_cast<TChargedBuffer*>(buffer)->FCharged);
}

void TBufferedFile::Unlink(TBuffer* buffer) {
  if (buffer->FChain == TBuffer::ckNone)
    return;
  TChain& chain = ChainOf(buffer->FChain);
  QORVAN_INVARIANT(chain.Count > 0 &&
                       (buffer->FPrevInChain ? buffer->FPrevInChain->FNextInChain : chain.First) == buffer &&
                       (buffer->FNextInChain ? buffer->FNextInChain->FPrevInChain : chain.Last) == buffer,
                   "a cache chain's neighbours point back at the buffer leaving it");
  if (buffer->FPrevInChain)
    buffer->FPrevInChain->FNextInChain = buffer->FNextInChain;
  else
    chain.First = buffer->FNextInChain;
  if (buffer->FNextInChain)
    buffer->FNextInChain->FPrevInChain = buffer->FPrevInChain;
  else
    chain.Last = buffer->FPrevInChain;
  --chain.Count;
  if (buffer->FChain == TBuffer::ckKept && FBytesCapacity > 0)
    FKeptBytes -= static_cast<int64_t>(static_cast<TChargedBuffer*>(buffer)->FCharged);
  buffer->FNextInChain = buffer->FPrevInChain = nullptr;
  buffer->FChain = TBuffer::ckNone;
}

uint8_t TBufferedFile::ChainFor(const TBuffer* buffer) {
  if (buffer->WriteFlag())
    return buffer->UseCount() == 0 ? TBuffer::ckChanged : TBuffer::ckNone;
  if (buffer->IsDirty())
    return TBuffer::ckNone;
  return buffer->KeepLonger() ? TBuffer::ckKept : TBuffer::ckClean;
}

void TBufferedFile::Settle(TBuffer* buffer) {
  Unlink(buffer);
  const uint8_t kind = ChainFor(buffer);
  if (kind != TBuffer::ckClean)
    buffer->FScanRead = false;
  if (kind == TBuffer::ckNone)
    return;
  if (buffer->FScanRead) {
    LinkLast(buffer, kind);
    return;
  }
  LinkFirst(buffer, kind);
  if (kind == TBuffer::ckKept)
    TrimKept();
}

void TBufferedFile::TrimKept() {
  // An eighth of the cache (one buffer at least) stays for the others: a descent needs one leaf at
  // a time, and a small cache holds as many upper pages as it can. A cache charged by memory keeps a
  // sixteenth of its bytes, the room of one whole block at least: its upper pages take less memory
  // than a block each, so the same share would leave them fewer bytes than a cache of whole blocks.
  const int32_t limit = FBufferCapacity - std::max(1, FBufferCapacity / 8);
  const int64_t bytesLimit = FBytesCapacity - std::max<int64_t>(BufferSize(), FBytesCapacity / 16);
  while ((FKept.Count > limit || (FBytesCapacity > 0 && FKeptBytes > bytesLimit)) && FKept.Last) {
    TBuffer* b = FKept.Last;
    Unlink(b);
    // Like the victim search: one used again since it was placed gets one more round.
    LinkFirst(b, b->FReferenced ? TBuffer::ckKept : TBuffer::ckClean);
  }
}

// ---- Eviction ----

TBuffer* TBufferedFile::TakeVictim(bool flushWhenNone) {
  auto take = [this](uint8_t kind) -> TBuffer* {
    TChain& chain = ChainOf(kind);
    // Each turn takes a buffer out of the chain or clears a reference, so the walk ends.
    while (TBuffer* b = chain.Last) {
      const bool free = !b->IsDirty() && b->UseCount() == 0 && !b->WriteFlag();
      // A scan's own steps over a block it read do not earn it another round.
      if (free && b->FReferenced && !b->FScanRead) {
        // Used again since it was placed: one more round at the front.
        Unlink(b);
        LinkFirst(b, kind);
        continue;
      }
      // A held buffer leaves the chain until it is given back; one changed while nobody held it
      // (outside the cache's protocol) is no victim either: giving it back or writing it puts it in
      // again.
      Unlink(b);
      if (free)
        return b;
    }
    return nullptr;
  };
  auto takeAny = [&]() -> TBuffer* {
    if (TBuffer* victim = take(TBuffer::ckClean))
      return victim;
    return take(TBuffer::ckKept);
  };
  if (TBuffer* victim = takeAny())
    return victim;
  // A journaled table's file is written only by its table's flush, under the journal that lets a
  // kill or a power loss undo it whole: its blocks go to the spill file instead (MaySpill).
  if (flushWhenNone && Exclusive() && !FDataTable.InTransaction() && !FDataTable.JournalsFileWrites() &&
      FlushBuffers())
    return takeAny();
  return nullptr;
}

TBuffer* TBufferedFile::FindVictim(bool flushWhenNone) {
  if (Exclusive()) {
    if (FBufferAll)
      return nullptr;
    // Writing out dirty blocks to make room is not allowed before a transaction commits.
    return TakeVictim(flushWhenNone);
  }
  if (static_cast<int64_t>(FWriteBuffers.size()) + FReadAheadBuffers < static_cast<int64_t>(FBuffers.Size()))
    return TakeVictim(false);
  return nullptr;
}

void TBufferedFile::RechargeBytes(TBuffer* buffer) {
  auto* charged = static_cast<TChargedBuffer*>(buffer);
  const size_t now = charged->MemoryBytes();
  const int64_t change = static_cast<int64_t>(now) - static_cast<int64_t>(charged->FCharged);
  FBytesHeld += change;
  if (buffer->FChain == TBuffer::ckKept)
    FKeptBytes += change;
  charged->FCharged = now;
}

void TBufferedFile::Discharge(TBuffer* buffer) {
  if (FBytesCapacity <= 0)
    return;
  Unlink(buffer);
  auto* charged = static_cast<TChargedBuffer*>(buffer);
  FBytesHeld -= static_cast<int64_t>(charged->FCharged);
  charged->FCharged = 0;
}

void TBufferedFile::ShedBytes() {
  // Never flushes: a caller in the middle of changing its blocks (a page split) may be giving one back.
  while (FBytesCapacity > 0 && FBytesHeld > FBytesCapacity) {
    TBuffer* victim = FindVictim(false);
    if (!victim)
      return;
    DropVictim(victim);
  }
}

void TBufferedFile::DropVictim(TBuffer* victim) {
  QORVAN_INVARIANT(victim->UseCount() == 0 && !victim->IsDirty() && !victim->WriteFlag() &&
                       victim->FChain == TBuffer::ckNone,
                   "a buffer freed from the cache is neither held, changed nor chained");
  if (FBuffers.Find(victim->Number()) != victim)
    BufferCorruptError();
  Discharge(victim);
  FBuffers.Extract(victim->Number());
}

TBuffer* TBufferedFile::ObtainBuffer(int32_t number, int32_t definitionPos) {
  NoteContentChange();
  // A cache charged by memory takes a victim's place while less than a whole block's room is left.
  const bool countFull = static_cast<int32_t>(FBuffers.Size()) >= FBufferCapacity;
  if (countFull || (FBytesCapacity > 0 && FBytesCapacity - FBytesHeld < BufferSize())) {
    TBuffer* victim = FindVictim();
    if (!victim && MaySpill() && SpillChangedBlocks())
      victim = FindVictim();
    if (victim) {
      if (FBuffers.Find(victim->Number()) != victim)
        BufferCorruptError();
      QORVAN_INVARIANT(victim->UseCount() == 0 && !victim->IsDirty() && victim->FChain == TBuffer::ckNone,
                       "a buffer reused for another block is neither held, changed nor chained");
      std::unique_ptr<TBuffer> reused = FBuffers.Extract(victim->Number());
      victim->FKeepLonger = false;
      victim->FScanRead = false;
      victim->Initialize(definitionPos);
      victim->SetNumber(number);
      if (!FBuffers.Insert(number, std::move(reused)))
        BufferCorruptError();
      return victim;
    }
    if (countFull)
      FBufferCapacity += GetBufferExpand();
  }
  std::unique_ptr<TBuffer> created;
  if (!FSpareBuffers.empty()) {
    created = std::move(FSpareBuffers.back());
    FSpareBuffers.pop_back();
    // The next spare goes to the next new block (a kept result filled again row by row), and its
    // memory has gone cold since the last filling: it starts loading now, under this block's work,
    // instead of stalling the writes that clear and fill it.
    if (!FSpareBuffers.empty())
      PrefetchBufferLines<1>(FSpareBuffers.back().get(), BufferSize());
  } else {
    created = NewBuffer();
    ++FBuffersMade;
  }
  created->Initialize(definitionPos);
  created->SetNumber(number);
  TBuffer* buffer = created.get();
  if (!FBuffers.Insert(number, std::move(created)))
    BufferCorruptError();
  return buffer;
}

// ---- Getting and giving back ----

TBuffer* TBufferedFile::TakeNewBlock(int32_t number, int32_t definitionPos) {
  if (FindBuffer(number))
    BufferCorruptError();
  // A block made anew has no earlier changes to bring back.
  FSpill.Forget(number);
  TBuffer* buffer = ObtainBuffer(number, definitionPos);
  buffer->IncUseCount();
  ++FCacheHits;
  IncIOBlocksUsed();
  return buffer;
}

TBuffer* TBufferedFile::GetCheckedNewBlock(int32_t definitionPos) {
  ++FBuffersTaken;
  return TakeNewBlock(IOBlocksUsed() + 1, definitionPos);
}

bool TBufferedFile::GetBuffer(TBufferCursor* dataCursor, int32_t definitionPos, int32_t bufferNum,
                              bool readAhead, int direction, TBuffer*& bufferToGet, int32_t likelyBytes) {
  bufferToGet = nullptr;
  if (bufferNum <= 0)
    BufferCorruptError();
  ++FBuffersTaken;

  if (bufferNum == IOBlocksUsed() + 1) {
    CheckFileLimits();
    bufferToGet = TakeNewBlock(bufferNum, definitionPos);
    return true;
  }

  if (TBuffer* b = FBuffers.FindAndPrefetch(bufferNum)) {
    ++FCacheHits;
    // A clean buffer stays where it is: touching its chain neighbours on every hit would cost more
    // than the victim search's second look at it.
    b->IncUseCount();
    b->FReferenced = true;
    // Asked for by anything but a scan step, a block a scan brought in is one like the others.
    if (!readAhead || direction == 0)
      b->FScanRead = false;
    if (b->FChain == TBuffer::ckChanged)
      Unlink(b);
    bufferToGet = b;
    return true;
  }

  // A changed block of the running transaction that moved out: it is this session's own, so no lock
  // and no look at the table file.
  if (const int64_t slot = FSpill.Slot(bufferNum); slot >= 0) {
    bufferToGet = ReadSpilledBlock(bufferNum, slot, definitionPos);
    bufferToGet->IncUseCount();
    Unlink(bufferToGet);
    return true;
  }

  if (dataCursor && !FDataTable.StrictChangeDetection() && dataCursor->ReadLockTableNoRefresh())
    return false;

  int32_t count = 1;
  if (readAhead && direction != 0) {
    count = BlocksToReadAhead(dataCursor, bufferNum, direction);
    if (direction == 1) {
      // Stop short of the next cached block and of the end of the file.
      count = std::min(count, IOBlocksUsed() + 1 - bufferNum);
      for (int32_t n = 1; n < count; ++n)
        if (FindBuffer(bufferNum + n) || FSpill.Holds(bufferNum + n)) {
          count = n;
          break;
        }
    } else {
      count = std::min(count, bufferNum);
    }
    count = std::max(count, 1);
  }
  // Look-ups that pass along the file behind earlier ones (each outer row of a join reading the record
  // after the one the last row read, in several places of the file at once) read a few blocks at a time
  // and keep them like the block asked for, so that the next look-ups find them; a few, so that every
  // place's blocks fit in the cache together.
  bool keepAhead = false;
  if (readAhead && count == 1 && direction != 2 && dataCursor != nullptr &&
      dataCursor->ReadsLookedUpRecords() && bufferNum > 1 && FindBuffer(bufferNum - 1)) {
    const int32_t most = std::min(std::max(2, FBufferCapacity / 80), IOBlocksUsed() + 1 - bufferNum);
    while (count < most && !FindBuffer(bufferNum + count) && !FSpill.Holds(bufferNum + count))
      ++count;
    keepAhead = count > 1;
  }

  ReadBlocks(bufferNum, count, direction, readAhead && direction != 0 && !keepAhead, definitionPos,
             count != 1                         ? 0
             : likelyBytes == kNotedLikelyBytes ? NotedBlockBytes(bufferNum)
                                                : likelyBytes,
             bufferToGet);
  if (!bufferToGet || bufferToGet->Number() != bufferNum)
    BufferCorruptError();
  bufferToGet->IncUseCount();
  if (bufferToGet->FChain == TBuffer::ckChanged)
    Unlink(bufferToGet);
  KeepWithinBytes();
  return true;
}

bool TBufferedFile::CopyCachedBlock(int32_t bufferNum, bool readAhead, int direction, uint8_t* into,
                                    size_t size) {
  TBuffer* b = FBuffers.FindAndPrefetch(bufferNum);
  if (b == nullptr)
    return false;
  // A changed block already queued for writing and nobody's to hold would only move to the front of
  // the changed chain, whose order picks what a transaction spills first: outside a transaction that
  // order serves nothing, and a read changes no content. Taken and given back, any other dirty or
  // queued buffer may join the write list or move chains, and a buffer out of its chain settles:
  // those go the whole way.
  const bool queuedChange = b->IsDirty() && b->WriteFlag() && b->UseCount() == 0 &&
                            b->FChain == TBuffer::ckChanged && !FDataTable.InTransaction();
  if (!queuedChange && (b->IsDirty() || b->WriteFlag() || b->FChain != ChainFor(b)))
    return false;
  ++FCacheHits;
  b->FReferenced = true;
  if (!readAhead || direction == 0 || queuedChange)
    b->FScanRead = false;
  std::memcpy(into, b->Buffer(), std::min(size, static_cast<size_t>(std::max(b->Size(), 0))));
  return true;
}

int32_t TBufferedFile::BlockBytesNeeded(int32_t /*definitionPos*/, const uint8_t* /*start*/,
                                        int32_t /*available*/) const {
  return IOBlockSize();
}

int32_t TBufferedFile::NotedBlockBytes(int32_t) const {
  return 0;
}

int32_t TBufferedFile::ReadLeadingBytes(int32_t definitionPos, int32_t likelyBytes, bool ignoreLess) {
  const int32_t blockSize = IOBlockSize();
  uint8_t* const bytes = FReadBuffer.data();
  // A short first part is a block the file does not hold whole: the whole read tells what that means.
  const int32_t first = ReadAt(FReadFilePos, bytes, likelyBytes, true);
  if (first < likelyBytes) {
    const int32_t whole = ReadAt(FReadFilePos, bytes, blockSize, ignoreLess);
    FTotalReads += first + whole;
    return whole;
  }
  FTotalReads += first;
  if (BlockBytesNeeded(definitionPos, bytes, first) <= first)
    return blockSize;
  const int32_t rest = ReadAt(FReadFilePos + first, bytes + first, blockSize - first, ignoreLess);
  FTotalReads += rest;
  return first + rest;
}

void TBufferedFile::ReadBlocks(int32_t bufferNum, int32_t count, int direction, bool scan,
                               int32_t definitionPos, int32_t likelyBytes, TBuffer*& bufferToGet) {
  struct TReadRange {
    TBufferedFile& file;
    ~TReadRange() {
      // A small transfer buffer stays as it is for the next miss.
      if (file.FReadBuffer.capacity() > kKeptTransferBytes) {
        file.FReadBuffer.clear();
        file.FReadBuffer.shrink_to_fit();
      }
      file.FReadSize = 0;
      file.FReadFilePos = 0;
      // Blocks a scan read in place of others go in behind every other clean block, the requested
      // one last, once the whole run is placed: none of them may be a victim of its own run.
      for (TBuffer* b : file.FScanRun)
        file.Settle(b);
      file.FScanRun.clear();
    }
  } range{*this};

  ++FCacheMisses;
  // Cached blocks in the run are refreshed from disk.
  NoteContentChange();
  const int64_t blockSize = IOBlockSize();
  const int32_t first = direction == 2 ? bufferNum - count + 1 : bufferNum;
  // Blocks appended in this cache may not be on disk yet; then a short read is expected.
  const bool ignoreLess = (Exclusive() || FDataTable.InTransaction()) && FDataTable.WrittenTo();
  // The cipher works on whole blocks: an encrypted block is read whole.
  const bool leading = count == 1 && likelyBytes > 0 && likelyBytes < blockSize && !FDataTable.Encrypted();
  // A long run comes in pieces no larger than the transfer buffer kept between reads: a run the size
  // of the read-ahead would take a buffer that large, cleared and faulted in anew for every miss.
  const int32_t pieceBlocks = static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(kKeptTransferBytes) / blockSize, 1, count));
  // False once a leading read left the rest of its block unread (the buffer has what it needs).
  bool readWhole = true;
  // Reads blocks from..from + blocks - 1 into the transfer buffer; how many came whole.
  const auto readPiece = [&](int32_t from, int32_t blocks) {
    FReadSize = static_cast<int32_t>(blockSize * blocks);
    FReadFilePos = HeaderSize() + static_cast<int64_t>(from - 1) * blockSize;
    // Only blocks read whole are placed, so the transfer buffer needs no clearing first.
    if (FReadBuffer.size() < static_cast<size_t>(FReadSize))
      FReadBuffer.resize(static_cast<size_t>(FReadSize));
    int32_t bytesRead = 0;
    if (leading) {
      const int64_t before = FTotalReads;
      bytesRead = ReadLeadingBytes(definitionPos, likelyBytes, ignoreLess);
      readWhole = FTotalReads - before >= blockSize;
    } else {
      bytesRead = ReadAt(FReadFilePos, FReadBuffer.data(), FReadSize, ignoreLess);
      FTotalReads += bytesRead;
    }
    return static_cast<int32_t>(bytesRead / blockSize);
  };

  // Places block n from the piece that starts at block `from`.
  auto take = [&](int32_t n, int32_t from) {
    uint8_t* bytes = FReadBuffer.data() + (n - from) * blockSize;
    // The file holds an older image of a block that moved to the spill file: never take it from there.
    const bool spilled = FSpill.Holds(n);
    if (TBuffer* b = FindBuffer(n)) {
      if (b->UseCount() == 0 && !b->IsDirty() && !spilled) {
        // Refreshed unless a write during this read left it newer than the bytes read (ReadFlag).
        const bool refreshes = !b->FReadFlag;
        b->Read(bytes);
        Recharge(b);
        b->FOnDisk = refreshes ? readWhole : b->FOnDisk;
        b->FWrittenHere = b->FWrittenHere && !refreshes;
      } else
        b->MayRefresh();
      if (n == bufferNum)
        bufferToGet = b;
      return;
    }
    if (spilled)
      return;
    // A scan over more blocks than the cache holds would otherwise push out every block before it
    // comes back to them (each pass would read the whole file): what it reads in place of another
    // block is the next victim, and the blocks already cached stay.
    const bool displaces = scan && static_cast<int32_t>(FBuffers.Size()) >= FBufferCapacity;
    TBuffer* b = ObtainBuffer(n, definitionPos);
    b->FScanRead = displaces;
    if (displaces) {
      Unlink(b);
      FScanRun.push_back(b);
    }
    // The transfer buffer holds what is on disk now (a flush during this read patches it).
    b->Read(bytes);
    Recharge(b);
    b->FOnDisk = readWhole;
    if (!displaces)
      Settle(b);
    if (n == bufferNum)
      bufferToGet = b;
  };
  // Visit the blocks so that the requested one comes last and ends at the head of the chain: the
  // pieces in that order too. Blocks past a short read are not placed.
  if (direction == 2) {
    for (int32_t from = first; from <= bufferNum; from += pieceBlocks) {
      const int32_t blocks = std::min(pieceBlocks, bufferNum - from + 1);
      const int32_t blocksRead = readPiece(from, blocks);
      for (int32_t n = from; n < from + blocksRead; ++n)
        take(n, from);
      if (blocksRead < blocks)
        break;
    }
  } else {
    for (int32_t from = first + (count - 1) / pieceBlocks * pieceBlocks; from >= first; from -= pieceBlocks) {
      const int32_t blocksRead = readPiece(from, std::min(pieceBlocks, first + count - from));
      for (int32_t n = from + blocksRead - 1; n >= from; --n)
        take(n, from);
    }
  }
  ++FReads;
}

void TBufferedFile::PutBuffer(TBuffer* bufferToRelease) {
  if (!bufferToRelease)
    return;
  bufferToRelease->DecUseCount();
  if (bufferToRelease->IsDirty()) {
    // Its memory changes only with its block's bytes: a read counts it, and a change marks it dirty.
    Recharge(bufferToRelease);
    NoteContentChange();
  }
  if (bufferToRelease->IsDirty() && !bufferToRelease->WriteFlag()) {
    QORVAN_INVARIANT(FDataTable.HoldsChangeRight(),
                     "a table's block changes under its write lock or its transaction's lock");
    bufferToRelease->FScanRead = false;
    bufferToRelease->FWriteFlag = true;
    FWriteBuffers.push_back(bufferToRelease);
  }
  // A clean buffer still in its chain stays where it is (see GetBuffer).
  const uint8_t kind = ChainFor(bufferToRelease);
  if (kind != bufferToRelease->FChain || kind == TBuffer::ckChanged)
    Settle(bufferToRelease);
  KeepWithinBytes();
}

// ---- Writing ----

bool TBufferedFile::FlushBuffers() {
  // On an exclusive table a block still held stays queued for the next flush; on a shared one a
  // queued block must not be held any more.
  std::vector<TBuffer*> stillHeld;
  if (Exclusive()) {
    const auto held = std::stable_partition(FWriteBuffers.begin(), FWriteBuffers.end(),
                                            [](const TBuffer* b) { return b->UseCount() == 0; });
    stillHeld.assign(held, FWriteBuffers.end());
    FWriteBuffers.erase(held, FWriteBuffers.end());
  }
  struct TWriteRun {
    TBufferedFile& file;
    std::vector<TBuffer*>& stillHeld;
    ~TWriteRun() {
      for (TBuffer* b : file.FWriteBuffers) {
        b->FWriteFlag = false;
        file.Settle(b);
      }
      // The queue keeps its room for the next commit's blocks, unless a big one left it large.
      const size_t keptEntries = std::max(kKeptTransferBytes / sizeof(TBuffer*),
                                          static_cast<size_t>(std::max(0, file.FBufferCapacity)));
      if (file.FWriteBuffers.capacity() > keptEntries)
        file.FWriteBuffers.swap(stillHeld);
      else
        file.FWriteBuffers.assign(stillHeld.begin(), stillHeld.end());
      file.FWriteBuffer.clear();
      if (file.FWriteBuffer.capacity() > kKeptTransferBytes)
        file.FWriteBuffer.shrink_to_fit();
    }
  } run{*this, stillHeld};

  // Blocks waiting in the spill file go first: a block queued in memory is newer than its copy there.
  const bool spilled = FlushSpilledBlocks();
  if (FWriteBuffers.empty()) {
    FSpill.Clear();
    return spilled;
  }
  for (const TBuffer* b : FWriteBuffers)
    if (b->UseCount() > 0)
      BufferCorruptError();
  // In block order, so that adjacent blocks go out in one transfer.
  SortWriteBuffers();

  const int64_t blockSize = IOBlockSize();
  // A run stops at kMaxWriteRunBytes: a commit of a long transaction must not need a second copy of
  // everything it wrote.
  const int64_t maxRun = std::max<int64_t>(1, static_cast<int64_t>(kMaxWriteRunBytes) / blockSize);
  const bool bridges = FWrittenBlocksHeld && RewritesBlocksAsWritten();
  size_t start = 0;
  while (start < FWriteBuffers.size()) {
    const int32_t first = FWriteBuffers[start]->Number();
    size_t end = start + 1;
    // A run goes on with the next queued block when it follows, or when only a short gap of blocks
    // the disk holds as the cache wrote them lies between.
    while (end < FWriteBuffers.size()) {
      const int32_t last = FWriteBuffers[end - 1]->Number(), next = FWriteBuffers[end]->Number();
      if (next - first >= maxRun || (next != last + 1 && !(bridges && BridgesGap(last, next))))
        break;
      ++end;
    }
    // Only the queued blocks are announced (journaled), one range per stretch of adjacent ones: what
    // the run writes between them is what the disk holds already.
    for (size_t from = start, k = start + 1; k <= end; ++k) {
      if (k < end && FWriteBuffers[k]->Number() == FWriteBuffers[k - 1]->Number() + 1)
        continue;
      PrepareWrite(BlockPosition(FWriteBuffers[from]->Number()),
                   static_cast<int64_t>(FWriteBuffers[k - 1]->Number() - FWriteBuffers[from]->Number() + 1) *
                       blockSize);
      from = k;
    }
    const int32_t blocks = FWriteBuffers[end - 1]->Number() - first + 1;
    // The run's blocks in order: the queued ones and the cached ones it carries between them.
    const auto forEachBlock = [&](auto&& visit) {
      for (int32_t n = first, k = static_cast<int32_t>(start); n < first + blocks; ++n)
        visit(n, FWriteBuffers[k]->Number() == n ? FWriteBuffers[k++] : FindBuffer(n));
    };
    FWriteBuffer.clear();
    FWriteBuffer.resize(static_cast<size_t>(blocks) * blockSize);
    forEachBlock([&](int32_t n, TBuffer* b) {
      uint8_t* part = FWriteBuffer.data() + static_cast<size_t>(n - first) * blockSize;
      b->Write(part);
      const int64_t position = BlockPosition(n);
      if (FReadSize > 0 && position >= FReadFilePos && position < FReadFilePos + FReadSize) {
        // A multi-block read is filling the cache: keep it from refreshing this block with the bytes
        // it read before this write, and make those bytes current for a block it has yet to place.
        b->FReadFlag = true;
        const int64_t offset = position - FReadFilePos;
        const int64_t count = std::min<int64_t>(blockSize, FReadSize - offset);
        std::memcpy(FReadBuffer.data() + offset, part, count);
      }
    });
    WriteAt(BlockPosition(first), FWriteBuffer.data(), static_cast<int32_t>(FWriteBuffer.size()));
    forEachBlock([](int32_t, TBuffer* b) {
      b->FOnDisk = true;
      b->FWrittenHere = true;
    });
    FDataTable.MarkWrittenTo();
    ++FWrites;
    start = end;
  }
  FSpill.Clear();
  return true;
}

bool TBufferedFile::BridgesGap(int32_t last, int32_t next) const {
  // Each block carried costs a copy; a transfer saved is worth a few of them.
  constexpr int32_t kMaxGapBlocks = 4;
  constexpr int64_t kMaxGapBytes = 16 * 1024;
  const int32_t gap = next - last - 1;
  if (gap < 1 || gap > kMaxGapBlocks || gap * static_cast<int64_t>(IOBlockSize()) > kMaxGapBytes)
    return false;
  for (int32_t n = last + 1; n < next; ++n) {
    const TBuffer* b = FindBuffer(n);
    // A block in the spill file is newer than anything the cache could hold of it.
    if (b == nullptr || !b->FOnDisk || !b->FWrittenHere || b->FIsDirty || b->FWriteFlag ||
        b->UseCount() > 0 || FSpill.Holds(n))
      return false;
  }
  return true;
}

bool TBufferedFile::HasPendingBlocks() const {
  if (!FSpill.Empty())
    return true;
  // The write list holds every queued block; on an exclusive table one still held waits.
  for (const TBuffer* b : FWriteBuffers)
    if (!Exclusive() || b->UseCount() == 0)
      return true;
  return false;
}

void TBufferedFile::SortWriteBuffers() {
  const auto byNumber = [](const TBuffer* x, const TBuffer* y) { return x->Number() < y->Number(); };
  // A commit's journaling has sorted them already, and a scan changes blocks in order.
  if (!std::is_sorted(FWriteBuffers.begin(), FWriteBuffers.end(), byNumber))
    std::sort(FWriteBuffers.begin(), FWriteBuffers.end(), byNumber);
}

bool TBufferedFile::PreparePendingWrites() {
  const int64_t blockSize = IOBlockSize();
  bool pending = !FSpill.Empty();
  PrepareSpilledWrites();
  // In block order, one range per run of adjacent blocks, as FlushBuffers will write them: a commit
  // rewriting a whole file is journaled in a few long reads rather than one per block.
  SortWriteBuffers();
  int32_t runFirst = 0, runLength = 0;
  const auto prepareRun = [&] {
    if (runLength > 0)
      PrepareWrite(HeaderSize() + static_cast<int64_t>(runFirst - 1) * blockSize, runLength * blockSize);
    runLength = 0;
  };
  for (const TBuffer* b : FWriteBuffers) {
    if (Exclusive() && b->UseCount() > 0)
      continue;
    pending = true;
    if (runLength > 0 && b->Number() == runFirst + runLength) {
      ++runLength;
      continue;
    }
    prepareRun();
    runFirst = b->Number();
    runLength = 1;
  }
  prepareRun();
  return pending;
}

void TBufferedFile::DropCachedBlocks(std::vector<std::unique_ptr<TBuffer>>* kept, size_t keepAtMost) {
  CheckCacheChains();
  NoteContentChange();
  // Dropped because another writer may have changed the file, or a journal put it back.
  ForgetDiskImages();
  FChangedBlocks.Forget();
  FWriteBuffers.clear();
  FClean = FKept = FChanged = TChain{};
  FBytesHeld = FKeptBytes = 0;
  FBuffers.Clear(kept, keepAtMost);
  FSpill.Clear();
  FWrittenBlocksHeld = true;
}

void TBufferedFile::FreeBuffers() {
  FSpareBuffers.clear();
  DropCachedBlocks(nullptr, 0);
}

void TBufferedFile::RecycleBuffers() {
  // Spares the last filling did not take stay too. Room first: should it fail, nothing has been
  // dropped yet.
  const size_t keep =
      std::min(FSpareBuffers.size() + FBuffers.Size(), static_cast<size_t>(std::max(1, GetMaxBufferCount())));
  if (FSpareBuffers.size() > keep)
    FSpareBuffers.resize(keep);
  FSpareBuffers.reserve(keep);
  DropCachedBlocks(&FSpareBuffers, keep);
  // A buffer somebody still holds is not taken again; every spare starts out of the chains, with no
  // marks of the block it held (ObtainBuffer zero-fills it as it does a new one).
  std::erase_if(FSpareBuffers, [](const std::unique_ptr<TBuffer>& b) { return b->UseCount() > 0; });
  for (const std::unique_ptr<TBuffer>& b : FSpareBuffers) {
    b->FNextInChain = b->FPrevInChain = nullptr;
    b->FChain = TBuffer::ckNone;
    b->FKeepLonger = false;
    b->FReferenced = false;
    b->FScanRead = false;
    if (FBytesCapacity > 0)
      static_cast<TChargedBuffer*>(b.get())->FCharged = 0; // counted again when taken
  }
}

bool TBufferedFile::FreeOneBuffer() {
  TBuffer* victim = TakeVictim(true);
  if (!victim)
    return false;
  DropVictim(victim);
  return true;
}

void TBufferedFile::CheckCacheChains() const {
#if QORVAN_CHECK_INVARIANTS
  for (const uint8_t kind : {TBuffer::ckClean, TBuffer::ckKept, TBuffer::ckChanged}) {
    const TChain& chain = const_cast<TBufferedFile*>(this)->ChainOf(kind);
    int32_t count = 0;
    const TBuffer* previous = nullptr;
    for (const TBuffer* b = chain.First; b; previous = b, b = b->FNextInChain) {
      QORVAN_INVARIANT(b->FPrevInChain == previous, "a cache chain's links agree both ways");
      QORVAN_INVARIANT(b->FChain == kind, "a buffer in a cache chain is marked with that chain");
      QORVAN_INVARIANT(kind == TBuffer::ckChanged ? b->WriteFlag() && b->UseCount() == 0 : !b->WriteFlag(),
                       "a buffer in a cache chain is fit for it");
      QORVAN_INVARIANT(++count <= chain.Count, "a cache chain holds no more buffers than it counts");
    }
    QORVAN_INVARIANT(chain.Last == previous && chain.Count == count,
                     "a cache chain's ends and count match it");
  }
#endif
}

void TBufferedFile::AdjustBuffers() {
  const int32_t limit = std::max(1, GetMaxBufferCount());
  while (static_cast<int32_t>(FBuffers.Size()) > limit && FreeOneBuffer()) {
  }
  FBufferCapacity = std::max(static_cast<int32_t>(FBuffers.Size()), limit);
  if (FBytesCapacity > 0) {
    FBytesCapacity = std::max<int64_t>(1, GetMaxBufferBytes());
    while (FBytesHeld > FBytesCapacity && FreeOneBuffer()) {
    }
  }
}

} // namespace qorvan
