// The rollback journal of a database directory: one journal per commit (a transaction's, or one
// table's flush outside a transaction), under the folder's journal lock, which is always taken last
// (after table and transaction locks) and held only while a journal exists or is rolled back.
// The rule: a commit is done once any process would read its commit record or emptied header there.
// A failure after that which the rollback cannot take back is reported as a done commit (the error
// kept as CommitWarning), and the next opener finishes it; a failure before it leaves the commit void.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/lock_regions.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_file.h"
#include "engine/os/os_system.h"
#include "engine/runtime/best_effort.h"

namespace qorvan {

TJournalScope::TJournalScope(TDataDirectory& directory, bool durable) : FDirectory(directory) {
  FDirectory.BeginJournalScope(durable);
}

TJournalScope::~TJournalScope() {
  if (!FOpen)
    return;
  // The journal stays behind and is rolled back by the next writer or opener.
  BestEffortCleanup([&] { FDirectory.AbortJournalScope(); });
}

void TJournalScope::Commit() {
  FOpen = false;
  FDirectory.EndJournalScope();
}

bool TDataDirectory::JournalsWrites() const {
  return FLocks != nullptr && !FReadOnly && !FLocks->ReadOnly() && !InMemory();
}

std::string TDataDirectory::JournalPath() const {
  return FDirectory + kJournalFileName;
}

void TDataDirectory::LockJournal() {
  const TDataEngine& engine = DataEngine();
  if (!FLocks->LockRange(engine.WriteLockRetries, engine.WriteLockWaitTime, 1,
                         JournalLockByte(FLocks->Layout())))
    RaiseTableError(QORVAN_WRITELOCK, kJournalFileName);
  FJournalLocked = true;
}

void TDataDirectory::UnlockJournal() {
  if (!FJournalLocked)
    return;
  FJournalLocked = false;
  FLocks->UnlockRange(1, JournalLockByte(FLocks->Layout()));
}

void TDataDirectory::RecoverHotJournal() {
  if (!JournalsWrites() || JournalActive() || FJournalLocked)
    return;
  // This directory's own commits waiting for their checkpoint: the files already hold them.
  if (FJournal && FJournal->OwnsLiveLog())
    return;
  const std::string path = JournalPath();
  if (!JournalFileHot(path))
    return;
  LockJournal();
  try {
    // Its owner holds the lock while the journal is valid: one that still is now is hot.
    if (JournalFileHot(path))
      RollBackJournalFile(FDirectory, path);
  } catch (...) {
    UnlockJournal();
    throw;
  }
  UnlockJournal();
}

void TDataDirectory::CheckpointJournal() {
  if (!FJournal || JournalActive() || FJournalLocked || !JournalsWrites() || !FJournal->OwnsLiveLog())
    return;
  LockJournal();
  struct TUnlock {
    TDataDirectory& Directory;
    ~TUnlock() { Directory.UnlockJournal(); }
  } unlock{*this};
  // Still this directory's log under the lock (nobody did it meanwhile): flushed and emptied.
  if (FJournal->OwnsLiveLog())
    FJournal->CheckpointLog();
}

void TDataDirectory::StartJournal() {
  if (!FJournal) {
    FJournal = std::make_unique<TRollbackJournal>(FDirectory, kJournalFileName);
    RemoveWithPrivateFolder(JournalPath());
  }
  LockJournal();
  try {
    if (FJournal->OpenAndCheckHot(FJournalDurable))
      RollBackJournalFile(FDirectory, JournalPath());
    // Every write of a table file comes through JournalDeferWrite or JournalDirectWrite.
    FJournal->Begin(FJournalDurable, true);
  } catch (...) {
    UnlockJournal();
    throw;
  }
}

bool TDataDirectory::JournalsFile(const TDataTable& table, const TEngineFile& file) const {
  // A commit, a table's flush or a table's creation runs a scope. An exclusive table's cache keeps
  // its blocks off the files between flushes (its spill file takes what does not fit), so that a
  // journal never has to stay open, holding the folder's journal lock, while the session keeps it.
  return FJournalDepth > 0 && JournalsWrites() && !table.Temporary() && !file.InMemory();
}

bool TDataDirectory::JournalDeferWrite(TDataTable& table, TEngineFile& file, int64_t offset,
                                       const void* bytes, int32_t count) {
  return JournalActive() && JournalsFile(table, file) &&
         FJournal->DeferWrite(file, offset, static_cast<const uint8_t*>(bytes), count);
}

void TDataDirectory::JournalDirectWrite(TDataTable& table, TEngineFile& file) {
  if (JournalActive() && JournalsFile(table, file))
    FJournal->WriteDeferred();
}

void TDataDirectory::HoldJournalScope(const TDataTable& table, const TEngineFile& file) {
  if (FJournalDepth > 0 || !JournalsWrites() || table.Temporary() || file.InMemory())
    return;
  BeginJournalScope(false);
  FJournalHeld = true;
}

void TDataDirectory::JournalCreate(TDataTable& table, TEngineFile& file) {
  HoldJournalScope(table, file);
  // A file that is there already is written over, not made: nothing to delete when undoing.
  if (!JournalsFile(table, file) || OSFileSize(file.FileName()) >= 0)
    return;
  if (!JournalActive())
    StartJournal();
  FJournal->NoteCreated(file.FileName());
}

void TDataDirectory::JournalWrite(TDataTable& table, TEngineFile& file, int64_t offset, int64_t length) {
  HoldJournalScope(table, file);
  if (!JournalsFile(table, file))
    return;
  if (!JournalActive())
    StartJournal();
  FJournal->Capture(file, offset, length);
  if (FJournalSyncDeferred == 0)
    FJournal->Sync();
}

void TDataDirectory::SyncJournal() {
  if (JournalActive())
    FJournal->Sync();
}

void TDataDirectory::BeginJournalScope(bool durable) {
  if (FJournalDepth++ == 0) {
    FJournalDurable = durable || FSession.ForceBufferFlush();
    return;
  }
  // A durable scope on a held one makes the whole journal durable: its end flushes every file.
  if (durable && !FJournalDurable) {
    FJournalDurable = true;
    if (JournalActive())
      FJournal->MakeDurable();
  }
}

void TDataDirectory::EndJournalScope() {
  // The held bottom scope ends with the last one above it.
  if (FJournalDepth > 0 && --FJournalDepth > (FJournalHeld ? 1 : 0))
    return;
  FJournalDepth = 0;
  FJournalHeld = false;
  if (!JournalActive())
    return;
  FCommitWarning = nullptr;
  try {
    FJournal->Finish();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // Put the files back as the journal has them and take the commit out of it.
    try {
      FJournal->RollBack();
    } catch (...) {
      const bool held = FJournal->CommitHeld();
      LeaveJournal();
      if (held) {
        // Whoever opens the folder next does the commit: it happened.
        FCommitWarning = failure;
        UnlockJournal();
        return;
      }
    }
    UnlockJournal();
    throw;
  }
  FCommitWarning = FJournal->LateFailure();
  UnlockJournal();
}

void TDataDirectory::LeaveJournal() {
  FJournal->Abandon();
  // The files may hold part of the commit or of its undoing until the journal is done again: every
  // table of this directory reads them again after that, not from its caches.
  ++FJournalsLeft;
}

void TDataDirectory::EndHeldJournalScope() {
  if (FJournalHeld && FJournalDepth == 1)
    EndJournalScope();
}

void TDataDirectory::AbortJournalScope() {
  // A failure undoes the held bottom scope too: what it covers is no whole state without the rest.
  if (FJournalDepth > 0 && --FJournalDepth > (FJournalHeld ? 1 : 0))
    return;
  FJournalDepth = 0;
  FJournalHeld = false;
  if (!JournalActive())
    return;
  struct TUnlock {
    TDataDirectory& Directory;
    ~TUnlock() { Directory.UnlockJournal(); }
  } unlock{*this};
  try {
    FJournal->RollBack();
  } catch (...) {
    LeaveJournal();
    throw;
  }
}

} // namespace qorvan
