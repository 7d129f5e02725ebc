#pragma once

// A database folder as the lock file sees it, for tests and the second-process helper: the folder's
// tables are its *.dat files. Every host of one process shares the engine's file lists, as directories
// do.

#include "engine/core/data_directory_locks.h"
#include "engine/core/data_engine.h"
#include "engine/os/os_file.h"
#include "engine/storage/file_lists.h"

#include <string>
#include <vector>

namespace qorvan::test {

class TFolderLockHost : public TLockFileHost {
public:
  explicit TFolderLockHost(std::string folder, std::string name = "db")
      : FFolder(std::move(folder)), FName(std::move(name)) {
    if (!FFolder.empty() && FFolder.back() != '/')
      FFolder += '/';
  }
  std::string ProperDataDirectoryName() const override { return FName; }
  std::string DataDirectoryFolder() const override { return FFolder; }
  bool IsMemoryDatabase() const override { return false; }
  void ListTableNames(std::vector<std::string>& names) override {
    ListFiles(names, FFolder + "*.dat", false);
  }
  TSharedFileLists& FileLists() override { return DataEngine().FileLists(); }

private:
  std::string FFolder, FName;
};

// Lowers the engine's lock retries and waits so that a conflict fails at once.
inline void UseShortLockWaits() {
  TDataEngine& engine = DataEngine();
  engine.ReadLockRetries = engine.WriteLockRetries = engine.TransLockRetries = 2;
  engine.ReadLockWaitTime = engine.WriteLockWaitTime = engine.TransLockWaitTime = 1;
}

// One directory's lock file over a folder, opened.
struct TOpenLocks {
  explicit TOpenLocks(const std::string& folder) : Host(folder), Locks(Host) { Locks.Open(); }
  TFolderLockHost Host;
  TDataDirectoryLocks Locks;
};

// Runs one named lock operation on table `table` of `locks` and answers "ok" or the error code:
// read, readunlock, write (with its transaction byte), writeunlock, trans, transunlock, transdb,
// transdbunlock, transwritedb, transwritedbunlock.
inline std::string RunLockOperation(TDataDirectoryLocks& locks, const std::string& op,
                                    const std::string& table) {
  try {
    TDataTableLocks* entry = locks.AddDataTable(table);
    if (op == "read")
      entry->ReadLock();
    else if (op == "readunlock")
      entry->ReadUnlock();
    else if (op == "write")
      entry->WriteLock(true);
    else if (op == "writeunlock")
      entry->WriteUnlock(true);
    else if (op == "trans")
      entry->TransLock();
    else if (op == "transunlock")
      entry->TransUnlock();
    else if (op == "transdb")
      locks.TransLockDataDirectory();
    else if (op == "transdbunlock")
      locks.TransUnlockDataDirectory();
    else if (op == "transwritedb")
      locks.TransWriteLockDataDirectory();
    else if (op == "transwritedbunlock")
      locks.TransWriteUnlockDataDirectory();
    else
      return "unknown " + op;
    return "ok";
  } catch (const EQORVANEngineError& error) {
    return std::to_string(error.ErrorCode());
  }
}

} // namespace qorvan::test
