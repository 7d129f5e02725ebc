#pragma once

// TDataDirectory: one open database of a session, a folder on disk or the in-memory database "Memory".
// It keeps the shared table objects of the database sorted by name, so that every cursor of the
// directory that opens a table shares one TDataTable; creates, opens, closes, renames, deletes and
// lists tables; and runs transactions with the database-wide lock order:
//   full transaction: the database transaction lock (every transaction byte of the lock file), and at
//     commit the transaction write lock (every table's read/write area);
//   restricted transaction (a list of tables): each table's transaction byte in ascending lock-file
//     slot order, and at commit each table's write area while it writes.
// Nothing of a transaction reaches a table file before its commit.
//
// Ownership: the session creates it, counts its opens and frees it at the close that brings the count
// to 0; it owns its table objects, its lock manager and CallbackDatabaseObject. A remote directory
// (later) has no lock manager.
// Threads: used on its session's thread only; its lists have no lock of their own.
// Errors carry ProperDataDirectoryName: 11013 create, rename or delete in a read-only directory or of
// a table in use, and exclusive opens of shared tables; 11010 closing an unknown table; 10229 / 10230
// transaction locks; the tables' and files' errors pass through. A failed start leaves the directory
// out of transaction with every table rolled back; a failed commit leaves it in the transaction.

#include "engine/core/data_directory_locks.h"
#include "engine/core/data_table.h"
#include "engine/core/directory_members.h"
#include "engine/core/lock_file_host.h"
#include "engine/runtime/handle_objects.h"
#include "engine/runtime/table_name.h"
#include "engine/storage/rollback_journal.h"

#include "engine/runtime/date_time.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TDataSession;
class TDataDirectory;
class TFrameReader;
class TRemoteRequest;

// A journal scope for the lifetime of the object: Commit ends it, leaving it unended aborts it.
class TJournalScope {
public:
  TJournalScope(TDataDirectory& directory, bool durable);
  ~TJournalScope();
  TJournalScope(const TJournalScope&) = delete;
  TJournalScope& operator=(const TJournalScope&) = delete;
  void Commit();

private:
  TDataDirectory& FDirectory;
  bool FOpen = true;
};

// An object a host hangs on a session or directory for its callbacks; never owned by the engine unless
// it says so.
class TClientData {
public:
  virtual ~TClientData() = default;
};

// The directory's progress and log callbacks (backup and restore): (client data, step text, percent)
// and (client data, log text).
using pSteppedProgressCallback =
    std::function<void(TClientData* clientData, const std::string& stepText, uint16_t percentDone)>;
using pLogCallback = std::function<void(TClientData* clientData, const std::string& logText)>;

inline constexpr size_t kMaxDataDirectoryName = 60;
inline constexpr const char* kMemoryDataDirectoryName = "Memory";

// How CreateDataTable makes a table.
struct TCreateTableOptions {
  // A temporary table: its files take the temporary extensions.
  bool Temporary = false;
  // The files themselves are temporary (deleted at their last close).
  bool UseTemporaryFlag = false;
  // A query's result set: its index file keeps its whole content in memory.
  bool ResultSet = false;
  // The name errors give the table, when not its own (a query's result is "query (name)").
  std::string ErrorTableName;
};

// How OpenDataTable opens a table.
struct TOpenTableOptions {
  std::string ErrorTableName;
  bool Exclusive = false;
  bool Temporary = false;
  bool ResultSet = false;
  bool SourceTable = false;
  // Opened by the directory itself (a restricted transaction): no cursor is counted.
  bool SystemOpen = false;
  bool DoHeaderChecks = true;
};

// How CloseDataTable gives a table back: the switches its opener used.
struct TCloseTableOptions {
  // A temporary table's files go at its last close.
  bool FreeIfTemporary = false;
  // The opener's kind, as TOpenTableOptions had it: a result set or its source leaves the client count.
  bool ResultSet = false;
  bool SourceTable = false;
  // Opened by the directory itself: closed and freed at once when nobody else uses it.
  bool SystemOpen = false;
};

