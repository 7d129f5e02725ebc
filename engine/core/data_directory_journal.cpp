// The rollback journal of a database directory: one journal per commit (a transaction's, or one
// table's flush outside a transaction), under the folder's journal lock, which is always taken last
// (after table and transaction locks) and held only while a journal exists or is rolled back.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/lock_regions.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_system.h"

namespace qorvan {

TJournalScope::TJournalScope(TDataDirectory& directory, bool durable) : FDirectory(directory) {
  FDirectory.BeginJournalScope(durable);
}

TJournalScope::~TJournalScope() {
  if (!FOpen)
    return;
  try {
    FDirectory.AbortJournalScope();
  } catch (...) {
    // The journal stays behind and is rolled back by the next writer or opener.
  }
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
  // Only a commit or a table's flush runs a scope. Writes outside one (an exclusive table's cache
  // making room, a file being created) would hold the folder's journal lock for as long as the
  // session keeps the table, so they go unjournaled as before.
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

void TDataDirectory::JournalWrite(TDataTable& table, TEngineFile& file, int64_t offset, int64_t length) {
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
  if (FJournalDepth++ == 0)
    FJournalDurable = durable || FSession.ForceBufferFlush();
}

void TDataDirectory::EndJournalScope() {
  if (FJournalDepth > 0 && --FJournalDepth > 0)
    return;
  if (!JournalActive())
    return;
  try {
    FJournal->Finish();
  } catch (...) {
    // The commit did not happen: put the files back as the journal has them.
    try {
      FJournal->RollBack();
    } catch (...) {
      FJournal->Abandon();
    }
    UnlockJournal();
    throw;
  }
  UnlockJournal();
}

void TDataDirectory::AbortJournalScope() {
  if (FJournalDepth > 0 && --FJournalDepth > 0)
    return;
  if (!JournalActive())
    return;
  struct TUnlock {
    TDataDirectory& Directory;
    ~TUnlock() { Directory.UnlockJournal(); }
  } unlock{*this};
  try {
    FJournal->RollBack();
  } catch (...) {
    FJournal->Abandon();
    throw;
  }
}

} // namespace qorvan
