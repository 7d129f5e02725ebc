#pragma once

// TDataDirectoryLocks: a database folder's lock file, as one directory of one session sees it. The lock
// file (LockFileName in the folder, created by the first process that opens the folder and never
// deleted) holds the table list that gives each table its slot number; its byte ranges (lock_regions.h)
// are the locks by which sessions and processes share the folder. Two directories of one process on one
// folder conflict on these ranges exactly as two processes do.
//
// Owns its TDataTableLocks entries (position i holds slot i + 1; the list only grows) and its lock-file
// handle; the host (the database directory) outlives it. Used on the directory's session thread.
// A lock file that cannot be created or opened makes the directory read-only: it then takes no
// cross-process locks at all and every lock succeeds. Errors carry ProperDataDirectoryName: 9480 for a
// 4097th table, 10221-10224 for the content lock, 10229/10230 for the directory-wide locks; 9217/9218
// for a lock file that cannot be read or written.

#include "engine/core/data_table_locks.h"
#include "engine/core/lock_file_host.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/lock_layout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TDataDirectoryLocks {
public:
  explicit TDataDirectoryLocks(TLockFileHost& host);
  // Gives back every lock this directory still holds, then closes the lock file.
  ~TDataDirectoryLocks();
  TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
  TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

  // Opens the lock file, creating it with the folder's tables when missing, and loads the table list.
  // Never raises: what cannot be created or opened leaves the directory read-only.
  void Open();

  // Index of the entry whose name equals tableName without regard to case, -1 when absent.
  int32_t FindDataTable(const std::string& tableName) const;
  // The entry of a table: re-reads the list under the content write lock and appends the name to the
  // file when it is new. Raises 9480 when the list is full (the file is then left as it was), 10223,
  // 10224, or a read or write error of the lock file.
  TDataTableLocks* AddDataTable(const std::string& tableName);
  // Raises 9480 when the list already holds kMaxLockFileTables entries.
  void CheckTableLimit() const;

  // The database transaction lock (every transaction byte): TransLockRetries / TransLockWaitTime.
  // Marks every entry, including ones added while it is held, lsTransLocked. Raises 10229 / 10230.
  void TransLockDataDirectory();
  void TransUnlockDataDirectory();
  // The transaction write lock (every read/write area): WriteLockRetries / WriteLockWaitTime. Marks
  // every entry lsWriteLocked. Raises 10229 / 10230.
  void TransWriteLockDataDirectory();
  void TransWriteUnlockDataDirectory();

  // The lock primitives on the lock file. In a read-only directory they succeed without locking.
  bool LockSlot(uint16_t& slot, int32_t retries, int32_t waitMs, int64_t areaStart,
                const std::function<void()>& beforeWait = {});
  bool UnlockSlot(uint16_t slot, int64_t areaStart);
  bool LockRange(int32_t retries, int32_t waitMs, int64_t length, int64_t start);
  bool UnlockRange(int64_t length, int64_t start);

  std::string ProperDataDirectoryName() const { return FHost.ProperDataDirectoryName(); }
  bool ReadOnly() const { return FReadOnly; }
  int32_t CachedUpdateCount() const { return FCachedUpdateCount; }
  int32_t Count() const { return static_cast<int32_t>(FDataTableLocksList.size()); }
  TDataTableLocks* Item(int32_t index) const {
    return FDataTableLocksList.at(static_cast<size_t>(index)).get();
  }
  const TEngineFile& LockFile() const { return FLockFile; }
  // The lock layout all regions are computed from (the engine's, fixed at its initialisation).
  const TLockLayout& Layout() const { return FLayout; }

private:
  [[noreturn]] void RaiseDatabaseError(uint16_t code) const;
  void InitializeDataTableLocks();
  void ReadLockLockFile();
  void ReadUnlockLockFile();
  void WriteLockLockFile();
  void WriteUnlockLockFile();
  void ReadDataTableLocks();
  void WriteDataTableLocks();
  void ClearDataTableLocks() { FDataTableLocksList.clear(); }
  TDataTableLocks& AppendEntry(const std::string& tableName);
  bool TryCreateLockFile();
  bool TryOpenLockFile();

  TLockFileHost& FHost;
  TLockLayout FLayout;
  TEngineFile FLockFile;
  int32_t FCachedUpdateCount = 0;
  uint16_t FContentReadSlot = 0;
  std::vector<std::unique_ptr<TDataTableLocks>> FDataTableLocksList;
  bool FReadOnly = false;
  bool FTransLocked = false;
  bool FTransWriteLocked = false;
};

} // namespace qorvan
