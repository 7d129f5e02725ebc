#pragma once

// Pieces shared by backup and restore: the copy progress handed to the host as steps, the date-time
// text of the log lines, the table names of a request, and the guards of the two database locks.

#include "engine/core/backup_host.h"
#include "engine/storage/file_copy.h"

#include <string>

namespace qorvan {

// The three files of a table as a copy step names them.
enum class TBackupFileKind { kData, kIndex, kBlob };

// "<table> (data)", "<table> (indexes)" or "<table> (BLOBs)".
std::string BackupStepText(const std::string& tableName, TBackupFileKind kind);

// Reports a copy's progress to the host as steps named after a table file. Lives as long as the copy.
class TBackupCopyStep {
public:
  TBackupCopyStep(TBackupHost& host, const std::string& tableName, TBackupFileKind kind)
      : FHost(host), FText(BackupStepText(tableName, kind)) {}
  TCopyProgress Progress();

private:
  static void Report(void* clientData, const std::string& fileName, int percent);
  TBackupHost& FHost;
  std::string FText;
};

// The current local date and time in the process's default date-time format.
std::string BackupNowText();

// The table name of a request entry: without its data extension. Raises 11013 naming the entry when
// the rest is not a plain table name.
std::string BackupTableName(const std::string& entry);

// Holds the database transaction lock (or, with writeLock, the transaction write lock) from Take to
// Release or the end of the scope; a release in the destructor swallows its failure, Release raises it.
class TBackupLockGuard {
public:
  TBackupLockGuard(TBackupHost& host, bool writeLock) : FHost(host), FWriteLock(writeLock) {}
  ~TBackupLockGuard();
  TBackupLockGuard(const TBackupLockGuard&) = delete;
  TBackupLockGuard& operator=(const TBackupLockGuard&) = delete;
  void Take();
  void Release();

private:
  TBackupHost& FHost;
  bool FWriteLock;
  bool FHeld = false;
};

} // namespace qorvan
