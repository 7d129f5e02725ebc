#include "engine/storage/buffered_file.h"

#include "engine/os/error_codes.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

// ---- TBuffer ----

TBuffer::TBuffer(TBufferedFile& owner) : FBufferedFile(owner) {
  SetSize(owner.BufferSize());
}

TBuffer::~TBuffer() = default;

void TBuffer::SetSize(int32_t value) {
  if (value < 0)
    value = 0;
  if (static_cast<size_t>(value) > FBuffer.size())
    FBuffer.resize(value, 0);
  FSize = value;
}

void TBuffer::Copy(const TBuffer& toCopy) {
  FIsDirty = toCopy.FIsDirty;
  FNumber = toCopy.FNumber;
  std::memcpy(FBuffer.data(), toCopy.FBuffer.data(), std::min(FSize, toCopy.FSize));
}

void TBuffer::CopyBuffer(const uint8_t* bufferToCopy) {
  std::memcpy(FBuffer.data(), bufferToCopy, FSize);
  FIsDirty = true;
}

void TBuffer::CopyToBuffer(uint8_t* bufferToCopyTo) const {
  std::memcpy(bufferToCopyTo, FBuffer.data(), FSize);
}

void TBuffer::Initialize(int32_t) {
  std::fill(FBuffer.begin(), FBuffer.end(), 0);
  FIsDirty = false;
  FWriteFlag = false;
  FReadFlag = false;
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
  std::memcpy(FBuffer.data(), readBuffer, FSize);
  FIsDirty = false;
}

void TBuffer::Write(uint8_t* writeBuffer) {
  std::memcpy(writeBuffer, FBuffer.data(), FSize);
  ClearWriteState();
}

bool TBuffer::IsEqualTo(const TBuffer& toCompare) const {
  const size_t count = static_cast<uint16_t>(FSize);
  return toCompare.FBuffer.size() >= count &&
         std::memcmp(FBuffer.data(), toCompare.FBuffer.data(), count) == 0;
}

bool TBuffer::IsEqualToBuffer(const uint8_t* bufferToCompare) const {
  return std::memcmp(FBuffer.data(), bufferToCompare, static_cast<uint16_t>(FSize)) == 0;
}

// ---- TBufferedFile: life cycle ----

TBufferedFile::TBufferedFile(TSharedFileLists& fileLists, TTableFileHost& dataTable)
    : TEngineFile(fileLists), FDataTable(dataTable) {
}

TBufferedFile::~TBufferedFile() {
  // Subclasses are gone by now: drop the buffers and the handle without calling back into them.
  FWriteBuffers.clear();
  FBuffers.clear();
  FFirstBuffer = FLastBuffer = nullptr;
  TEngineFile::CloseFile();
}

TErrorContext TBufferedFile::ErrorContext() const {
  TErrorContext context;
  context.TableName = FDataTable.TableName();
  context.DatabaseName = FDataTable.DatabaseName();
  return context;
}

void TBufferedFile::OpenFile() {
  if (!IsOpen())
    TEngineFile::OpenFile();
}

void TBufferedFile::CreateFile() {
  TEngineFile::CreateFile();
}

void TBufferedFile::CloseFile() {
  if (IsOpen())
    FreeBuffers();
  TEngineFile::CloseFile();
}

int64_t TBufferedFile::GetFileSize() const {
  return HeaderSize() + static_cast<int64_t>(IOBlockSize()) * IOBlocksUsed();
}

int32_t TBufferedFile::GetReadAheadBlocks(TBufferCursor*, int) {
  return 1;
}

void TBufferedFile::InitializeBuffers() {
  FCacheHits = FCacheMisses = FReads = FWrites = 0;
  FTotalReads = 0;
  FBufferCapacity = std::max(1, GetMaxBufferCount());
  FBuffers.reserve(FBufferCapacity);
  FWriteBuffers.reserve(FBufferCapacity);
  FReadAheadBuffers = GetReadAheadCount();
}

void TBufferedFile::WriteHeaderBytes(uint8_t* raw, size_t size, bool encipher) {
  PrepareWrite(0, static_cast<int64_t>(size));
  if (encipher && FDataTable.Encrypted())
    FDataTable.EncryptBuffer(raw, size);
  {
    TFileSectionGuard guard(*this);
    Seek(0, 0);
    Write(raw, size);
  }
  FDataTable.MarkWrittenTo();
}

void TBufferedFile::ReadHeaderBytes(uint8_t* raw, size_t size, bool decipher) {
  {
    TFileSectionGuard guard(*this);
    Seek(0, 0);
    if (Read(raw, static_cast<int32_t>(size), true) < static_cast<int32_t>(size))
      Raise(QORVAN_BADSIGNATURE);
  }
  if (decipher && FDataTable.Encrypted())
    FDataTable.DecryptBuffer(raw, size);
}