class TDataDirectory : public THandleObject, public TLockFileHost {
public:
  // name is cut to 60 characters; directory is the folder with its trailing separator (empty for the
  // in-memory database). A local directory opens its lock file and takes ReadOnly from it.
  TDataDirectory(TDataSession& session, const std::string& name, const std::string& directory);
  // Resets, then frees the statements and cursors still registered, the tables and the lock manager.
  ~TDataDirectory() override;

  // With Resetting set (cleared at the end, also on failure): frees CallbackDatabaseObject, rolls back
  // a running local transaction, resets every statement and, with resetCursors, every cursor.
  void Reset(bool resetCursors);

  // ---- Cursors, statements and callbacks ----
  // Registration; removal ignores objects not registered and does nothing while the directory frees
  // its lists. The directory frees the objects still registered when it is destroyed. (The progress
  // and log callbacks are with backup and restore below.)
  void AddDataCursor(TDirectoryCursor* cursor);
  void RemoveDataCursor(TDirectoryCursor* cursor);
  void AddQueryStatement(TDirectoryStatement* statement);
  void RemoveQueryStatement(TDirectoryStatement* statement);
  // The first registered cursor whose RemoteID is id, or null.
  TDirectoryCursor* FindCursorByRemoteID(int32_t id) const;
  const std::vector<TDirectoryCursor*>& DataCursors() const { return FDataCursorList; }
  const std::vector<TDirectoryStatement*>& QueryStatements() const { return FQueryStatementList; }
  // An installed stepped-progress callback gets the new client data (the session hands its new client
  // data on to its directories); then every cursor and statement.
  void CheckCallbacks(TClientData* newClientData);
  void IncUseCount() { ++FUseCount; }
  void DecUseCount() {
    if (FUseCount > 0)
      --FUseCount;
  }
  uint16_t UseCount() const { return FUseCount; }

  // ---- Tables ----
  // The open (or known) table object of that name, or null.
  TDataTable* FindDataTable(const std::string& tableName) const;
  // The entry points below take a name already cut where it entered (MakeTableName with the data or,
  // for a temporary table, the temporary extension; a cursor's own name): the directory keys it by
  // DataTableKey and cuts nothing itself.
  // Creates the table's files and returns its object, open, exclusive and counted once. defineIndexes
  // (may be empty: default definitions) gives the index file its definitions.
  TDataTable& CreateDataTable(const TTableName& newTableName, const TNewTableParams& params,
                              const std::vector<TFieldDefinition>& fields,
                              const TIndexDefiner& defineIndexes = {},
                              const TCreateTableOptions& options = {});
  TDataTable& OpenDataTable(const TTableName& tableName, const TOpenTableOptions& options);
  void CloseDataTable(TDataTable& table, const TCloseTableOptions& options = {});
  void RenameDataTable(const TTableName& existingTableName, TDataDirectory& newDirectory,
                       const TTableName& newTableName, bool backupExtensions);
  void DeleteDataTable(const TTableName& existingTableName);
  bool DataTableExists(const TTableName& searchTableName, bool openOnly, bool isTemporary);
  // The tables of the database: the data files of the folder (or of the in-memory database), without
  // their extension, in name order.
  void ListTableNames(std::vector<std::string>& names) override;
  // A data file name of the form <first five digits of the thread id><counter><data extension> that
  // names no table yet.
  std::string GetTempDataTableName();
  // Raises 11013 for the table when the directory is read-only.
  void CheckNotReadOnly(const std::string& tableName) const;
  // Closes every table without cursors, last to first.
  void CloseUnusedDataTables();

  // ---- Transactions ----
  // A non-empty tables list starts a restricted transaction on those tables, else a full one. Does
  // nothing in a read-only directory or when a transaction is running.
  void StartTransaction(const std::vector<std::string>& tablesList = {});
  // Writes every table of the transaction; with releaseLocks ends it, else stays in it. A failed commit
  // leaves the transaction running; every later commit raises the same failure until a rollback.
  void CommitTransaction(bool forceFlush, bool releaseLocks);
  void RollbackTransaction();
  // Commits a running transaction with forceFlush and releaseLocks.
  void CheckTransaction();
  // A remote directory's transaction state after a transaction statement ran on the server, set
  // without a request: started (restricted when `tablesList` names tables) or ended.
  void FollowServerTransaction(bool inTransaction, const std::vector<std::string>& tablesList = {});

