/*
 * Keeps the logical handles, positions, size and byte-range locks of a file shared within the
 * process, and stores the bytes of in-memory files. The base Read and Write move no data: they
 * work out the count, advance the handle and adjust the size, and TMemoryFile wraps them with the
 * copying. Handles and size are guarded by the re-entrant FFileSection, which lets these methods
 * call one another while holding it. The lock list has its own plain mutex, so a method holding
 * that one must not call another that takes it.
 */
#include "engine/storage/shared_file.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace {
constexpr size_t kInitialLockCapacity = 8192;
constexpr size_t kInitialHandleCapacity = 64;
} // namespace

// Room is set aside up front so that the lists seldom move. The lock list alone takes 8192 entries
// of 24 bytes, 196608 bytes for each file object.
TBaseFile::TBaseFile(std::string fileName) : FFileName(std::move(fileName)) {
  FLocksList.reserve(kInitialLockCapacity);
  FHandlesList.reserve(kInitialHandleCapacity);
}

TBaseFile::~TBaseFile() = default;

// The caller holds FFileSection for as long as it uses the pointer, since opening or closing a
// handle can move the entries.
TBaseFile::THandleEntry* TBaseFile::FindHandle(int32_t fileHandle) {
  for (THandleEntry& entry : FHandlesList)
    if (entry.Handle == fileHandle)
      return &entry;
  return nullptr;
}

int64_t TBaseFile::HandlePosition(int32_t fileHandle) {
  std::lock_guard guard(FFileSection);
  THandleEntry* entry = FindHandle(fileHandle);
  return entry ? entry->Position : -1;
}

int64_t TBaseFile::GetFileSize() {
  std::lock_guard guard(FFileSection);
  return FFileSize;
}

// The qualified call takes the handle from the base class even when a derived class overrides
// Open. Handles opened earlier stay in the list with their positions.
int32_t TBaseFile::CreateNew() {
  std::lock_guard guard(FFileSection);
  int32_t handle = TBaseFile::Open();
  FFileSize = 0;
  return handle;
}

int32_t TBaseFile::Open() {
  std::lock_guard guard(FFileSection);
  ++FUseCount;
  FHandlesList.push_back({++FLastHandle, 0});
  return FLastHandle;
}

// The use count drops only when the handle was found, so closing twice does not count twice.
void TBaseFile::Close(int32_t fileHandle) {
  std::lock_guard guard(FFileSection);
  auto it = std::find_if(FHandlesList.begin(), FHandlesList.end(),
                         [fileHandle](const THandleEntry& e) { return e.Handle == fileHandle; });
  if (it == FHandlesList.end())
    return;
  FHandlesList.erase(it);
  --FUseCount;
}

int32_t TBaseFile::Rename(const std::string& newName) {
  FFileName = newName;
  return 0;
}

int32_t TBaseFile::Delete() {
  return 0;
}

// With size 100 and position 90, a request for 20 bytes gives 10 and leaves the position at 100. A
// position before the start or past the end gives 0 and stays where it is.
int32_t TBaseFile::Read(int32_t fileHandle, void*, int32_t numBytes) {
  std::lock_guard guard(FFileSection);
  THandleEntry* entry = FindHandle(fileHandle);
  if (!entry || numBytes <= 0)
    return 0;
  if (entry->Position < 0 || entry->Position > FFileSize)
    return 0;
  int64_t count = numBytes;
  if (entry->Position + numBytes > FFileSize) {
    count = FFileSize - entry->Position;
    entry->Position = FFileSize;
  } else {
    entry->Position += numBytes;
  }
  return static_cast<int32_t>(count);
}

// Writing 0 bytes sets the size to the position, which can shrink or extend the file; a negative
// position counts as 0. A write inside the file leaves the size alone because of the max.
int32_t TBaseFile::Write(int32_t fileHandle, const void*, int32_t numBytes) {
  std::lock_guard guard(FFileSection);
  THandleEntry* entry = FindHandle(fileHandle);
  if (!entry || numBytes < 0)
    return 0;
  if (numBytes == 0) {
    FFileSize = std::max<int64_t>(entry->Position, 0);
    return 0;
  }
  if (entry->Position < 0)
    return 0;
  entry->Position += numBytes;
  FFileSize = std::max(FFileSize, entry->Position);
  return numBytes;
}