bool TBufferedFile::CheckForChanges() {
  const int32_t before = GetLastUpdateStamp();
  ReadHeader();
  return GetLastUpdateStamp() != before;
}

void TBufferedFile::ClearHeader() {
  PrepareWrite(HeaderSize(), GetSize() - HeaderSize());
  {
    TFileSectionGuard guard(*this);
    Seek(HeaderSize(), 0);
    Write(nullptr, 0);
  }
  if (FDataTable.ForceBufferFlush() && !Flush())
    Raise(QORVAN_WRITEERR);
  FDataTable.MarkWrittenTo();
}

// ---- The chain and the sorted list ----

void TBufferedFile::LinkAtHead(TBuffer* buffer) {
  buffer->FPrevBuffer = nullptr;
  buffer->FNextBuffer = FFirstBuffer;
  if (FFirstBuffer)
    FFirstBuffer->FPrevBuffer = buffer;
  FFirstBuffer = buffer;
  if (!FLastBuffer)
    FLastBuffer = buffer;
}

void TBufferedFile::Unlink(TBuffer* buffer) {
  if (buffer->FPrevBuffer)
    buffer->FPrevBuffer->FNextBuffer = buffer->FNextBuffer;
  else
    FFirstBuffer = buffer->FNextBuffer;
  if (buffer->FNextBuffer)
    buffer->FNextBuffer->FPrevBuffer = buffer->FPrevBuffer;
  else
    FLastBuffer = buffer->FPrevBuffer;
  buffer->FNextBuffer = buffer->FPrevBuffer = nullptr;
}

void TBufferedFile::MoveToHead(TBuffer* buffer) {
  if (FFirstBuffer == buffer)
    return;
  Unlink(buffer);
  LinkAtHead(buffer);
}

int TBufferedFile::FindBufferIndex(int32_t number, bool& found) const {
  auto it = std::lower_bound(FBuffers.begin(), FBuffers.end(), number,
                             [](const std::unique_ptr<TBuffer>& b, int32_t n) { return b->Number() < n; });
  found = it != FBuffers.end() && (*it)->Number() == number;
  return static_cast<int>(it - FBuffers.begin());
}

// ---- Eviction ----

TBuffer* TBufferedFile::FindVictim() {
  auto search = [this]() -> TBuffer* {
    for (TBuffer* b = FLastBuffer; b; b = b->FPrevBuffer)
      if (!b->IsDirty() && b->UseCount() == 0 && !b->WriteFlag())
        return b;
    return nullptr;
  };
  if (Exclusive()) {
    if (FBufferAll)
      return nullptr;
    if (TBuffer* victim = search())
      return victim;
    // Writing out dirty blocks to make room is not allowed before a transaction commits.
    if (!FDataTable.InTransaction() && FlushBuffers())
      return search();
    return nullptr;
  }
  if (static_cast<int64_t>(FWriteBuffers.size()) + FReadAheadBuffers < static_cast<int64_t>(FBuffers.size()))
    return search();
  return nullptr;
}

std::unique_ptr<TBuffer> TBufferedFile::ObtainBuffer(int32_t number, int32_t definitionPos,
                                                     int& insertIndex) {
  if (static_cast<int32_t>(FBuffers.size()) >= FBufferCapacity) {
    if (TBuffer* victim = FindVictim()) {
      bool found;
      const int index = FindBufferIndex(victim->Number(), found);
      if (!found || FBuffers[index].get() != victim)
        BufferCorruptError();
      if (index < insertIndex)
        --insertIndex;
      std::unique_ptr<TBuffer> reused = std::move(FBuffers[index]);
      FBuffers.erase(FBuffers.begin() + index);
      MoveToHead(victim);
      victim->Initialize(definitionPos);
      victim->SetNumber(number);
      return reused;
    }
    FBufferCapacity += GetBufferExpand();
  }
  std::unique_ptr<TBuffer> created = NewBuffer();
  created->Initialize(definitionPos);
  created->SetNumber(number);
  LinkAtHead(created.get());
  return created;
}

// ---- Getting and giving back ----