  // ---- The rollback journal (data_directory_journal.cpp) ----
  // Writes to the table files of this folder inside a journal scope (a commit, a table's flush) are
  // covered by one journal (kJournalFileName in the folder) from the first overwritten byte to the end
  // of the outermost scope, under the folder's journal lock. Temporary tables, the in-memory database
  // and a read-only directory have none. An exclusive table's cache making room between its flushes
  // moves its blocks to its spill file rather than to its files; a table's files created inside a
  // scope are named in the journal first (JournalCreate), so that undoing it deletes them. Any other
  // write outside a scope (maintenance writing a table in place) opens a scope that stays open, with
  // the journal, until the next scope ends (the table's flush) or the directory goes: a kill in the
  // middle undoes it all.
  //
  // Rolls back a journal that a process left when it died while committing in this folder, under the
  // journal lock (lock waits as for a write lock, else 10227); nothing when there is none or when this
  // directory is writing one. Raises the journal's read and write errors (the journal then stays).
  void RecoverHotJournal();
  // Before bytes of a table file are overwritten: starts the journal when none runs (recovering a hot
  // one first) and keeps the bytes (TRollbackJournal::Capture), syncing the journal when durable.
  void JournalWrite(TDataTable& table, TEngineFile& file, int64_t offset, int64_t length);
  // A positioned write of a table file: true when the journal keeps it for the end of the commit
  // (TRollbackJournal::DeferWrite). Before any other write of one: the kept writes go out.
  bool JournalDeferWrite(TDataTable& table, TEngineFile& file, int64_t offset, const void* bytes,
                         int32_t count);
  void JournalDirectWrite(TDataTable& table, TEngineFile& file);
  // Before a table file that does not exist yet is created inside a scope: starts the journal when
  // none runs and names the file in it (TRollbackJournal::NoteCreated).
  void JournalCreate(TDataTable& table, TEngineFile& file);
  // Puts what the journal kept so far into its file (synced when durable) before the tables are written.
  void SyncJournal();
  // While deferred, JournalWrite keeps bytes without syncing: a commit gathers every pre-image first
  // and syncs the journal once (SyncJournal). Nests.
  void DeferJournalSync(bool defer) { FJournalSyncDeferred += defer ? 1 : -1; }
  // Scopes nest; the outermost decides durability (a forced flush: the journal is synced before the
  // tables and the tables before the journal goes). Ending the outermost one finishes the journal (the
  // commit counts from there); aborting it undoes every write the journal covers.
  void BeginJournalScope(bool durable);
  void EndJournalScope();
  void AbortJournalScope();
  // Ends the scope a write outside every scope opened, if any (the directory closing).
  void EndHeldJournalScope();
  // Flushes the table files the journal's log of commits wrote and empties it, under the journal lock:
  // before this directory closes, renames or deletes table files. Nothing when no log waits.
  void CheckpointJournal();
  // Opens the held bottom scope for a write of a journaled file outside every scope.
  void HoldJournalScope(const TDataTable& table, const TEngineFile& file);
  bool JournalActive() const { return FJournal && FJournal->Active(); }
  bool JournalDefersWrites() const { return FJournal && FJournal->DefersWrites(); }
  // The journal's file name in this folder.
  std::string JournalPath() const;
  // The failure that met the last commit that wrote (an outermost scope ending with a journal) after it
  // had happened (a table write or a flush that failed once the journal held the commit, which the next
  // opener then finishes): the commit stands; null when nothing failed.
  std::exception_ptr CommitWarning() const { return FCommitWarning; }
  // Counts the journals this directory left behind after a failure (hot, with its files possibly
  // half written): a table that saw fewer reads its files again, after the journal is done again,
  // before it reads anything (TDataTable::PerformChangeDetection).
  uint32_t JournalsLeft() const { return FJournalsLeft; }