// The section is held across both calls, so no other thread can move this handle between them.
// Read is virtual, so a derived file's own transfer runs here.
int32_t TBaseFile::ReadAt(int32_t fileHandle, int64_t offset, void* buffer, int32_t numBytes) {
  std::lock_guard guard(FFileSection);
  Seek(fileHandle, offset, 0);
  return Read(fileHandle, buffer, numBytes);
}

int32_t TBaseFile::WriteAt(int32_t fileHandle, int64_t offset, const void* buffer, int32_t numBytes) {
  if (numBytes == 0)
    return 0;
  std::lock_guard guard(FFileSection);
  Seek(fileHandle, offset, 0);
  return Write(fileHandle, buffer, numBytes);
}

bool TBaseFile::Flush(int32_t) {
  return true;
}

// The position is not clamped: it may end up negative or past the end, and Read and Write deal
// with that. From the end, size 100 and position -10 give 90.
int64_t TBaseFile::Seek(int32_t fileHandle, int64_t position, int from) {
  std::lock_guard guard(FFileSection);
  THandleEntry* entry = FindHandle(fileHandle);
  if (!entry)
    return 0;
  switch (from) {
  case 0:
    entry->Position = position;
    break;
  case 1:
    entry->Position += position;
    break;
  case 2:
    entry->Position = FFileSize + position;
    break;
  default:
    break;
  }
  return entry->Position;
}

// FLocksList stays sorted by start and free of overlaps, so looking at the two neighbours of the
// insertion point is enough. With [10,19] and [30,39] held, offset 20 and length 10 fit exactly;
// length 11 would end at 30 and is refused.
bool TBaseFile::Lock(int64_t offset, int64_t lockLength) {
  if (lockLength <= 0)
    return false;
  std::lock_guard guard(FLockSection);
  const int64_t end = offset + lockLength - 1;
  auto above = std::lower_bound(FLocksList.begin(), FLocksList.end(), offset,
                                [](const TRangeEntry& r, int64_t start) { return r.Start < start; });
  if (above != FLocksList.end() && above->Start == offset)
    return false;
  if (above != FLocksList.begin() && std::prev(above)->End >= offset)
    return false;
  if (above != FLocksList.end() && above->Start <= end)
    return false;
  FLocksList.insert(above, {offset, end, lockLength});
  return true;
}

bool TBaseFile::Unlock(int64_t offset, int64_t) {
  std::lock_guard guard(FLockSection);
  auto it = std::lower_bound(FLocksList.begin(), FLocksList.end(), offset,
                             [](const TRangeEntry& r, int64_t start) { return r.Start < start; });
  if (it == FLocksList.end() || it->Start != offset)
    return false;
  FLocksList.erase(it);
  return true;
}

bool TBaseFile::LockRun(int64_t offset, int64_t lockLength) {
  // Lock takes FLockSection itself and that mutex is not re-entrant, so it cannot be held around
  // this loop. Other threads may therefore lock bytes between two steps.
  for (int64_t taken = 0; taken < lockLength; ++taken) {
    if (!Lock(offset + taken, 1)) {
      if (taken > 0)
        UnlockRun(offset, taken);
      return false;
    }
  }
  return lockLength > 0;
}

bool TBaseFile::UnlockRun(int64_t offset, int64_t lockLength) {
  std::lock_guard guard(FLockSection);
  auto first = std::lower_bound(FLocksList.begin(), FLocksList.end(), offset,
                                [](const TRangeEntry& r, int64_t start) { return r.Start < start; });
  int64_t next = offset;
  auto it = first;
  // Walks ranges that touch: after [100,100] and [101,101] next is 102. A hole stops the walk
  // early, and next then falls short of the wanted end.
  for (; it != FLocksList.end() && it->Start == next; ++it)
    next = it->End + 1;
  if (lockLength <= 0 || first == FLocksList.end() || next != offset + lockLength)
    return false;
  FLocksList.erase(first, it);
  return true;
}

