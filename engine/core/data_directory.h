#pragma once

// TDataDirectory: one open database of a session: a folder on disk, the in-memory database "Memory",
// or (later) a database on a server. The session creates it, counts its opens and frees it at the
// close that brings the count to 0. A local directory owns the folder's lock manager, opened at
// creation; a lock file that cannot be had makes the directory read-only.
//
// This holds the directory's identity, its use count, its reset and its lock manager; its tables,
// cursors, statements and transactions build on it. Used by its session's thread.

#include "engine/core/data_directory_locks.h"
#include "engine/core/handle_objects.h"
#include "engine/core/lock_file_host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TDataSession;

// An object a host hangs on a session or directory for its callbacks; never owned by the engine unless
// it says so.
class TClientData {
public:
  virtual ~TClientData() = default;
};

inline constexpr size_t kMaxDataDirectoryName = 60;
inline constexpr const char* kMemoryDataDirectoryName = "Memory";

class TDataDirectory : public THandleObject, public TLockFileHost {
public:
  // Stores the session, the name (its first 60 characters) and the folder (as handed in, with its
  // trailing separator). A local directory opens its lock manager and takes ReadOnly from it.
  TDataDirectory(TDataSession& session, const std::string& name, const std::string& directory);
  ~TDataDirectory() override;

  // With Resetting set (cleared at the end, also on failure): frees CallbackDatabaseObject.
  void Reset(bool resetCursors);

  void IncUseCount() { ++FUseCount; }
  void DecUseCount() {
    if (FUseCount > 0)
      --FUseCount;
  }

  TDataSession& DataSession() const { return FDataSession; }
  const std::string& Name() const { return FName; }
  const std::string& Directory() const { return FDirectory; }
  uint16_t UseCount() const { return FUseCount; }
  bool Resetting() const { return FResetting; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  void SetKeepTablesOpen(bool value) { FKeepTablesOpen = value; }
  int32_t RemoteID() const { return FRemoteID; }
  void SetRemoteID(int32_t value) { FRemoteID = value; }
  bool IsRemote() const;
  // The name equals "Memory" without regard to case.
  bool InMemory() const;
  // The lock manager of a local directory, null for a remote one.
  TDataDirectoryLocks* Locks() const { return FLocks.get(); }
  std::unique_ptr<TClientData>& CallbackDatabaseObject() { return FCallbackDatabaseObject; }

  // ---- TLockFileHost ----
  // Name for a remote directory or inside the database server, else Directory without its trailing
  // separator.
  std::string ProperDataDirectoryName() const override;
  std::string DataDirectoryFolder() const override { return FDirectory; }
  bool IsMemoryDatabase() const override { return InMemory(); }
  // The tables of the database: the data files of the folder (or of the in-memory database), without
  // their extension, in name order.
  void ListTableNames(std::vector<std::string>& names) override;
  TSharedFileLists& FileLists() override;

private:
  TDataSession& FDataSession;
  std::string FName;
  std::string FDirectory;
  int32_t FRemoteID = 0;
  bool FReadOnly = false;
  bool FKeepTablesOpen = false;
  uint16_t FUseCount = 0;
  bool FResetting = false;
  std::unique_ptr<TDataDirectoryLocks> FLocks;
  std::unique_ptr<TClientData> FCallbackDatabaseObject;
};

} // namespace qorvan
