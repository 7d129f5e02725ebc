// Writing and dropping the shared table's buffers, and the table's part of a transaction: in a
// transaction changed blocks stay in the caches (only the headers' update stamps move) and unlocks
// become kept locks; the commit writes everything, the rollback drops it.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/invariant.h"

namespace qorvan {

void TDataTable::FlushBuffers(const TTableFlushOptions& options) {
  if (FReadOnly)
    return;
  if (FInTransaction) {
    UpdateHeaderStamps(options.ForceHeaders);
    return;
  }
  // (A temporary table's writes are never forced: see ForceBufferFlush.)
  const bool durable = !FTemporary && (options.ForceOSFlush || ForceBufferFlush());
  {
    // One journal covers the whole flush: a kill never leaves a record without its keys.
    TJournalScope scope(FDataDirectory, durable);
    bool written = false;
    try {
      written = WriteChanges(options.ForceHeaders);
      if (written && durable && !FDataDirectory.JournalDefersWrites())
        StartWriteBack();
      scope.Commit();
    } catch (...) {
      // The journal put the files back: what the cache holds is no longer on disk.
      BestEffortCleanup([&] { FreeBuffers({.ReadHeaders = true, .ReadIndexes = true}); });
      throw;
    }
    if (written && durable && !JournalsWrites()) {
      const bool flushed = (!Index().IsOpen() || Index().Flush()) &&
                           (!BlobFileOpen() || FBlobFile->Flush()) &&
                           (!FDataFile->IsOpen() || FDataFile->Flush());
      if (!flushed)
        RaiseTableError(QORVAN_WRITEERR);
    }
  }
  if (options.AdjustBuffers) {
    ForEachOpenFile([](TBufferedFile& file) { file.AdjustBuffers(); });
  }
}

bool TDataTable::JournalsWrites() const {
  return !FTemporary && !FDataFile->InMemory();
}

void TDataTable::BeforeFileWrite(TEngineFile& file, int64_t offset, int64_t length) {
  QORVAN_INVARIANT(HoldsWriteRight(), "a table's files are written under its write lock");
  FDataDirectory.JournalWrite(*this, file, offset, length);
}

bool TDataTable::DeferFileWrite(TEngineFile& file, int64_t offset, const void* bytes, int32_t count) {
  return FDataDirectory.JournalDeferWrite(*this, file, offset, bytes, count);
}

void TDataTable::BeforeDirectWrite(TEngineFile& file) {
  QORVAN_INVARIANT(HoldsWriteRight(), "a table's files are written under its write lock");
  FDataDirectory.JournalDirectWrite(*this, file);
}

void TDataTable::BeforeFileCreate(TEngineFile& file) {
  FDataDirectory.JournalCreate(*this, file);
}

void TDataTable::JournalPendingWrites(const TPendingHeaders& headers) {
  // Everything a flush may overwrite goes to the journal before the first byte goes out, so that the
  // journal is synced once.
  struct TDeferral {
    TDataDirectory& Directory;
    explicit TDeferral(TDataDirectory& directory) : Directory(directory) { Directory.DeferJournalSync(true); }
    ~TDeferral() { Directory.DeferJournalSync(false); }
  } deferral(FDataDirectory);
  const std::pair<TBufferedFile*, bool> files[] = {
      {FDataFile.get(), headers.Data}, {&Index(), headers.Index}, {FBlobFile.get(), headers.Blob}};
  for (const auto& [file, header] : files) {
    if (file == nullptr || !file->IsOpen())
      continue;
    if (header)
      file->PrepareWrite(0, file->PendingHeaderBytes());
    file->PreparePendingWrites();
  }
}

bool TDataTable::HasTransactionWrites() const {
  const bool dataOpen = FDataFile->IsOpen();
  return (dataOpen && (FDataFile->HasPendingBlocks() || FDataFile->HeaderPending())) ||
         (Index().IsOpen() && (Index().HasPendingBlocks() || Index().HeaderPending())) ||
         (BlobFileOpen() && (FBlobFile->HasPendingBlocks() || FBlobFile->HeaderPending()));
}

TDataTable::TPendingHeaders TDataTable::PendingHeaders(const TTableHeaders& forceHeaders) const {
  const bool dataOpen = FDataFile->IsOpen();
  const bool indexOpen = Index().IsOpen();
  const bool blobOpen = BlobFileOpen();
  TPendingHeaders headers;
  headers.Index = indexOpen && (forceHeaders.Index || Index().HasPendingBlocks() || Index().HeaderPending());
  headers.Blob =
      blobOpen && (forceHeaders.Blob || FBlobFile->HasPendingBlocks() || FBlobFile->HeaderPending());
  // The data header carries the change stamp of all three files.
  headers.Data = dataOpen && (forceHeaders.Data || FDataFile->HasPendingBlocks() ||
                              FDataFile->HeaderPending() || headers.Index || headers.Blob);
  return headers;
}

bool TDataTable::WriteChanges(const TTableHeaders& forceHeaders) {
  const bool dataOpen = FDataFile->IsOpen();
  const bool indexOpen = Index().IsOpen();
  const bool blobOpen = BlobFileOpen();
  const bool dataBlocks = dataOpen && FDataFile->HasPendingBlocks();
  const bool indexBlocks = indexOpen && Index().HasPendingBlocks();
  const bool blobBlocks = blobOpen && FBlobFile->HasPendingBlocks();
  const TPendingHeaders headers = PendingHeaders(forceHeaders);
  const bool dataHeader = headers.Data;
  const bool indexHeader = headers.Index;
  const bool blobHeader = headers.Blob;
  if (!headers.Any())
    return false;

  JournalPendingWrites(headers);
  FDataDirectory.SyncJournal();

  // The data header goes first: a reader that finds its stamp moved while no writer holds the table
  // looks for a journal left by a writer that died, before it reads anything else.
  if (dataHeader)
    FDataFile->WriteHeader(true);
  if (dataBlocks)
    FDataFile->FlushBuffers();
  if (indexBlocks)
    Index().FlushBuffers();
  if (blobBlocks)
    FBlobFile->FlushBuffers();
  bool othersWritten = false;
  if (dataOpen && FDataFile->WriteFieldDefinitions())
    othersWritten = true;
  if (indexOpen && FIndexFile->WriteIndexDefinitions())
    othersWritten = true;
  if (indexOpen && Index().WriteHeader(indexHeader))
    othersWritten = true;
  if (blobOpen && FBlobFile->WriteHeader(blobHeader))
    othersWritten = true;
  // A change that no flag announced still moves the stamp, last.
  if (dataOpen && !dataHeader && othersWritten)
    FDataFile->WriteHeader(true);
  return dataHeader || othersWritten;
}

void TDataTable::UpdateHeaderStamps(const TTableHeaders& headers) {
  if (headers.Data && FDataFile->IsOpen())
    FDataFile->UpdateHeaderStamp();
  if (headers.Index && Index().IsOpen())
    Index().UpdateHeaderStamp();
  if (headers.Blob && BlobFileOpen())
    FBlobFile->UpdateHeaderStamp();
}

void TDataTable::FreeBuffers(const TFreeBuffersOptions& options) {
  if (FDataFile->IsOpen()) {
    FDataFile->FreeBuffers();
    if (options.AdjustBuffers)
      FDataFile->AdjustBuffers();
    if (options.ReadHeaders)
      FDataFile->ReadHeader();
  }
  if (Index().IsOpen()) {
    Index().FreeBuffers();
    if (options.AdjustBuffers)
      Index().AdjustBuffers();
    if (options.ReadHeaders)
      Index().ReadHeader();
    if (options.ReadIndexes)
      FIndexFile->ReadIndexDefinitions();
  }
  if (BlobFileOpen()) {
    FBlobFile->FreeBuffers();
    if (options.AdjustBuffers)
      FBlobFile->AdjustBuffers();
    if (options.ReadHeaders)
      FBlobFile->ReadHeader();
  }
}

void TDataTable::FlushOSBuffers() {
  if (FReadOnly || Session().ForceBufferFlush())
    return;
  bool flushed = true;
  ForEachOpenFile([&](TBufferedFile& file) { flushed = file.Flush() && flushed; });
  if (!flushed)
    RaiseTableError(QORVAN_WRITEERR);
}

// ---- Transactions ----

void TDataTable::StartTransaction() {
  if (FReadOnly || FInTransaction)
    return;
  if (FExclusive)
    FlushBuffers();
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
  InsertWaitingIndexEntries();
  const bool restricted = FDataDirectory.RestrictedTransaction() && FDataTableLocks != nullptr;
  bool tookArea = false;
  try {
    if (restricted && !FDataTableLocks->LockStates().Contains(TLockState::lsWriteLocked)) {
      FDataTableLocks->WriteLock(false);
      tookArea = true;
    }
    TJournalScope scope(FDataDirectory, forceFlush);
    WriteTransaction();
    scope.Commit();
  } catch (...) {
    if (tookArea) {
      BestEffortCleanup([&] { FDataTableLocks->WriteUnlock(false); });
    }
    throw;
  }
  if (tookArea)
    FDataTableLocks->WriteUnlock(false);
  EndCommit(releaseLocks);
}

bool TDataTable::WriteTransaction() {
  if (FReadOnly || !FInTransaction)
    return false;
  QORVAN_INVARIANT(HoldsWriteRight(), "a commit writes a table under its write lock");
  // Whatever fails, the table stays in the transaction with its locks, so that the rollback drops what
  // the cache holds and releases them.
  return WriteChanges({});
}

void TDataTable::StartWriteBack() {
  ForEachOpenFile([](TBufferedFile& file) { file.StartWriteBack(); });
}

void TDataTable::InsertWaitingIndexEntries() {
  if (!FReadOnly && FInTransaction && Index().IsOpen())
    FIndexFile->InsertWaitingEntries();
}

void TDataTable::EndCommit(bool releaseLocks) {
  if (FReadOnly || !FInTransaction)
    return;
  if (!releaseLocks)
    return;
  FInTransaction = false;
  ForEachOpenFile([](TBufferedFile& file) { file.AdjustBuffers(); });
  if (FDataDirectory.RestrictedTransaction() && FDataTableLocks != nullptr)
    FDataTableLocks->TransUnlock();
  UnlockAll(true);
}

void TDataTable::RollbackTransaction() {
  if (FReadOnly || !FInTransaction)
    return;
  FInTransaction = false;
  FIndexFile->ForgetWaitingEntries();
  FreeBuffers({.AdjustBuffers = true, .ReadHeaders = true});
  UnlockAll(true);
  if (FDataDirectory.RestrictedTransaction() && FDataTableLocks != nullptr)
    FDataTableLocks->TransUnlock();
}

} // namespace qorvan
