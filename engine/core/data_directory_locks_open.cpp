// Opening the lock file, its content lock and the lock primitives of TDataDirectoryLocks.
#include "engine/core/data_directory_locks.h"

#include "engine/core/data_engine.h"
#include "engine/core/lock_regions.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_system.h"
#include "engine/runtime/best_effort.h"

#include <chrono>
#include <thread>

namespace qorvan {

namespace {

// At 3 ms a round, 32768 rounds give the content lock about 98 seconds before the caller raises
// its error.
constexpr int32_t kContentLockRetries = 32768;
constexpr int32_t kContentLockWaitMs = 3;

// Rounds of creating or opening the lock file while another process is creating it.
constexpr int32_t kOpenTriesOnDisk = 10, kOpenWaitOnDiskMs = 100;
// In memory, 32768 waits of 5 ms come to about 164 seconds; on disk, 10 waits of 100 ms come to
// one second. The loops in Open count from 0 through the limit, so a disk folder gets up to 11
// rounds.
constexpr int32_t kOpenTriesInMemory = 32768, kOpenWaitInMemoryMs = 5;

} // namespace

// Writes the first table list under exclusive access, then closes the file so that TryOpenLockFile
// can reopen it shared. The list stays in memory for that step. A false return leaves the file
// closed and the list empty for the next round.
bool TDataDirectoryLocks::TryCreateLockFile() {
  bool created = false;
  try {
    FLockFile.SetExclusive(true);
    FLockFile.CreateFile();
    // Set only once CreateFile has succeeded: when it fails, the file may belong to another
    // process, and the cleanup below must leave it alone.
    created = true;
    FCachedUpdateCount = 0;
    InitializeDataTableLocks();
    WriteDataTableLocks();
    FLockFile.CloseFile();
    return true;
  } catch (...) {
    FLockFile.CloseFile();
    // An entry left here would make TryOpenLockFile skip reading the list from the file.
    ClearDataTableLocks();
    FCachedUpdateCount = 0;
    // A half-written lock file would leave every later process without a table list.
    if (created) {
      BestEffortCleanup([&] { FLockFile.DeleteFile(); });
    }
    return false;
  }
}

bool TDataDirectoryLocks::TryOpenLockFile() {
  try {
    FLockFile.SetExclusive(false);
    FLockFile.SetReadOnly(false);
    FLockFile.OpenFile();
    // Settled before the content lock is asked for, since LockSlot and UnlockSlot succeed without
    // locking in a read-only directory.
    FReadOnly = FLockFile.MarkedReadOnly() || FLockFile.ReadOnly();
    // A list that TryCreateLockFile has just written is still in memory and is not read again.
    if (FDataTableLocksList.empty()) {
      ReadLockLockFile();
      try {
        ReadDataTableLocks();
      } catch (...) {
        ReadUnlockLockFile();
        throw;
      }
      ReadUnlockLockFile();
    }
    return true;
  } catch (...) {
    FLockFile.CloseFile();
    return false;
  }
}

void TDataDirectoryLocks::Open() {
  const bool inMemory = FHost.IsMemoryDatabase();
  FLockFile.SetFileName(FHost.DataDirectoryFolder() + DataEngine().LockFileName);
  FLockFile.SetInMemory(inMemory);
  FLockFile.SetHidden(true);
  const int32_t tries = inMemory ? kOpenTriesInMemory : kOpenTriesOnDisk;
  const auto wait = std::chrono::milliseconds(inMemory ? kOpenWaitInMemoryMs : kOpenWaitOnDiskMs);
  FReadOnly = false;

  // Ends as soon as the file exists, whichever process created it; a file that is there from the
  // start skips creation altogether.
  for (int32_t round = 0; round <= tries && !FLockFile.Exists(); ++round) {
    if (TryCreateLockFile())
      break;
    std::this_thread::sleep_for(wait);
  }
  FLockFile.SetExclusive(false);
  for (int32_t round = 0; round <= tries && FLockFile.Exists(); ++round) {
    if (TryOpenLockFile())
      break;
    std::this_thread::sleep_for(wait);
  }
  if (!FLockFile.IsOpen())
    FReadOnly = true;
  else if (!inMemory)
    RemoveWithPrivateFolder(FLockFile.FileName());
}

// Shares the content lock by taking one slot. LockSlot stores the slot number in FContentReadSlot,
// which ReadUnlockLockFile needs to release the same byte.
void TDataDirectoryLocks::ReadLockLockFile() {
  if (!LockSlot(FContentReadSlot, kContentLockRetries, kContentLockWaitMs, ContentLockStart(FLayout)))
    RaiseDatabaseError(QORVAN_LOCKREADLOCK);
}

void TDataDirectoryLocks::ReadUnlockLockFile() {
  if (!UnlockSlot(FContentReadSlot, ContentLockStart(FLayout)))
    RaiseDatabaseError(QORVAN_LOCKREADUNLOCK);
}

// Takes the whole content range instead of one slot, so it conflicts with readers' slots as well
// as with other writers.
void TDataDirectoryLocks::WriteLockLockFile() {
  if (!LockRange(kContentLockRetries, kContentLockWaitMs, FLayout.FileLockRange, ContentLockStart(FLayout)))
    RaiseDatabaseError(QORVAN_LOCKWRITELOCK);
}

void TDataDirectoryLocks::WriteUnlockLockFile() {
  if (!UnlockRange(FLayout.FileLockRange, ContentLockStart(FLayout)))
    RaiseDatabaseError(QORVAN_LOCKWRITEUNLOCK);
}

void TDataDirectoryLocks::TransLockDataDirectory() {
  const TDataEngine& engine = DataEngine();
  if (!LockRange(engine.TransLockRetries, engine.TransLockWaitTime, FLayout.TransLockRange,
                 DatabaseTransLockStart(FLayout)))
    RaiseDatabaseError(QORVAN_TRANSLOCK);
  // Reached only with the lock held: a failed LockRange raises before any entry is marked.
  FTransLocked = true;
  for (auto& entry : FDataTableLocksList)
    entry->SetState(TLockState::lsTransLocked, true);
}

void TDataDirectoryLocks::TransUnlockDataDirectory() {
  // The bytes are released first: if that fails, the flag and the entries still say locked.
  if (!UnlockRange(FLayout.TransLockRange, DatabaseTransLockStart(FLayout)))
    RaiseDatabaseError(QORVAN_TRANSUNLOCK);
  FTransLocked = false;
  for (auto entry = FDataTableLocksList.rbegin(); entry != FDataTableLocksList.rend(); ++entry)
    (*entry)->SetState(TLockState::lsTransLocked, false);
}

void TDataDirectoryLocks::TransWriteLockDataDirectory() {
  const TDataEngine& engine = DataEngine();
  if (!LockRange(engine.WriteLockRetries, engine.WriteLockWaitTime, FLayout.TransWriteLockRange,
                 TransWriteLockStart(FLayout)))
    RaiseDatabaseError(QORVAN_TRANSLOCK);
  FTransWriteLocked = true;
  for (auto& entry : FDataTableLocksList)
    entry->SetState(TLockState::lsWriteLocked, true);
}

void TDataDirectoryLocks::TransWriteUnlockDataDirectory() {
  if (!UnlockRange(FLayout.TransWriteLockRange, TransWriteLockStart(FLayout)))
    RaiseDatabaseError(QORVAN_TRANSUNLOCK);
  FTransWriteLocked = false;
  for (auto& entry : FDataTableLocksList)
    entry->SetState(TLockState::lsWriteLocked, false);
}

bool TDataDirectoryLocks::LockSlot(uint16_t& slot, int32_t retries, int32_t waitMs, int64_t areaStart,
                                   const std::function<void()>& beforeWait) {
  if (FReadOnly) {
    // The caller still gets a slot number, though no byte is locked for it.
    slot = DrawLockSlot();
    return true;
  }
  return LockSlotWithRetries(FLockFile, slot, retries, waitMs, areaStart, beforeWait);
}

bool TDataDirectoryLocks::UnlockSlot(uint16_t slot, int64_t areaStart) {
  // Releases the single byte that SlotOffset gives, so slot and areaStart must be the pair used
  // with LockSlot.
  return FReadOnly || FLockFile.LockRegion(SlotOffset(areaStart, slot), 1, false);
}

bool TDataDirectoryLocks::LockRange(int32_t retries, int32_t waitMs, int64_t length, int64_t start) {
  return FReadOnly || LockRangeWithRetries(FLockFile, retries, waitMs, length, start);
}

bool TDataDirectoryLocks::UnlockRange(int64_t length, int64_t start) {
  return FReadOnly || FLockFile.LockRegion(start, length, false);
}

} // namespace qorvan
