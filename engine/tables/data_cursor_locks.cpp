// Locks, change detection and flushing of a cursor.

#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_cursor.h"

#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/runtime/best_effort.h"
#include "engine/storage/blob_file.h"
#include "engine/tables/data_cursor_bracket.h"

#include <exception>

namespace qorvan {

TCursorReadBracket::TCursorReadBracket(TDataCursor& cursor, TPendingRecord pending) : FCursor(cursor) {
  if (FCursor.FBracketDepth++ > 0)
    return;
  try {
    FCursor.IndexFile().SetPageCursor(&FCursor);
    FCursor.ReadLockOrDetectChanges();
    if (FCursor.FGatheredAppend != 0)
      FCursor.CatchUpGatheredAppends();
    if (pending == TPendingRecord::Load)
      FCursor.LoadPendingRecord();
  } catch (...) {
    --FCursor.FBracketDepth;
    BestEffortCleanup([&] {
      FCursor.IndexFile().SetPageCursor(nullptr);
      FCursor.ReadUnlockTable();
    });
    throw;
  }
}

TCursorReadBracket::~TCursorReadBracket() {
  if (--FCursor.FBracketDepth > 0)
    return;
  // Giving a read slot back does not fail in a way the caller could act on.
  BestEffortCleanup([&] {
    // Cache misses of other users of the file must not take read locks on this cursor's behalf.
    if (FCursor.FDataTable)
      FCursor.IndexFile().SetPageCursor(nullptr);
    // In a run the lock stays for the run's next operations, up to the run's length.
    if (FCursor.FReadLockRunLength > 0 && --FCursor.FReadLockRunLeft > 0)
      return;
    FCursor.FReadLockRunLeft = FCursor.FReadLockRunLength;
    FCursor.ReadUnlockTable();
  });
}

TReadLockRun::TReadLockRun(TDataCursor& cursor, int32_t operations) : FCursor(cursor) {
  if (FCursor.FReadLockRunLength > 0 || operations <= 1)
    return;
  FOwnsRun = true;
  FCursor.FReadLockRunLength = operations;
  FCursor.FReadLockRunLeft = operations;
  FCursor.DataSession().AddKeptReadLock(*this);
}

TReadLockRun::~TReadLockRun() {
  if (!FOwnsRun)
    return;
  FCursor.DataSession().RemoveKeptReadLock(*this);
  FCursor.FReadLockRunLength = 0;
  FCursor.FReadLockRunLeft = 0;
  // An operation still under way gives the lock back at its own end.
  if (FCursor.FBracketDepth == 0)
    BestEffortCleanup([&] { FCursor.ReadUnlockTable(); });
}

void TReadLockRun::GiveBack() {
  if (!FOwnsRun || FCursor.FBracketDepth > 0)
    return;
  FCursor.FReadLockRunLeft = FCursor.FReadLockRunLength;
  // Giving a read slot back does not fail in a way the caller could act on.
  BestEffortCleanup([&] { FCursor.ReadUnlockTable(); });
}

TCursorWriteBracket::TCursorWriteBracket(TDataCursor& cursor)
    : FCursor(cursor), FExceptions(std::uncaught_exceptions()) {
  if (FCursor.InTransaction()) {
    FCursor.DetectChanges();
    if (FCursor.FGatheredAppend != 0)
      FCursor.CatchUpGatheredAppends();
    FCursor.LoadPendingRecord();
    return;
  }
  FCursor.WriteLockTable();
  FLocked = true;
  try {
    if (FCursor.FGatheredAppend != 0)
      FCursor.CatchUpGatheredAppends();
    FCursor.LoadPendingRecord();
  } catch (...) {
    FLocked = false;
    BestEffortCleanup([&] { FCursor.WriteUnlockTable(); });
    throw;
  }
}

TCursorWriteBracket::~TCursorWriteBracket() {
  if (!FLocked)
    return;
  // Every write before this one reached the files before its lock went, so what waits in the cache
  // now is what a write that failed before its flush left changed. It goes before the lock does:
  // written by a later flush, under no lock, it would overwrite what another writer wrote meanwhile.
  TDataTable* table = FCursor.FDataTable;
  if (std::uncaught_exceptions() > FExceptions && FCursor.LocksOrDetects() && table != nullptr &&
      table->DataTableLocks() != nullptr && table->HasTransactionWrites()) {
    BestEffortCleanup([&] { table->FreeBuffers({.ReadHeaders = true, .ReadIndexes = true}); });
  }
  // The write lock goes with the lock-file entry; nothing here can be mended by the caller.
  BestEffortCleanup([&] { FCursor.WriteUnlockTable(); });
}

void TDataCursor::SynchLastUpdateStamps() {
  FLastDataUpdateStamp = FDataTable->DataFile().LastUpdateStamp();
  FLastIndexUpdateStamp = IndexFile().LastUpdateStamp();
  const TBlobFile* blob = FDataTable->BlobFile();
  FLastBlobUpdateStamp = blob && blob->IsOpen() ? blob->LastUpdateStamp() : 0;
}

bool TDataCursor::PerformChangeDetection() const {
  if (!LocksOrDetects() || !FDataTable)
    return false;
  const TBlobFile* blob = FDataTable->BlobFile();
  const int32_t blobStamp = blob && blob->IsOpen() ? blob->LastUpdateStamp() : 0;
  return FDataTable->DataFile().LastUpdateStamp() != FLastDataUpdateStamp ||
         IndexFile().LastUpdateStamp() != FLastIndexUpdateStamp || blobStamp != FLastBlobUpdateStamp;
}

void TDataCursor::ForceRefresh(bool keepUnchangedSets) {
  SynchLastUpdateStamps();
  RefreshRangeAndFilters(keepUnchangedSets);
  if (FPositionedByStatement && StandBeforePendingPhysicalSet())
    return;
  RepositionCurrentRecord();
}

void TDataCursor::DetectChanges() {
  if (FRemote)
    return; // the server finds other writers' changes at each request
  if (!FNoCursorChangeDetection && PerformChangeDetection())
    ForceRefresh(true);
}

void TDataCursor::ReadLockOrDetectChanges() {
  if (DataSession().StrictChangeDetection())
    ReadLockTable();
  else
    DetectChanges();
}

void TDataCursor::ReadLockTable() {
  if (!LocksOrDetects())
    return;
  const bool changed = FDataTable->ReadLockTable();
  if (changed || PerformChangeDetection() || (FFilters && FFilters->HasActiveCallbackFilter()))
    ForceRefresh(true);
}

void TDataCursor::ReadUnlockTable() {
  if (LocksOrDetects() && FDataTable)
    FDataTable->ReadUnlockTable();
}

void TDataCursor::WriteLockTable() {
  if (!LocksOrDetects())
    return;
  const bool changed = FDataTable->WriteLockTable();
  if (changed || PerformChangeDetection())
    ForceRefresh(true);
}

void TDataCursor::WriteUnlockTable() {
  if (LocksOrDetects() && FDataTable)
    FDataTable->WriteUnlockTable();
}

bool TDataCursor::ReadLockTableNoRefresh() {
  if (!LocksOrDetects() || !FDataTable)
    return false;
  return FDataTable->ReadLockTable();
}

void TDataCursor::Refresh() {
  if (FRemote)
    return FRemote->Refresh();
  TCursorReadBracket bracket(*this);
  // Strict or not, a refresh asks the table itself: the read lock re-reads its header.
  ReadLockTable();
}

// ---- Record, table and semaphore locks ----

void TDataCursor::LockRecord(int32_t recordToLock) {
  if (!LocksOrDetects())
    return;
  if (recordToLock == 0)
    recordToLock = PhysicalRecordNumber();
  if (FDataTable->LockRecord(recordToLock) || PerformChangeDetection())
    ForceRefresh(true);
}

void TDataCursor::UnlockRecord(int32_t recordToUnlock, bool noRemoteCall) {
  if (FRemote) {
    if (!noRemoteCall)
      FRemote->UnlockRecord(recordToUnlock);
    return;
  }
  if (!LocksOrDetects())
    return;
  FDataTable->UnlockRecord(recordToUnlock);
}

bool TDataCursor::RecordIsLocked() const {
  if (FRemote)
    return FRemote->RecordIsLocked(PhysicalRecordNumber());
  return FDataTable && FDataTable->RecordIsLocked(PhysicalRecordNumber());
}

void TDataCursor::LockTable() {
  if (FRemote)
    return FRemote->LockTable();
  if (!LocksOrDetects())
    return;
  if (FDataTable->LockTable() || PerformChangeDetection())
    ForceRefresh(true);
}

void TDataCursor::UnlockTable() {
  if (FRemote)
    return FRemote->UnlockTable();
  if (!LocksOrDetects())
    return;
  FDataTable->UnlockTable();
}

bool TDataCursor::TableIsLocked() const {
  if (FRemote)
    return FRemote->TableIsLocked();
  return FDataTable && FDataTable->TableIsLocked();
}

bool TDataCursor::LockSemaphore(int32_t semaphoreToLock) {
  if (FRemote)
    return FRemote->LockSemaphore(semaphoreToLock);
  return FDataTable && FDataTable->LockSemaphore(semaphoreToLock);
}

bool TDataCursor::UnlockSemaphore(int32_t semaphoreToUnlock) {
  if (FRemote)
    return FRemote->UnlockSemaphore(semaphoreToUnlock);
  return FDataTable && FDataTable->UnlockSemaphore(semaphoreToUnlock);
}

// ---- Buffers ----

void TDataCursor::FlushBuffers(const TCursorFlushOptions& options) {
  if (FRemote)
    return FRemote->FlushBuffers(options);
  if (options.ForceFlush || !FExclusive)
    FDataTable->FlushBuffers({.AdjustBuffers = options.AdjustBuffers, .ForceHeaders = options.ForceHeaders});
  else
    FDataTable->UpdateHeaderStamps(options.ForceHeaders);
  SynchLastUpdateStamps();
}

void TDataCursor::FlushOSBuffers() {
  if (FRemote)
    return FRemote->FlushOSBuffers();
  FDataTable->FlushOSBuffers();
}

void TDataCursor::FreeBuffers(const TFreeBuffersOptions& options) {
  if (FRemote)
    return;
  FDataTable->FreeBuffers(options);
}

} // namespace qorvan