  // ---- Backup and restore (data_directory_backup.cpp) ----
  // Copy chosen tables into a backup file and back, reporting to the callbacks below; each returns
  // false after logging its failure (see backup_restore.h). On a remote directory the server does the
  // work on its database (the backup name is the server's) and, with sendProgress and sendLog, reports
  // its steps and log lines to these callbacks during the request.
  bool Backup(const std::string& backupName, const std::string& backupDescription, uint8_t compression,
              const std::vector<std::string>& backupTables, bool sendProgress, bool sendLog);
  // Clears backupTables, then fills the description, date and table names; false for any failure.
  bool BackupInfo(const std::string& backupName, std::string& backupDescription, TDateTime& backupDateTime,
                  std::vector<std::string>& backupTables);
  bool Restore(const std::string& backupName, const std::vector<std::string>& backupTables, bool sendProgress,
               bool sendLog);
  void SetSteppedProgressCallback(TClientData* clientData, pSteppedProgressCallback callback);
  void SetLogCallback(TClientData* clientData, pLogCallback callback);
  // Hand a step or a log line to the installed callback; nothing when none is installed.
  void DoSteppedProgress(const std::string& stepText, uint16_t percentDone);
  void DoLog(const std::string& logText);

  // ---- State ----
  TDataSession& DataSession() const { return FSession; }
  const std::string& Name() const { return FName; }
  const std::string& Directory() const { return FDirectory; }
  // The data file a table of this directory has, or gets when created: found without regard to case,
  // else the name as given. Raises 11013 for a table name that is not plain.
  std::string DataTableFileName(const std::string& tableName) const;
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  // On a database server: the rights the session's user holds on this database (a set of bits: read,
  // insert, update, delete, create, alter, drop, rename, maintain, backup, restore).
  int32_t ServerRights = 0;
  // On a database server: the client holds this database (its open answered, its close not yet come).
  // A client sends one close however many opens it sent, so a repeated open adds no use here.
  bool ServerClientOpen = false;
  int32_t RemoteID() const { return FRemoteID; }
  void SetRemoteID(int32_t value) { FRemoteID = value; }
  bool IsRemote() const;
  std::unique_ptr<TClientData>& CallbackDatabaseObject() { return FCallbackDatabaseObject; }
  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  void SetKeepTablesOpen(bool value) { FKeepTablesOpen = value; }
  bool InTransaction() const { return FInTransaction; }
  bool RestrictedTransaction() const { return FRestrictedTransaction; }
  bool SuppressTriggers() const { return FSuppressTriggers; }
  void SetSuppressTriggers(bool value) { FSuppressTriggers = value; }
  bool Resetting() const { return FResetting; }
  bool InMemory() const;
  bool HasOpenTables() const { return !FDataTableList.empty(); }
  // The open table objects in name order, and the tables of the running restricted transaction in
  // lock order.
  const std::vector<std::unique_ptr<TDataTable>>& DataTables() const { return FDataTableList; }
  const std::vector<TDataTable*>& TransactionDataTables() const { return FTransactionDataTableList; }
  // The lock manager of a local directory, null for a remote one.
  TDataDirectoryLocks* Locks() const { return FLocks.get(); }

