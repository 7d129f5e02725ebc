// The database directory's backup, backup information and restore, run by backup_restore.h with the
// directory as their host.

#include "engine/core/backup_restore.h"
#include "engine/core/backup_steps.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/storage/table_index_file.h"

namespace qorvan {

namespace {

// A table opened through the directory, as a cursor would open it but without a cursor of its own;
// closed again when the object goes.
class TDirectoryBackupTable : public TBackupTable {
public:
  // The options come from a static function because this runs while the members are still being
  // set up. If the open throws, the destructor does not run, so a table that was never opened is
  // never closed.
  TDirectoryBackupTable(TDataDirectory& directory, const std::string& tableName)
      : FDirectory(directory),
        FTable(directory.OpenDataTable(MakeTableName(tableName, DataEngine().DataExtension),
                                       Options(tableName))) {}
  // A destructor that lets an exception out ends the process, so a failed close stops here.
  ~TDirectoryBackupTable() override {
    try {
      FDirectory.CloseDataTable(FTable);
    } catch (const std::exception&) {
      // A close that fails after the copy leaves nothing to undo: the files were only read.
    }
  }

  TEngineFile& DataFile() override { return FTable.DataFile(); }
  TEngineFile& IndexFile() override { return FTable.IndexFile().File(); }
  // Null means the table has no blob fields, so a caller tests the pointer before using it.
  TEngineFile* BlobFile() override { return FTable.HasBlobFields() ? FTable.BlobFile() : nullptr; }
  int32_t BlobFieldCount() const override { return FTable.DataFile().BlobFieldCount(); }

private:
  // Errors carry the table name as the caller gave it, not the name with the extension that is
  // used for opening.
  static TOpenTableOptions Options(const std::string& tableName) {
    TOpenTableOptions options;
    options.ErrorTableName = tableName;
    options.DoHeaderChecks = true;
    return options;
  }

  TDataDirectory& FDirectory;
  // The directory hands this table out and takes it back through CloseDataTable; it is not deleted
  // here, and the directory has to outlive this object.
  TDataTable& FTable;
};

// Passes what the shared backup and restore code asks for on to the directory. Backup and Restore
// each make one on the stack for a single call, so it keeps no state beyond the reference.
class TDirectoryBackupHost : public TBackupHost {
public:
  explicit TDirectoryBackupHost(TDataDirectory& directory) : FDirectory(directory) {}

  bool IsRemote() const override { return FDirectory.IsRemote(); }
  // The session's host name wins; the address stands in only when the host name is empty.
  std::string RemoteName() const override {
    const TDataSession& session = FDirectory.DataSession();
    return session.Host.empty() ? session.Address : session.Host;
  }
  std::string ProperDataDirectoryName() const override { return FDirectory.ProperDataDirectoryName(); }
  std::string DataDirectoryFolder() const override { return FDirectory.DataDirectoryFolder(); }
  bool IsMemoryDatabase() const override { return FDirectory.IsMemoryDatabase(); }
  TSharedFileLists& FileLists() override { return FDirectory.FileLists(); }
  int ProgressPercent() const override { return FDirectory.DataSession().ProgressPercent(); }

  void CheckTransaction() override { FDirectory.CheckTransaction(); }
  // These four calls only forward. Nothing here gives a lock back by itself, so whoever takes one
  // must also release it, on failure paths too.
  void TransLock() override { Locks().TransLockDataDirectory(); }
  void TransUnlock() override { Locks().TransUnlockDataDirectory(); }
  void TransWriteLock() override { Locks().TransWriteLockDataDirectory(); }
  void TransWriteUnlock() override { Locks().TransWriteUnlockDataDirectory(); }

  // The table stays open for as long as the caller keeps the returned object; dropping it closes
  // the table.
  std::unique_ptr<TBackupTable> OpenBackupTable(const std::string& tableName) override {
    return std::make_unique<TDirectoryBackupTable>(FDirectory, tableName);
  }

  // The cast does not clamp: 100 arrives as 100, but -1 would arrive as 65535, so callers keep the
  // percentage in range.
  void DoSteppedProgress(const std::string& stepText, int percent) override {
    FDirectory.DoSteppedProgress(stepText, static_cast<uint16_t>(percent));
  }
  void DoLog(const std::string& logText) override { FDirectory.DoLog(logText); }

private:
  // Local directories always have their lock manager; remote ones never get this far.
  TDataDirectoryLocks& Locks() const { return *FDirectory.Locks(); }

  TDataDirectory& FDirectory;
};

} // namespace

// The two send flags matter only to a remote session. A local backup reports through the host to
// DoSteppedProgress and DoLog, where the callbacks that are set decide whether anybody hears it.
bool TDataDirectory::Backup(const std::string& backupName, const std::string& backupDescription,
                            uint8_t compression, const std::vector<std::string>& backupTables,
                            bool sendProgress, bool sendLog) {
  if (IsRemote())
    return RemoteBackup(backupName, backupDescription, compression, backupTables, sendProgress, sendLog);
  TDirectoryBackupHost host(*this);
  return BackupDatabase(host, backupName, backupDescription, compression, backupTables);
}

// The list is emptied before the branch, so names from an earlier call cannot mix with the new
// ones on either path. The local path needs just the file lists, hence no host.
bool TDataDirectory::BackupInfo(const std::string& backupName, std::string& backupDescription,
                                TDateTime& backupDateTime, std::vector<std::string>& backupTables) {
  backupTables.clear();
  if (IsRemote())
    return RemoteBackupInfo(backupName, backupDescription, backupDateTime, backupTables);
  return ReadBackupInfo(FileLists(), backupName, backupDescription, backupDateTime, backupTables);
}

bool TDataDirectory::Restore(const std::string& backupName, const std::vector<std::string>& backupTables,
                             bool sendProgress, bool sendLog) {
  if (IsRemote())
    return RemoteRestore(backupName, backupTables, sendProgress, sendLog);
  TDirectoryBackupHost host(*this);
  return RestoreDatabase(host, backupName, backupTables);
}

// The client data pointer is kept as given and handed back with each call, so it must stay valid
// while the callback is set. An empty callback turns progress reports off.
void TDataDirectory::SetSteppedProgressCallback(TClientData* clientData, pSteppedProgressCallback callback) {
  FSteppedProgressClientData = clientData;
  FSteppedProgressCallback = std::move(callback);
}

void TDataDirectory::SetLogCallback(TClientData* clientData, pLogCallback callback) {
  FLogClientData = clientData;
  FLogCallback = std::move(callback);
}

void TDataDirectory::DoSteppedProgress(const std::string& stepText, uint16_t percentDone) {
  if (FSteppedProgressCallback)
    FSteppedProgressCallback(FSteppedProgressClientData, stepText, percentDone);
}

void TDataDirectory::DoLog(const std::string& logText) {
  if (FLogCallback)
    FLogCallback(FLogClientData, logText);
}

} // namespace qorvan