bool TBufferedFile::GetBuffer(TBufferCursor* dataCursor, int32_t definitionPos, int32_t bufferNum,
                              bool readAhead, int direction, TBuffer*& bufferToGet) {
  bufferToGet = nullptr;
  if (bufferNum <= 0)
    BufferCorruptError();

  if (bufferNum == IOBlocksUsed() + 1) {
    CheckFileLimits();
    int index = static_cast<int>(FBuffers.size());
    std::unique_ptr<TBuffer> buffer = ObtainBuffer(bufferNum, definitionPos, index);
    if (!FBuffers.empty() && FBuffers.back()->Number() >= bufferNum)
      BufferCorruptError();
    buffer->IncUseCount();
    bufferToGet = buffer.get();
    FBuffers.push_back(std::move(buffer));
    ++FCacheHits;
    IncIOBlocksUsed();
    return true;
  }

  int checked = 0;
  for (TBuffer* b = FFirstBuffer; b && checked < GetMRUBuffers(); b = b->FNextBuffer, ++checked) {
    if (b->Number() == bufferNum) {
      MoveToHead(b);
      ++FCacheHits;
      b->IncUseCount();
      bufferToGet = b;
      return true;
    }
  }

  bool found;
  const int index = FindBufferIndex(bufferNum, found);
  if (found) {
    TBuffer* b = FBuffers[index].get();
    MoveToHead(b);
    ++FCacheHits;
    b->IncUseCount();
    bufferToGet = b;
    return true;
  }

  if (dataCursor && !FDataTable.StrictChangeDetection() && dataCursor->ReadLockTableNoRefresh())
    return false;

  int32_t count = 1;
  if (readAhead && direction != 0) {
    count = std::max(1, GetReadAheadBlocks(dataCursor, direction));
    if (direction == 1) {
      // Stop short of the next cached block (also when it is the first one cached).
      if (index < static_cast<int>(FBuffers.size()))
        count = std::min(count, FBuffers[index]->Number() - bufferNum);
      else
        count = std::min(count, IOBlocksUsed() + 1 - bufferNum);
    } else {
      count = std::min(count, bufferNum);
    }
    count = std::max(count, 1);
  }

  ReadBlocks(bufferNum, count, direction, definitionPos, bufferToGet);
  if (!bufferToGet || bufferToGet->Number() != bufferNum)
    BufferCorruptError();
  bufferToGet->IncUseCount();
  return true;
}

void TBufferedFile::ReadBlocks(int32_t bufferNum, int32_t count, int direction, int32_t definitionPos,
                               TBuffer*& bufferToGet) {
  struct TReadRange {
    TBufferedFile& file;
    ~TReadRange() {
      file.FReadBuffer.clear();
      file.FReadBuffer.shrink_to_fit();
      file.FReadSize = 0;
      file.FReadFilePos = 0;
    }
  } range{*this};

  ++FCacheMisses;
  const int64_t blockSize = IOBlockSize();
  FReadSize = static_cast<int32_t>(blockSize * count);
  const int32_t first = direction == 2 ? bufferNum - count + 1 : bufferNum;
  FReadFilePos = HeaderSize() + static_cast<int64_t>(first - 1) * blockSize;
  FReadBuffer.assign(FReadSize, 0);

  // Blocks appended in this cache may not be on disk yet; then a short read is expected.
  const bool ignoreLess = (Exclusive() || FDataTable.InTransaction()) && FDataTable.WrittenTo();
  int32_t bytesRead;
  {
    TFileSectionGuard guard(*this);
    Seek(FReadFilePos, 0);
    bytesRead = Read(FReadBuffer.data(), FReadSize, ignoreLess);
  }
  ++FReads;
  FTotalReads += bytesRead;

  const int32_t blocksRead = static_cast<int32_t>(bytesRead / blockSize);
  // Visit the blocks so that the requested one comes last and ends at the head of the chain.
  std::vector<int32_t> order;
  if (direction == 2) {
    for (int32_t n = first; n <= bufferNum; ++n)
      if (n - first < blocksRead)
        order.push_back(n);
  } else {
    for (int32_t n = first + blocksRead - 1; n >= bufferNum; --n)
      order.push_back(n);
  }
  for (int32_t n : order) {
    bool found;
    int index = FindBufferIndex(n, found);
    if (found) {
      TBuffer* b = FBuffers[index].get();
      if (b->UseCount() == 0 && !b->IsDirty())
        b->Read(FReadBuffer.data() + (n - first) * blockSize);
      else
        b->MayRefresh();
      if (n == bufferNum)
        bufferToGet = b;
      continue;
    }
    std::unique_ptr<TBuffer> buffer = ObtainBuffer(n, definitionPos, index);
    TBuffer* b = buffer.get();
    FBuffers.insert(FBuffers.begin() + index, std::move(buffer));
    // The transfer buffer holds what is on disk now (a flush during this read patches it).
    b->Read(FReadBuffer.data() + (n - first) * blockSize);
    if (n == bufferNum)
      bufferToGet = b;
  }
}

void TBufferedFile::PutBuffer(TBuffer* bufferToRelease) {
  if (!bufferToRelease)
    return;
  bufferToRelease->DecUseCount();
  if (bufferToRelease->IsDirty() && !bufferToRelease->WriteFlag()) {
    bufferToRelease->FWriteFlag = true;
    FWriteBuffers.push_back(bufferToRelease);
  }
}

// ---- Writing ----

