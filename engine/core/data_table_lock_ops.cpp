// The shared table's locks: record, table and semaphore locks are byte locks in the data file (this
// process's holdings kept in bit sets); read, write and transaction locks go through the table's entry
// in the lock file.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/invariant.h"

#include <algorithm>
#include <vector>

namespace qorvan {
namespace {

void SetGrowing(TDataBitmap& bits, int32_t n) {
  if (n > bits.GetBitCount())
    bits.SetBitCount(n);
  bits.SetBit(n);
}

void ClearIfPresent(TDataBitmap& bits, int32_t n) {
  if (n >= 1 && n <= bits.GetBitCount())
    bits.ClearBit(n);
}

} // namespace

bool TDataTable::RecordIsLocked(int32_t recordNum) const {
  return FLockedRecords.BitSet(recordNum);
}
bool TDataTable::RecordLockIsKept(int32_t recordNum) const {
  return FKeptRecordLocks.BitSet(recordNum);
}
bool TDataTable::SemaphoreIsHeld(int32_t semaphore) const {
  return FHeldSemaphores.BitSet(semaphore);
}

bool TDataTable::PerformChangeDetection() {
  if (!FDataFile->IsOpen())
    return false;
  // A journal this directory left may have its stamps in the files already, or put back: the files
  // are read again whatever the stamp says.
  const bool journalLeft = JournalsWrites() && FJournalsLeftSeen != FDataDirectory.JournalsLeft();
  // The header read moves the stamp this process knows: from there until the caches are dropped, a
  // failure must not let the next detection find the stamp unchanged and trust blocks read before
  // another session's commit (its increments would be written over).
  const bool owed = FDetectionOwed;
  FDetectionOwed = true;
  try {
    if (!FDataFile->CheckForChanges() && !owed && !journalLeft) {
      FDetectionOwed = false;
      return false;
    }
    DropChangedCaches(journalLeft);
  } catch (...) {
    BestEffortCleanup([&] {
      FDataFile->FreeBuffers();
      if (!FInTransaction) {
        if (Index().IsOpen())
          Index().FreeBuffers();
        if (BlobFileOpen())
          FBlobFile->FreeBuffers();
      }
    });
    throw;
  }
  FDetectionOwed = false;
  return true;
}

void TDataTable::DropChangedCaches(bool journalLeft) {
  // A moved stamp with nobody writing may be a commit cut short: its journal goes first. Such a
  // commit wrote the data header first, so a rollback of it puts another data stamp back.
  bool rolledBack = false;
  if (JournalsWrites()) {
    const int32_t seen = FDataFile->LastUpdateStamp();
    FDataDirectory.RecoverHotJournal();
    FDataFile->ReadHeader();
    rolledBack = journalLeft || FDataFile->LastUpdateStamp() != seen;
    FJournalsLeftSeen = FDataDirectory.JournalsLeft();
  }
  FDataFile->FreeBuffers();
  if (Index().IsOpen()) {
    // Every commit that writes index blocks writes the index header with a new stamp: while that
    // stamp stands and nothing was rolled back, the cached index blocks are what the file holds, and
    // a change of records alone does not make this process read its indexes again.
    const int32_t indexStamp = Index().LastUpdateStamp();
    Index().ReadHeader();
    if (rolledBack || Index().LastUpdateStamp() != indexStamp)
      Index().FreeBuffers();
  }
  if (BlobFileOpen()) {
    FBlobFile->ReadHeader();
    FBlobFile->FreeBuffers();
  }
}

// ---- Records ----

bool TDataTable::LockRecord(int32_t recordToLock) {
  if (FWholeTableLocked || FKeptTableLock)
    return false;
  if (recordToLock <= 0 || RecordIsLocked(recordToLock))
    RaiseTableError(QORVAN_RECLOCKFAILED);
  bool changed = false;
  if (!RecordLockIsKept(recordToLock) && !TakeRecordLockedAhead(recordToLock)) {
    if (!Session().StrictChangeDetection())
      changed = ReadLockTable();
    int32_t tries = 0;
    while (!LockRecordInDataFile(recordToLock)) {
      // Give the read slot back while waiting so that the holder's writer can finish.
      ReadUnlockTable();
      if (++tries > Session().LockRetries())
        RaiseTableError(QORVAN_RECLOCKFAILED);
      SleepLockWait();
      if (ReadLockTable())
        changed = true;
    }
  }
  FLastRecordLocked = recordToLock;
  SetGrowing(FLockedRecords, recordToLock);
  ClearIfPresent(FKeptRecordLocks, recordToLock);
  return changed;
}

bool TDataTable::LockRecordInDataFile(int32_t recordToLock) {
  if (FLockRecordsAhead && FInTransaction && FLastRecordLocked > 0 &&
      int64_t(recordToLock) == int64_t(FLastRecordLocked) + 1) {
    // A walk that locked every record so far takes twice as many in its next run: others see little
    // more locked than the walk is about to lock anyway, and a long walk makes few calls.
    const int64_t ahead = FRecordsToLockAhead;
    FRecordsToLockAhead = static_cast<int32_t>(std::min<int64_t>(ahead * 2, kMostRecordsLockedAhead));
    int32_t last = static_cast<int32_t>(
        std::min<int64_t>(int64_t(recordToLock) + ahead - 1, FDataFile->GetIOBlocksUsed()));
    // Records this table holds already are not locked again.
    for (int32_t record = recordToLock + 1; record <= last; ++record)
      if (RecordIsLocked(record) || RecordLockIsKept(record))
        last = record - 1;
    if (last > recordToLock && FDataFile->LockRecords(recordToLock, last)) {
      FFirstLockedAhead = recordToLock + 1;
      FLastLockedAhead = last;
      return true;
    }
  }
  FRecordsToLockAhead = kFirstRecordsLockedAhead;
  return FDataFile->LockRecord(recordToLock);
}

bool TDataTable::TakeRecordLockedAhead(int32_t recordToLock) {
  if (FFirstLockedAhead > FLastLockedAhead)
    return false;
  if (recordToLock < FFirstLockedAhead || recordToLock > FLastLockedAhead) {
    ReleaseRecordsLockedAhead();
    return false;
  }
  // Records the walk went past are not going to be written by it; its next run starts short again.
  if (recordToLock > FFirstLockedAhead)
    FRecordsToLockAhead = kFirstRecordsLockedAhead;
  ReleaseRecordsLockedAhead(FFirstLockedAhead, recordToLock - 1);
  FFirstLockedAhead = recordToLock + 1;
  return true;
}

void TDataTable::ReleaseRecordsLockedAhead(int32_t first, int32_t last) {
  if (first > last || FDataFile->UnlockRecords(first, last))
    return;
  for (int32_t record = first; record <= last; ++record)
    FDataFile->UnlockRecord(record);
}

void TDataTable::ReleaseRecordsLockedAhead() {
  ReleaseRecordsLockedAhead(FFirstLockedAhead, FLastLockedAhead);
  FFirstLockedAhead = 1;
  FLastLockedAhead = 0;
}

void TDataTable::SetLockRecordsAhead(bool on) {
  ReleaseRecordsLockedAhead();
  FLastRecordLocked = 0;
  FRecordsToLockAhead = kFirstRecordsLockedAhead;
  FLockRecordsAhead = on;
}

void TDataTable::UnlockRecord(int32_t recordToUnlock) {
  if (FWholeTableLocked || FKeptTableLock)
    return;
  if (recordToUnlock <= 0 || (!RecordIsLocked(recordToUnlock) && !RecordLockIsKept(recordToUnlock)))
    RaiseTableError(QORVAN_UNLOCKFAILED);
  if (FInTransaction) {
    SetGrowing(FKeptRecordLocks, recordToUnlock);
  } else {
    if (!FDataFile->UnlockRecord(recordToUnlock))
      RaiseTableError(QORVAN_UNLOCKFAILED);
    ClearIfPresent(FKeptRecordLocks, recordToUnlock);
  }
  ClearIfPresent(FLockedRecords, recordToUnlock);
}

void TDataTable::UnlockAll(bool transactionLocks) {
  TDataBitmap& records = transactionLocks ? FKeptRecordLocks : FLockedRecords;
  // Once the transaction is over, the kept locks of records that follow one another (a statement over
  // many rows keeps thousands) go back to the data file with one call per run.
  const bool inRuns = transactionLocks && !FInTransaction && !FWholeTableLocked && !FKeptTableLock;
  // Scattered ones (a transaction that changed a few records here and there) go with one call when
  // nothing else of the data file's handle is locked between them.
  if (inRuns && records.TotalBitsSet() > 1) {
    std::vector<int32_t> kept;
    records.AppendSetBits(kept);
    if (FDataFile->UnlockRecordSet(kept)) {
      for (const int32_t record : kept) {
        records.ClearBit(record);
        ClearIfPresent(FLockedRecords, record);
      }
    }
  }
  int32_t n = 0;
  while (records.NextBitSet(n)) {
    int32_t end = n;
    const int32_t last = !inRuns ? n : records.NextBitClear(end) ? end - 1 : records.GetBitCount();
    if (last > n && FDataFile->UnlockRecords(n, last)) {
      for (int32_t record = n; record <= last; ++record) {
        records.ClearBit(record);
        ClearIfPresent(FLockedRecords, record);
      }
      n = last;
      continue;
    }
    UnlockRecord(n);
  }
  if (transactionLocks ? FKeptTableLock : FWholeTableLocked)
    UnlockTable();
  if (transactionLocks && !FInTransaction)
    ReleaseRecordsLockedAhead();
}

// ---- Table lock ----

bool TDataTable::LockTable() {
  if (FWholeTableLocked || FLockedRecords.TotalBitsSet() > 0 || FKeptRecordLocks.TotalBitsSet() > 0 ||
      FFirstLockedAhead <= FLastLockedAhead)
    RaiseTableError(QORVAN_LOCKED);
  if (FKeptTableLock) {
    FWholeTableLocked = true; // the data file is still locked from earlier in the transaction
    return false;
  }
  int32_t tries = 0;
  while (!FDataFile->LockTable()) {
    if (++tries > Session().LockRetries())
      RaiseTableError(QORVAN_LOCKED);
    SleepLockWait();
  }
  bool changed = false;
  if (FDataTableLocks == nullptr || FDataTableLocks->LockStates().Empty())
    changed = PerformChangeDetection();
  FWholeTableLocked = true;
  return changed;
}

void TDataTable::UnlockTable() {
  if (!FWholeTableLocked && !FKeptTableLock)
    RaiseTableError(QORVAN_UNLOCKFAILED);
  if (FInTransaction) {
    FKeptTableLock = true;
  } else {
    if (!FDataFile->UnlockTable())
      RaiseTableError(QORVAN_UNLOCKFAILED);
    FKeptTableLock = false;
  }
  FWholeTableLocked = false;
}

// ---- Semaphores ----

bool TDataTable::LockSemaphore(int32_t semaphoreToLock) {
  if (semaphoreToLock < 1 || semaphoreToLock > FHeldSemaphores.GetBitCount())
    return false;
  int32_t tries = 0;
  while (!FDataFile->LockSemaphore(semaphoreToLock)) {
    if (++tries > Session().LockRetries())
      return false;
    SleepLockWait();
  }
  FHeldSemaphores.SetBit(semaphoreToLock);
  return true;
}

bool TDataTable::UnlockSemaphore(int32_t semaphoreToUnlock) {
  if (semaphoreToUnlock < 1 || semaphoreToUnlock > FHeldSemaphores.GetBitCount())
    return false;
  if (!FDataFile->UnlockSemaphore(semaphoreToUnlock))
    return false;
  FHeldSemaphores.ClearBit(semaphoreToUnlock);
  return true;
}

void TDataTable::UnlockAllSemaphores() {
  int32_t n = 0;
  while (FHeldSemaphores.NextBitSet(n))
    if (!UnlockSemaphore(n))
      FHeldSemaphores.ClearBit(n); // the file is gone or the lock with it; nothing more to give back
}

// ---- Lock-file locks ----

bool TDataTable::ReadLockTable() {
  // Before it waits, the session gives back the read locks its runs of reads keep on other tables: a
  // writer holding this table may be waiting for one of them.
  if (FDataTableLocks != nullptr && !FWholeTableLocked &&
      FDataTableLocks->ReadLock([this] { Session().GiveBackKeptReadLocks(); }))
    return PerformChangeDetection();
  return false;
}

void TDataTable::ReadUnlockTable() {
  if (FDataTableLocks != nullptr && !FWholeTableLocked)
    FDataTableLocks->ReadUnlock();
}

bool TDataTable::WriteLockTable() {
  if (FDataTableLocks != nullptr && !FWholeTableLocked && FDataTableLocks->WriteLock(!FInTransaction))
    return PerformChangeDetection();
  return false;
}

void TDataTable::WriteUnlockTable() {
  if (FDataTableLocks != nullptr && !FWholeTableLocked) {
    // Blocks left changed would reach the files later, under no lock, over what another writer wrote.
    QORVAN_INVARIANT(FInTransaction || !FDataTableLocks->LockStates().Contains(TLockState::lsWriteLocked) ||
                         !HasTransactionWrites(),
                     "a table's changes reach its files before its write lock goes");
    FDataTableLocks->WriteUnlock(!FInTransaction);
  }
}

bool TDataTable::HoldsWriteRight() const {
  return FDataTableLocks == nullptr || FWholeTableLocked || FKeptTableLock ||
         FDataTableLocks->LockStates().Contains(TLockState::lsWriteLocked);
}

bool TDataTable::HoldsChangeRight() const {
  return HoldsWriteRight() ||
         (FInTransaction && FDataTableLocks->LockStates().Contains(TLockState::lsTransLocked));
}

} // namespace qorvan
