#pragma once

// TQORVANDatabase: the component over one core database directory of a session: a folder of this
// machine or the in-memory database "Memory". Datasets reach their tables through it; it runs
// transactions and backs up and restores the database's tables.
//
// Names keep `\` as separators (slashes become backslashes); a folder is handed to the core with
// native separators. One thread (its session's).

#include "engine/runtime/date_time.h"
#include "platform/data/component.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qorvan {

class TDataDirectory;
class TQORVANSession;
class TQORVANDataSet;
class TQORVANParams;
class TQORVANQuery;

class TQORVANDatabase : public platform::TComponent {
public:
  // Joins the owner when it is a session component, else the "Default" session.
  explicit TQORVANDatabase(platform::TComponent* owner = nullptr);
  ~TQORVANDatabase() override;

  const std::string& DatabaseName() const { return FDatabaseName; }
  // Closed only; a path on a non-temporary database is "Database name '%s' is not valid"; a name
  // another database of the session bears is "Database name '%s' already exists" (an unused
  // temporary database of that name is freed instead).
  void SetDatabaseName(const std::string& value);
  const std::string& Directory() const { return FDirectory; }
  // Closed only; stored with backslashes, without trailing ones.
  void SetDirectory(const std::string& value);
  // The database's name on the server of a remote session; closed only, stored with backslashes and
  // without backslashes at its ends.
  const std::string& RemoteDatabase() const { return FRemoteDatabase; }
  void SetRemoteDatabase(const std::string& value);
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& value);
  bool KeepConnection() const { return FKeepConnection; }
  // Off while nobody uses the database closes it.
  void SetKeepConnection(bool value);
  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  void SetKeepTablesOpen(bool value);
  std::string EngineVersion() const;

  bool Connected() const { return FHandle != nullptr; }
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  TDataDirectory& Handle() const;
  TQORVANSession* Session() const { return FSession; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  int RefCount() const { return FRefCount; }
  void SetRefCount(int value) { FRefCount = value; }
  bool InTransaction() const;

  // "Database '%s' already has an active transaction"; an empty list covers the whole database.
  void StartTransaction(const std::vector<std::string>& tables = {});
  // "Database '%s' has no active transaction" without one. ForceFlush flushes every written file.
  void Commit(bool forceFlush = true);
  void Rollback();

  // Runs the SQL script on `query` (or on a query of its own) with the values of `params` given to
  // same-named parameters; the rows affected by all its statements.
  int Execute(const std::string& sql, const TQORVANParams* params = nullptr, TQORVANQuery* query = nullptr);

  bool Backup(const std::string& backupName, const std::string& description, uint8_t compression,
              const std::vector<std::string>& tables);
  bool BackupInfo(const std::string& backupName, std::string& description, TDateTime& backupDateTime,
                  std::vector<std::string>& tables);
  bool Restore(const std::string& backupName, const std::vector<std::string>& tables);

  // Datasets attached to the database (they leave when they close).
  void AttachDataSet(TQORVANDataSet* dataSet);
  void DetachDataSet(TQORVANDataSet* dataSet);
  int DataSetCount() const { return static_cast<int>(FDataSets.size()); }
  void CloseDataSets();

  std::function<void(TQORVANDatabase&)> OnStartTransaction, OnCommit, OnRollback;
  std::function<void(TQORVANDatabase&, const std::string&step, uint16_t percent)> OnBackupProgress,
      OnRestoreProgress;
  std::function<void(TQORVANDatabase&, const std::string&message)> OnBackupLog, OnRestoreLog;

  // Adopts a core directory that no component opened (a wrapper for engine events): connected from
  // now on; closing it only forgets the directory.
  void AcquireHandle(TDataDirectory& directory);
  bool AcquiredHandle() const { return FAcquiredHandle; }

  // Joins the session named by SessionName when one exists by now (a database named for a session
  // made after it waits in the "Default" session); a connected database stays where it is.
  void ReattachSession();

  // Called by the session: forget the session (it is going away).
  void SessionGone() { FSession = nullptr; }

private:
  void Connect();
  void Disconnect();
  void ResolveSession(bool required);
  void ValidateName(const std::string& name);
  void CheckOpen() const;
  void CheckClosed() const;
  template <typename Call>
  bool RunWithHooks(Call call,
                    const std::function<void(TQORVANDatabase&, const std::string&, uint16_t)>& progress,
                    const std::function<void(TQORVANDatabase&, const std::string&)>& log);

  TDataDirectory* FHandle = nullptr;
  bool FAcquiredHandle = false;
  TQORVANSession* FSession = nullptr;
  std::string FSessionName, FDatabaseName, FDirectory, FRemoteDatabase;
  bool FKeepConnection = true;
  bool FKeepTablesOpen = false;
  bool FTemporary = false;
  bool FDestroying = false;
  int FRefCount = 0;
  std::vector<TQORVANDataSet*> FDataSets;
};

} // namespace qorvan
