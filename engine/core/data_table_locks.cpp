/*
 * Turns one table's lock requests into byte locks in the directory's lock file and records in
 * FLockStates which of them are held. Taking and giving back a lock go through FDataDirectoryLocks
 * first, and the state bit follows only once that call has succeeded, so after a raised error the
 * bits still tell what is held. The bits also decide whether a request does anything: there is no
 * count, so a second request for a held lock adds nothing and the first release ends it.
 */
#include "engine/core/data_table_locks.h"

#include "engine/core/data_directory_locks.h"
#include "engine/core/data_engine.h"
#include "engine/core/lock_regions.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

#include <utility>

namespace qorvan {

TDataTableLocks::TDataTableLocks(TDataDirectoryLocks& owner, int32_t tableID, std::string tableName)
    : FDataDirectoryLocks(owner), FTableID(tableID), FTableName(std::move(tableName)) {
}

std::string TDataTableLocks::ProperDataDirectoryName() const {
  return FDataDirectoryLocks.ProperDataDirectoryName();
}

void TDataTableLocks::RaiseTableError(uint16_t code) const {
  TErrorContext context;
  context.TableName = FTableName;
  context.DatabaseName = ProperDataDirectoryName();
  RaiseError(code, context);
}

bool TDataTableLocks::ReadLock(const std::function<void()>& beforeWait) {
  // A caller that gets false here has set no read bit, so its later ReadUnlock does nothing when a
  // write or transaction lock was what covered it.
  if (!FLockStates.Empty())
    return false;
  const TDataEngine& engine = DataEngine();
  uint16_t slot = 0;
  if (!FDataDirectoryLocks.LockSlot(slot, engine.ReadLockRetries, engine.ReadLockWaitTime,
                                    TableAreaStart(FDataDirectoryLocks.Layout(), FTableID), beforeWait))
    RaiseTableError(QORVAN_READLOCK);
  // The slot is chosen by LockSlot and must be kept, because ReadUnlock has to name the same byte.
  FReadSlot = slot;
  SetState(TLockState::lsReadLocked, true);
  return true;
}

void TDataTableLocks::ReadUnlock() {
  if (!FLockStates.Contains(TLockState::lsReadLocked))
    return;
  if (!FDataDirectoryLocks.UnlockSlot(FReadSlot, TableAreaStart(FDataDirectoryLocks.Layout(), FTableID)))
    RaiseTableError(QORVAN_READUNLOCK);
  SetState(TLockState::lsReadLocked, false);
}

// The result does not say whether the area was locked: with transLock false, as TDataTable passes
// inside a transaction, it is false even when this call has just locked the area.
bool TDataTableLocks::WriteLock(bool transLock) {
  if (FLockStates.Contains(TLockState::lsWriteLocked))
    return false;
  const TDataEngine& engine = DataEngine();
  const TLockLayout& layout = FDataDirectoryLocks.Layout();
  bool tookTransByte = false;
  if (transLock && !FLockStates.Contains(TLockState::lsTransLocked)) {
    if (!FDataDirectoryLocks.LockRange(engine.WriteLockRetries, engine.WriteLockWaitTime, 1,
                                       TableTransLockByte(layout, FTableID)))
      RaiseTableError(QORVAN_WRITELOCK);
    SetState(TLockState::lsTransLocked, true);
    tookTransByte = true;
  }
  if (!FDataDirectoryLocks.LockRange(engine.WriteLockRetries, engine.WriteLockWaitTime, layout.WriteLockRange,
                                     TableAreaStart(layout, FTableID))) {
    // A transaction byte held before this call stays, since the work that took it still counts on
    // it. The result of this unlock is not looked at, so the caller gets the write lock error.
    if (tookTransByte) {
      FDataDirectoryLocks.UnlockRange(1, TableTransLockByte(layout, FTableID));
      SetState(TLockState::lsTransLocked, false);
    }
    RaiseTableError(QORVAN_WRITELOCK);
  }
  SetState(TLockState::lsWriteLocked, true);
  return tookTransByte;
}

void TDataTableLocks::WriteUnlock(bool transUnlock) {
  if (!FLockStates.Contains(TLockState::lsWriteLocked))
    return;
  const TLockLayout& layout = FDataDirectoryLocks.Layout();
  if (!FDataDirectoryLocks.UnlockRange(layout.WriteLockRange, TableAreaStart(layout, FTableID)))
    RaiseTableError(QORVAN_WRITEUNLOCK);
  // Cleared before the transaction byte is tried: if that second unlock fails, only lsTransLocked
  // remains set.
  SetState(TLockState::lsWriteLocked, false);
  if (transUnlock && FLockStates.Contains(TLockState::lsTransLocked)) {
    if (!FDataDirectoryLocks.UnlockRange(1, TableTransLockByte(layout, FTableID)))
      RaiseTableError(QORVAN_WRITEUNLOCK);
    SetState(TLockState::lsTransLocked, false);
  }
}

bool TDataTableLocks::TransLock() {
  if (FLockStates.Contains(TLockState::lsTransLocked))
    return false;
  const TDataEngine& engine = DataEngine();
  if (!FDataDirectoryLocks.LockRange(engine.TransLockRetries, engine.TransLockWaitTime, 1,
                                     TableTransLockByte(FDataDirectoryLocks.Layout(), FTableID)))
    RaiseTableError(QORVAN_TRANSLOCK);
  SetState(TLockState::lsTransLocked, true);
  return true;
}

void TDataTableLocks::TransUnlock() {
  if (!FLockStates.Contains(TLockState::lsTransLocked))
    return;
  if (!FDataDirectoryLocks.UnlockRange(1, TableTransLockByte(FDataDirectoryLocks.Layout(), FTableID)))
    RaiseTableError(QORVAN_TRANSUNLOCK);
  SetState(TLockState::lsTransLocked, false);
}

void TDataTableLocks::ReleaseAll() {
  const TLockLayout& layout = FDataDirectoryLocks.Layout();
  if (FLockStates.Contains(TLockState::lsReadLocked))
    FDataDirectoryLocks.UnlockSlot(FReadSlot, TableAreaStart(layout, FTableID));
  if (FLockStates.Contains(TLockState::lsWriteLocked))
    FDataDirectoryLocks.UnlockRange(layout.WriteLockRange, TableAreaStart(layout, FTableID));
  if (FLockStates.Contains(TLockState::lsTransLocked))
    FDataDirectoryLocks.UnlockRange(1, TableTransLockByte(layout, FTableID));
  // The states are emptied even where an unlock failed, so a later release call finds nothing to
  // do.
  FLockStates = TLockStates();
}

} // namespace qorvan
