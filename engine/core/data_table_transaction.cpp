// Writing and dropping the shared table's buffers, and the table's part of a transaction: in a
// transaction changed blocks stay in the caches (only the headers' update stamps move) and unlocks
// become kept locks; the commit writes everything, the rollback drops it.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/os/error_codes.h"

namespace qorvan {

void TDataTable::FlushBuffers(bool adjustBuffers, bool forceDataHeader, bool forceIndexHeader,
                              bool forceBlobHeader, bool forceOSFlush) {
  if (FReadOnly)
    return;
  if (FInTransaction) {
    UpdateHeaderStamps(forceDataHeader, forceIndexHeader, forceBlobHeader);
    return;
  }
  const bool dataOpen = FDataFile->IsOpen();
  const bool indexOpen = Index().IsOpen();
  const bool blobOpen = BlobFileOpen();

  // Blocks of every file first, then definitions, then headers, the data header last: a reader that
  // sees the data header's new stamp finds everything it covers already written.
  bool dataWritten = dataOpen && FDataFile->FlushBuffers();
  bool indexWritten = indexOpen && Index().FlushBuffers();
  bool blobWritten = blobOpen && FBlobFile->FlushBuffers();
  const bool dataBlocks = dataWritten, indexBlocks = indexWritten, blobBlocks = blobWritten;
  if (dataOpen && FDataFile->WriteFieldDefinitions())
    dataWritten = true;
  if (indexOpen && FIndexFile->WriteIndexDefinitions())
    indexWritten = true;
  if (indexOpen && Index().WriteHeader(forceIndexHeader || indexBlocks))
    indexWritten = true;
  if (blobOpen && FBlobFile->WriteHeader(forceBlobHeader || blobBlocks))
    blobWritten = true;
  // The data header carries the change stamp of all three files.
  if (dataOpen && FDataFile->WriteHeader(forceDataHeader || dataBlocks || indexWritten || blobWritten))
    dataWritten = true;

  if (forceOSFlush || Session().ForceBufferFlush()) {
    const bool flushed = (!indexWritten || Index().Flush()) && (!blobWritten || FBlobFile->Flush()) &&
                         (!dataWritten || FDataFile->Flush());
    if (!flushed)
      RaiseTableError(QORVAN_WRITEERR);
  }
  if (adjustBuffers) {
    if (dataOpen)
      FDataFile->AdjustBuffers();
    if (indexOpen)
      Index().AdjustBuffers();
    if (blobOpen)
      FBlobFile->AdjustBuffers();
  }
}

void TDataTable::UpdateHeaderStamps(bool updateDataHeader, bool updateIndexHeader, bool updateBlobHeader) {
  if (updateDataHeader && FDataFile->IsOpen())
    FDataFile->UpdateHeaderStamp();
  if (updateIndexHeader && Index().IsOpen())
    Index().UpdateHeaderStamp();
  if (updateBlobHeader && BlobFileOpen())
    FBlobFile->UpdateHeaderStamp();
}

void TDataTable::FreeBuffers(bool adjustBuffers, bool readHeaders, bool readIndexes) {
  if (FDataFile->IsOpen()) {
    FDataFile->FreeBuffers();
    if (adjustBuffers)
      FDataFile->AdjustBuffers();
    if (readHeaders)
      FDataFile->ReadHeader();
  }
  if (Index().IsOpen()) {
    Index().FreeBuffers();
    if (adjustBuffers)
      Index().AdjustBuffers();
    if (readHeaders)
      Index().ReadHeader();
    if (readIndexes)
      FIndexFile->ReadIndexDefinitions();
  }
  if (BlobFileOpen()) {
    FBlobFile->FreeBuffers();
    if (adjustBuffers)
      FBlobFile->AdjustBuffers();
    if (readHeaders)
      FBlobFile->ReadHeader();
  }
}

void TDataTable::FlushOSBuffers() {
  if (FReadOnly || Session().ForceBufferFlush())
    return;
  bool flushed = true;
  if (FDataFile->IsOpen())
    flushed = FDataFile->Flush() && flushed;
  if (Index().IsOpen())
    flushed = Index().Flush() && flushed;
  if (BlobFileOpen())
    flushed = FBlobFile->Flush() && flushed;
  if (!flushed)
    RaiseTableError(QORVAN_WRITEERR);
}

// ---- Transactions ----

void TDataTable::StartTransaction() {
  if (FReadOnly || FInTransaction)
    return;
  if (FExclusive)
    FlushBuffers(false, false, false, false, false);
  if (FDataTableLocks != nullptr) {
    if (FDataDirectory.RestrictedTransaction()) {
      if (FDataTableLocks->TransLock())
        PerformChangeDetection();
    } else {
      // The directory holds every transaction byte and has marked this entry.
      PerformChangeDetection();
    }
  }
  FInTransaction = true;
}

void TDataTable::CommitTransaction(bool forceFlush, bool releaseLocks) {
  if (FReadOnly || !FInTransaction)
    return;
  // Writing really writes only outside the transaction. Whatever fails below, the table stays in the
  // transaction with its locks, so that the rollback undoes it and releases them.
  FInTransaction = false;
  const bool restricted = FDataDirectory.RestrictedTransaction() && FDataTableLocks != nullptr;
  bool tookArea = false;
  try {
    if (restricted && !FDataTableLocks->LockStates().Contains(TLockState::lsWriteLocked)) {
      FDataTableLocks->WriteLock(false);
      tookArea = true;
    }
    FlushBuffers(releaseLocks, false, false, false, forceFlush);
  } catch (...) {
    FInTransaction = true;
    if (tookArea) {
      try {
        FDataTableLocks->WriteUnlock(false);
      } catch (...) {
      }
    }
    throw;
  }
  if (tookArea)
    FDataTableLocks->WriteUnlock(false);
  if (!releaseLocks) {
    FInTransaction = true;
    return;
  }
  if (restricted)
    FDataTableLocks->TransUnlock();
  UnlockAll(true);
}

void TDataTable::RollbackTransaction() {
  if (FReadOnly || !FInTransaction)
    return;
  FInTransaction = false;
  FreeBuffers(true, true, false);
  UnlockAll(true);
  if (FDataDirectory.RestrictedTransaction() && FDataTableLocks != nullptr)
    FDataTableLocks->TransUnlock();
}

} // namespace qorvan