TMemoryFile::TMemoryFile(std::string fileName) : TBaseFile(std::move(fileName)) {
}

int32_t TMemoryFile::CreateNew() {
  std::lock_guard guard(FFileSection);
  ResizeFileBuffer(0);
  return TBaseFile::CreateNew();
}

// Asking for 65537 bytes gives two pieces, 131072 bytes. Existing pieces stay where they are,
// since only the vector of pointers grows.
void TMemoryFile::ResizeFileBuffer(int64_t newSize) {
  if (newSize <= 0) {
    FFileBuffers.clear();
    FFileBufferSize = 0;
    return;
  }
  const int64_t rounded = (newSize + kPieceSize - 1) / kPieceSize * kPieceSize;
  while (FFileBufferSize < rounded) {
    FFileBuffers.push_back(std::make_unique<uint8_t[]>(kPieceSize)); // value-initialised: zeros
    FFileBufferSize += kPieceSize;
  }
}

// The range must lie within the pieces already there. From 65000 to 66000 it clears 536 bytes in
// the first piece and 464 in the second.
void TMemoryFile::ZeroRange(int64_t from, int64_t to) {
  for (int64_t offset = from; offset < to;) {
    const int64_t inside = offset % kPieceSize;
    const int64_t take = std::min(to - offset, kPieceSize - inside);
    std::memset(FFileBuffers[offset / kPieceSize].get() + inside, 0, take);
    offset += take;
  }
}

int32_t TMemoryFile::Read(int32_t fileHandle, void* buffer, int32_t numBytes) {
  std::lock_guard guard(FFileSection);
  THandleEntry* entry = FindHandle(fileHandle);
  if (!entry)
    return 0;
  // Taken before the base Read, which moves the position past the bytes still to be copied.
  const int64_t start = entry->Position;
  const int32_t count = TBaseFile::Read(fileHandle, buffer, numBytes);
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t offset = start;
  int32_t done = 0;
  while (done < count) {
    const int64_t piece = offset / kPieceSize;
    const int64_t inside = offset % kPieceSize;
    // Each step stops at the end of a piece: 10 bytes from position 65530 are copied as 6 and then
    // 4.
    const int64_t take = std::min<int64_t>(count - done, kPieceSize - inside);
    if (piece < static_cast<int64_t>(FFileBuffers.size()))
      std::memcpy(out + done, FFileBuffers[piece].get() + inside, take);
    else
      std::memset(out + done, 0, take); // a size set beyond the pieces reads as zeros
    done += static_cast<int32_t>(take);
    offset += take;
  }
  return count;
}

int32_t TMemoryFile::Write(int32_t fileHandle, const void* buffer, int32_t numBytes) {
  std::lock_guard guard(FFileSection);
  THandleEntry* entry = FindHandle(fileHandle);
  if (!entry)
    return 0;
  const int64_t start = entry->Position;
  const int64_t oldSize = FFileSize;
  const int32_t count = TBaseFile::Write(fileHandle, buffer, numBytes);
  // Pieces must exist before the copy loop below uses them, and a write that ends within the old
  // size already has them.
  if (numBytes == 0 || entry->Position > oldSize)
    ResizeFileBuffer(numBytes == 0 ? FFileSize : entry->Position);
  // Cutting 70000 bytes to 100 keeps both pieces and clears bytes 100 to 69999. Cutting to 0 has
  // just freed the pieces, so the upper bound is 0 and nothing is touched.
  if (numBytes == 0 && FFileSize < oldSize)
    ZeroRange(FFileSize, std::min(oldSize, FFileBufferSize)); // a later extension must read zeros
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t offset = start;
  int32_t done = 0;
  while (done < count) {
    const int64_t piece = offset / kPieceSize;
    const int64_t inside = offset % kPieceSize;
    const int64_t take = std::min<int64_t>(count - done, kPieceSize - inside);
    std::memcpy(FFileBuffers[piece].get() + inside, in + done, take);
    done += static_cast<int32_t>(take);
    offset += take;
  }
  return count;
}

} // namespace qorvan
