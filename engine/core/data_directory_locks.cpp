/*
 * Keeps one lock entry per table in memory and matches that list with the table names stored in
 * the folder's shared lock file. AddDataTable drives it: under the lock file's write lock it reads
 * names others have added, looks for its own, and appends and writes the list if the name is new.
 * A table's ID is its position in the list plus one, so the order has to agree with the file. A
 * cached update count tells whether the file has changed since it was last read or written.
 * Directory-wide lock flags are copied onto entries as they join.
 */
#include "engine/core/data_directory_locks.h"

#include "engine/core/data_engine.h"
#include "engine/core/lock_regions.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_compare.h"
#include "engine/storage/lock_file_format.h"

namespace qorvan {

namespace {

// Before the engine is initialized there is no layout to ask it for, so one is computed from the
// large file setting.
TLockLayout EngineLockLayout() {
  const TDataEngine& engine = DataEngine();
  return engine.Initialized() ? engine.LockLayout() : ComputeLockLayout(engine.LargeFileSupport);
}

} // namespace

TDataDirectoryLocks::TDataDirectoryLocks(TLockFileHost& host)
    : FHost(host), FLayout(EngineLockLayout()), FLockFile(host.FileLists()) {
}

TDataDirectoryLocks::~TDataDirectoryLocks() {
  // Within the process the lock file's handle is shared with other directories on the folder, so its
  // locks would outlive this object: give them back first, directory-wide ones before the entries'.
  if (FLockFile.IsOpen()) {
    if (FTransWriteLocked)
      UnlockRange(FLayout.TransWriteLockRange, TransWriteLockStart(FLayout));
    if (FTransLocked)
      UnlockRange(FLayout.TransLockRange, DatabaseTransLockStart(FLayout));
    for (auto& entry : FDataTableLocksList) {
      // These flags mirror the directory-wide locks given back above, so they are cleared before
      // the entry releases what it holds itself.
      if (FTransWriteLocked)
        entry->SetState(TLockState::lsWriteLocked, false);
      if (FTransLocked)
        entry->SetState(TLockState::lsTransLocked, false);
      entry->ReleaseAll();
    }
  }
  FDataTableLocksList.clear();
  FLockFile.CloseFile();
}

void TDataDirectoryLocks::RaiseDatabaseError(uint16_t code) const {
  TErrorContext context;
  context.DatabaseName = ProperDataDirectoryName();
  RaiseError(code, context);
}

// Case is ignored, so "Orders" and "ORDERS" share one entry. The result is a zero-based index, one
// less than the table's ID, or -1 when the name is not listed.
int32_t TDataDirectoryLocks::FindDataTable(const std::string& tableName) const {
  for (size_t i = 0; i < FDataTableLocksList.size(); ++i)
    if (CompareTextIgnoreCase(FDataTableLocksList[i]->TableName(), tableName) == 0)
      return static_cast<int32_t>(i);
  return -1;
}

// Called before appending: the list may reach the limit exactly, and the next table is refused.
void TDataDirectoryLocks::CheckTableLimit() const {
  if (FDataTableLocksList.size() >= static_cast<size_t>(kMaxLockFileTables))
    RaiseDatabaseError(QORVAN_DATABASEFULL);
}

TDataTableLocks& TDataDirectoryLocks::AppendEntry(const std::string& tableName) {
  // With three tables listed, the new one gets ID 4.
  const int32_t tableID = static_cast<int32_t>(FDataTableLocksList.size()) + 1;
  auto entry = std::make_unique<TDataTableLocks>(*this, tableID, tableName);
  // A table that joins the list while a directory-wide lock is held is covered by it too.
  if (FTransLocked)
    entry->SetState(TLockState::lsTransLocked, true);
  if (FTransWriteLocked)
    entry->SetState(TLockState::lsWriteLocked, true);
  FDataTableLocksList.push_back(std::move(entry));
  // The entry lives on the heap, so this reference stays good when the vector grows.
  return *FDataTableLocksList.back();
}

// The returned entry belongs to the list; callers must not delete it.
TDataTableLocks* TDataDirectoryLocks::AddDataTable(const std::string& tableName) {
  WriteLockLockFile();
  TDataTableLocks* result = nullptr;
  try {
    // Reading under the write lock comes first: a table added by another process would otherwise
    // be missed, and its ID given out twice.
    ReadDataTableLocks();
    const int32_t index = FindDataTable(tableName);
    if (index >= 0) {
      result = FDataTableLocksList[static_cast<size_t>(index)].get();
    } else {
      CheckTableLimit();
      result = &AppendEntry(tableName);
      try {
        WriteDataTableLocks();
      } catch (...) {
        // The slot was not published: another process may give it to another table.
        FDataTableLocksList.pop_back();
        throw;
      }
    }
  } catch (...) {
    BestEffortCleanup([&] { WriteUnlockLockFile(); });
    throw;
  }
  WriteUnlockLockFile();
  return result;
}

// Names are fetched before the old list is cleared, so a failed listing leaves it intact. IDs
// follow the order of the listing, and nothing is written to the lock file here.
void TDataDirectoryLocks::InitializeDataTableLocks() {
  std::vector<std::string> names;
  FHost.ListTableNames(names);
  ClearDataTableLocks();
  for (const std::string& name : names) {
    CheckTableLimit();
    AppendEntry(name);
  }
}

void TDataDirectoryLocks::ReadDataTableLocks() {
  // A read-only directory neither reads nor writes the stored list; its entries exist in memory
  // only.
  if (FReadOnly)
    return;
  TFileSectionGuard guard(FLockFile);
  uint8_t header[8];
  FLockFile.Seek(kLockFileUpdateCountOffset, 0);
  FLockFile.Read(header, 4);
  const int32_t updateCount = GetInt32(header);
  if (updateCount == FCachedUpdateCount)
    return;
  FLockFile.Read(header + 4, 4);
  const int64_t totalSize = GetInt32(header + 4);
  const int64_t available = FLockFile.GetSize() - kLockFileEntriesOffset;
  // The stored size is four more than the bytes of the entries: 24 means 20 bytes, 4 means none.
  // Checking it against the file's length first turns a damaged size into a read error instead of
  // a huge allocation.
  if (totalSize < 4 || totalSize - 4 > available)
    RaiseError(QORVAN_READERR, FLockFile.ErrorContext());
  std::vector<uint8_t> entries(static_cast<size_t>(totalSize - 4));
  FLockFile.Seek(kLockFileEntriesOffset, 0);
  if (!entries.empty())
    FLockFile.Read(entries.data(), static_cast<int32_t>(entries.size()));
  std::vector<std::string> names;
  if (!DecodeLockFileEntries(entries.data(), entries.size(), kMaxLockFileTables, names))
    RaiseError(QORVAN_READERR, FLockFile.ErrorContext());
  // Entries are never removed or renumbered: only the ones beyond the known list are new.
  for (size_t i = FDataTableLocksList.size(); i < names.size(); ++i)
    AppendEntry(names[i]);
  // Remembered only after every name is in the list, so a failure above makes the next call read
  // again.
  FCachedUpdateCount = updateCount;
}

void TDataDirectoryLocks::WriteDataTableLocks() {
  if (FReadOnly)
    return;
  TFileSectionGuard guard(FLockFile);
  std::vector<std::string> names;
  names.reserve(FDataTableLocksList.size());
  for (const auto& entry : FDataTableLocksList)
    names.push_back(entry->TableName());
  const std::vector<uint8_t> entries = EncodeLockFileEntries(names);
  // The next count builds on the cached one, so the caller must have read the list under the same
  // write lock.
  const int32_t updateCount = NextLockFileUpdateCount(FCachedUpdateCount);
  uint8_t countBytes[4];
  PutInt32(countBytes, updateCount);
  FLockFile.Seek(kLockFileUpdateCountOffset, 0);
  FLockFile.Write(countBytes, 4);
  // No seek is needed: this lands right behind the count, where the reader looks for the size.
  FLockFile.Write(entries.data(), static_cast<int32_t>(entries.size()));
  if (!FLockFile.Flush())
    RaiseError(QORVAN_WRITEERR, FLockFile.ErrorContext());
  FCachedUpdateCount = updateCount;
}

} // namespace qorvan