  // ---- TLockFileHost ----
  // Name for a remote directory or inside the database server, else Directory without its trailing
  // separator.
  std::string ProperDataDirectoryName() const override;
  std::string DataDirectoryFolder() const override { return FDirectory; }
  bool IsMemoryDatabase() const override { return InMemory(); }
  TSharedFileLists& FileLists() override;

private:
  // The two halves of a commit: the tables' writes under the journal, then the end of each table's
  // transaction.
  void WriteTransaction(bool forceFlush);
  // The remote branches (data_directory_remote.cpp): the server does the work on its twin directory;
  // the transaction state here follows its answer.
  void RemoteStartTransaction(const std::vector<std::string>& tablesList);
  void RemoteCommitTransaction(bool forceFlush, bool releaseLocks);
  void RemoteRollbackTransaction();
  bool RemoteTableExists(const std::string& searchTableName);
  void RemoteListTableNames(std::vector<std::string>& names);
  bool RemoteBackup(const std::string& backupName, const std::string& backupDescription, uint8_t compression,
                    const std::vector<std::string>& backupTables, bool sendProgress, bool sendLog);
  bool RemoteBackupInfo(const std::string& backupName, std::string& backupDescription,
                        TDateTime& backupDateTime, std::vector<std::string>& backupTables);
  bool RemoteRestore(const std::string& backupName, const std::vector<std::string>& backupTables,
                     bool sendProgress, bool sendLog);
  bool ServeBackupCallback(uint16_t type, TFrameReader& reply);
  // The tables, the two report flags and the run of a backup or restore request; its success flag.
  bool RunBackupRequest(TRemoteRequest& request, const std::vector<std::string>& tables, bool sendProgress,
                        bool sendLog);
  void EndCommit(bool releaseLocks);
  // Binary search by trimmed name without case; index is the insertion point when not found.
  bool FindTableIndex(const std::string& tableName, size_t& index) const;
  void InsertTable(std::unique_ptr<TDataTable> table);
  void FreeTable(TDataTable& table);
  // Frees the statements and cursors still registered, last first (the destructor's part).
  void FreeMembers();
  // Before a rename or delete: refuses (11013) a table in use or in a transaction, and closes its
  // files even when the directory keeps tables open.
  void CloseForFileChange(TDataTable& table);
  [[noreturn]] void RaiseTableError(uint16_t code, const std::string& tableName) const;
  void StartRestricted(const std::vector<std::string>& tablesList);
  void StartFull();
  void CallTransactionTrigger(uint8_t triggerType, const std::vector<std::string>& tables);
  // Applies `op` to the transaction's tables (restricted list or every open table), last to first.
  template <typename Op> void ForTransactionTablesBackwards(Op op);
  bool JournalsWrites() const;
  // Whether writes of this table file are journaled now (a scope runs, the file is on disk).
  bool JournalsFile(const TDataTable& table, const TEngineFile& file) const;
  void LockJournal();
  void UnlockJournal();
  void StartJournal();
  // Abandons the running journal after a failure, left for whoever opens the folder next.
  void LeaveJournal();

  TDataSession& FSession;
  std::string FName;
  // Whether FName names the in-memory database; asked on every journaled write, so decided once.
  bool FInMemory = false;
  std::string FDirectory;
  int32_t FRemoteID = 0;
  bool FReadOnly = false;
  bool FKeepTablesOpen = false;
  std::unique_ptr<TDataDirectoryLocks> FLocks;
  std::unique_ptr<TRollbackJournal> FJournal;
  int32_t FJournalDepth = 0;
  // A write outside every scope (table maintenance writing in place) opened the bottom scope, which
  // the next scope to end, or the directory's end, ends with it.
  bool FJournalHeld = false;
  bool FJournalDurable = false;
  bool FJournalLocked = false;
  int32_t FJournalSyncDeferred = 0;
  uint32_t FJournalsLeft = 0;
  std::exception_ptr FCommitWarning;
  std::vector<std::unique_ptr<TDataTable>> FDataTableList;
  std::vector<TDataTable*> FTransactionDataTableList;
  uint16_t FUseCount = 0;
  bool FResetting = false;
  bool FInTransaction = false;
  // The failure of the transaction's commit: its caches may hold as written what never reached the
  // files, so only a rollback ends the transaction; a commit raises the failure again.
  std::exception_ptr FCommitFailure;
  bool FRestrictedTransaction = false;
  bool FSuppressTriggers = false;
  std::unique_ptr<TClientData> FCallbackDatabaseObject;
  // Registered by the cursors and statements themselves; freed here only at destruction.
  std::vector<TDirectoryCursor*> FDataCursorList;
  std::vector<TDirectoryStatement*> FQueryStatementList;
  bool FFreeing = false;
  TClientData* FSteppedProgressClientData = nullptr;
  pSteppedProgressCallback FSteppedProgressCallback;
  TClientData* FLogClientData = nullptr;
  pLogCallback FLogCallback;
};

// A table name as the directory keys it: the table's own name, blanks trimmed, cut to 60 characters.
std::string DataTableKey(const TTableName& tableName);

} // namespace qorvan