bool TBufferedFile::FlushBuffers() {
  struct TWriteRun {
    TBufferedFile& file;
    ~TWriteRun() {
      for (TBuffer* b : file.FWriteBuffers)
        b->FWriteFlag = false;
      file.FWriteBuffers.clear();
      file.FWriteBuffer.clear();
      file.FWriteBuffer.shrink_to_fit();
    }
  } run{*this};

  if (Exclusive()) {
    FWriteBuffers.clear();
    for (const auto& b : FBuffers)
      if (b->WriteFlag() && b->UseCount() == 0)
        FWriteBuffers.push_back(b.get());
  }
  if (FWriteBuffers.empty())
    return false;

  const int64_t blockSize = IOBlockSize();
  size_t start = 0;
  while (start < FWriteBuffers.size()) {
    size_t end = start + 1;
    while (end < FWriteBuffers.size() && FWriteBuffers[end]->Number() == FWriteBuffers[end - 1]->Number() + 1)
      ++end;
    for (size_t k = start; k < end; ++k)
      if (FWriteBuffers[k]->UseCount() > 0)
        BufferCorruptError();

    const size_t runLength = end - start;
    PrepareWrite(HeaderSize() + static_cast<int64_t>(FWriteBuffers[start]->Number() - 1) * blockSize,
                 static_cast<int64_t>(runLength) * blockSize);
    FWriteBuffer.assign(runLength * blockSize, 0);
    for (size_t k = start; k < end; ++k) {
      TBuffer* b = FWriteBuffers[k];
      uint8_t* part = FWriteBuffer.data() + (k - start) * blockSize;
      b->Write(part);
      const int64_t position = HeaderSize() + static_cast<int64_t>(b->Number() - 1) * blockSize;
      if (FReadSize > 0 && position >= FReadFilePos && position < FReadFilePos + FReadSize) {
        // A multi-block read is filling the cache: keep it from refreshing this block with the bytes
        // it read before this write, and make those bytes current for a block it has yet to place.
        b->FReadFlag = true;
        const int64_t offset = position - FReadFilePos;
        const int64_t count = std::min<int64_t>(blockSize, FReadSize - offset);
        std::memcpy(FReadBuffer.data() + offset, part, count);
      }
    }
    {
      TFileSectionGuard guard(*this);
      Seek(HeaderSize() + static_cast<int64_t>(FWriteBuffers[start]->Number() - 1) * blockSize, 0);
      Write(FWriteBuffer.data(), static_cast<int32_t>(FWriteBuffer.size()));
      FDataTable.MarkWrittenTo();
    }
    ++FWrites;
    start = end;
  }
  return true;
}

bool TBufferedFile::HasPendingBlocks() const {
  if (!Exclusive())
    return !FWriteBuffers.empty();
  for (const auto& b : FBuffers)
    if (b->WriteFlag() && b->UseCount() == 0)
      return true;
  return false;
}

bool TBufferedFile::PreparePendingWrites() {
  const int64_t blockSize = IOBlockSize();
  bool pending = false;
  auto prepare = [&](const TBuffer* b) {
    pending = true;
    PrepareWrite(HeaderSize() + static_cast<int64_t>(b->Number() - 1) * blockSize, blockSize);
  };
  if (Exclusive()) {
    for (const auto& b : FBuffers)
      if (b->WriteFlag() && b->UseCount() == 0)
        prepare(b.get());
  } else {
    for (const TBuffer* b : FWriteBuffers)
      prepare(b);
  }
  return pending;
}

void TBufferedFile::FreeBuffers() {
  FWriteBuffers.clear();
  FBuffers.clear();
  FFirstBuffer = FLastBuffer = nullptr;
}

bool TBufferedFile::FreeOneBuffer() {
  auto search = [this]() -> TBuffer* {
    for (TBuffer* b = FLastBuffer; b; b = b->FPrevBuffer)
      if (!b->IsDirty() && b->UseCount() == 0 && !b->WriteFlag())
        return b;
    return nullptr;
  };
  TBuffer* victim = search();
  if (!victim && Exclusive() && !FDataTable.InTransaction() && FlushBuffers())
    victim = search();
  if (!victim)
    return false;
  bool found;
  const int index = FindBufferIndex(victim->Number(), found);
  if (!found || FBuffers[index].get() != victim)
    BufferCorruptError();
  Unlink(victim);
  FBuffers.erase(FBuffers.begin() + index);
  return true;
}

void TBufferedFile::AdjustBuffers() {
  const int32_t limit = std::max(1, GetMaxBufferCount());
  while (static_cast<int32_t>(FBuffers.size()) > limit && FreeOneBuffer()) {
  }
  FBufferCapacity = std::max(static_cast<int32_t>(FBuffers.size()), limit);
}

} // namespace qorvan
