#pragma once

// TDataTable: the one object that stands for a physical table inside one database directory of one
// session. Every cursor of the directory that works on the table shares it. It owns the table's data,
// index and BLOB files, counts the cursors and clients that use it, holds this process's record, table
// and semaphore locks (byte locks in the data file), takes the table's cross-process read, write and
// transaction locks through its entry in the lock file, runs change detection, carries the table's part
// of a transaction and keys the table's cipher.
//
// Ownership: the directory creates, shares and frees it; the table owns its three file objects and its
// lock sets; the lock-file entry belongs to the directory's lock manager, the cipher key to the
// session's password that the table copied.
// Threads: used on its session's thread only; no lock of its own (the files serialise their transfers).
// Errors carry the table's proper name and the database's name: 10258 record lock, 10242 unlock, 10241
// table lock, 10498 password, 10225-10230 and 9480 from the lock file, and the files' own errors.
// Semaphore operations never raise.

#include "engine/core/data_password.h"
#include "engine/core/data_table_locks.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/table_buffer_options.h"
#include "engine/runtime/data_bitmap.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/table_file_host.h"
#include "engine/storage/table_index_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TDataDirectory;
class TDataSession;

// What a new table's data header starts with.
struct TNewTableParams {
  int32_t LocaleID = 0;
  uint16_t UserMajorVersion = 0, UserMinorVersion = 0;
  bool Encrypted = false;
  std::string Password;
  std::string Description;
  int32_t IndexPageSize = 4096;
  int32_t BlobBlockSize = 1024;
  // -1 stands for 0.
  int32_t LastAutoIncID = 0;
};

// The records a walk's first run of locks ahead takes, and the most a later run takes.
inline constexpr int32_t kFirstRecordsLockedAhead = 64;
inline constexpr int32_t kMostRecordsLockedAhead = 1024;

class TDataTable : public TTableFileHost {
public:
  // Closed; its file objects are made with it (the index and BLOB file objects are made again once the
  // data header gives their page and block sizes).
  explicit TDataTable(TDataDirectory& owner);
  // Rolls back its part of a running transaction, closes the table (a temporary one loses its
  // changes), then frees the files.
  ~TDataTable() override;
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  // ---- Counts ----
  void IncUseCount() { ++FUseCount; }
  void DecUseCount() {
    if (FUseCount > 0)
      --FUseCount;
  }
  void IncClientUseCount() { ++FClientUseCount; }
  void DecClientUseCount() {
    if (FClientUseCount > 0)
      --FClientUseCount;
  }
  uint16_t UseCount() const { return FUseCount; }
  uint16_t ClientUseCount() const { return FClientUseCount; }

  // ---- Open, close, create, delete, rename ----
  // Sets the three file names (directory folder + table name + the normal or temporary extensions) and
  // the files' modes. Only with useTemporaryFlag do the files themselves count as temporary; a result
  // set's index file (not in memory) keeps its whole content cached.
  void AssignTableParams(bool useTemporaryFlag, bool isResultSet = false);
  // Counts the cursor unless systemOpen; opens the files when not open. A missing or unreadable index
  // file is recreated empty with the default definitions (MissingIndex). Any failure closes it again.
  void OpenTable(bool systemOpen, bool doHeaderChecks);
  // Lowers the count unless systemOpen; the last close (outside a transaction) writes an exclusive
  // table's buffers (or drops them for a temporary one being freed), releases every lock and closes the
  // files, unless the directory keeps shared tables open.
  void CloseTable(bool freeIfTemporary, bool systemOpen);
  // Creates the three files (BLOB only with BLOB fields) and leaves the table open, counted once. On
  // failure the files created so far are closed and deleted.
  void CreateTable(const TNewTableParams& params, const std::vector<TFieldDefinition>& fields,
                   const TIndexDefiner& defineIndexes, bool useTemporaryFlag, bool isResultSet = false);
  // Deletes the data file (11010 when missing), and the index and BLOB files when they exist.
  void DeleteTable();
  // Renames each existing file to newDirectory's folder + the new name (a directory key, as
  // DataTableKey makes it), with the normal or the backup extensions (an existing backup of that name
  // is deleted first).
  void RenameTable(TDataDirectory& newDirectory, const std::string& newTableName, bool backupExtensions);

  // ---- Headers ----
  void ReadHeaders();
  // The data header; the index header unless the index was recreated; the BLOB header with BLOB fields.
  void CheckHeaders();
  // Each open file's header repair (findings go to the log); blobValid is true without BLOB fields.
  void RepairHeaders(std::vector<std::string>& log, bool verifyOnly, bool& dataValid, bool& indexValid,
                     bool& blobValid);
  // Truncate the files after their headers and reset the headers' counters.
  void ClearHeaders();
  void ClearIndexHeader();
  const TDataHeader& GetDataHeader() const { return FDataFile->GetHeader(); }
  // Null without BLOB fields.
  const TBlobHeader* GetBlobHeader() const { return BlobFileOpen() ? &FBlobFile->GetHeader() : nullptr; }
  // Hands the settings to the data header; an encrypted table stores its password's digest (10498
  // when the session does not hold the password and the host supplies none), else 16 zero bytes.
  void UpdateDataHeader(const TNewTableParams& params);

  // ---- Maintenance ----
  // Clears the three headers of the open files and drops every buffer unwritten.
  void EmptyTable();
  // Clears the index header and drops the index buffers.
  void EmptyIndex();
  // Writes the buffers, then copies the index file to the other directory's folder + table name + the
  // index backup extension.
  void InternalBackupIndex(TDataDirectory& tempDataDirectory);
  // Unless removeOnly copies that backup back over the index file. With removeBackup then deletes the
  // backup; otherwise, when the backup lies in another folder, moves it into the table's own folder.
  void InternalRestoreIndex(TDataDirectory& tempDataDirectory, bool removeOnly, bool removeBackup);

  // ---- Field definitions and allocation counters (the data and BLOB files'; the index file's are
  // reached through the tables layer) ----
  TFieldDefinition* GetFieldDefinitionByPos(int fieldIndex) {
    return FDataFile->GetFieldDefinitionByPos(fieldIndex);
  }
  TFieldDefinition* GetFieldDefinitionByNumber(int fieldNum) {
    return FDataFile->GetFieldDefinitionByNumber(fieldNum);
  }
  TFieldDefinition* GetFieldDefinitionByName(const std::string& name) {
    return FDataFile->GetFieldDefinitionByName(name);
  }
  uint16_t GetFieldNumber(const std::string& name) { return FDataFile->GetFieldNumber(name); }
  void UpdateFieldDefinitionByPos(int fieldIndex, const TFieldDefinition& definition) {
    FDataFile->UpdateFieldDefinitionByPos(fieldIndex, definition);
  }
  int32_t GetLastRecordID() const { return FDataFile->GetLastRecordID(); }
  void SetLastRecordID(int32_t value) { FDataFile->SetLastRecordID(value); }
  int32_t GetNextRecordID() { return FDataFile->GetNextRecordID(); }
  int32_t GetLastAutoIncID() const { return FDataFile->GetLastAutoIncID(); }
  void SetLastAutoIncID(int32_t value) { FDataFile->SetLastAutoIncID(value); }
  int32_t GetLastBlobSignature() const { return FDataFile->GetLastBlobSignature(); }
  void SetLastBlobSignature(int32_t value) { FDataFile->SetLastBlobSignature(value); }
  int32_t GetNextBlobSignature() { return FDataFile->GetNextBlobSignature(); }
  int32_t GetNextFreeRecordNumber() const { return FDataFile->GetNextFreeRecordNumber(); }
  void SetNextFreeRecordNumber(int32_t value) { FDataFile->SetNextFreeRecordNumber(value); }
  void IncRecordCount() { FDataFile->IncRecordCount(); }
  void DecRecordCount() { FDataFile->DecRecordCount(); }
  // Only with BLOB fields.
  int32_t GetNextFreeBlockNumber() const { return FBlobFile->GetNextFreeBlockNumber(); }
  void SetNextFreeBlockNumber(int32_t value) { FBlobFile->SetNextFreeBlockNumber(value); }

  // ---- Cached blocks (see TBufferedFile::GetBuffer and PutBuffer) ----
  bool GetRecord(TBufferCursor* dataCursor, int32_t recordNum, bool readAhead, int direction,
                 TRecord*& recordToGet);
  void PutRecord(TRecord* recordToPut) { FDataFile->PutBuffer(recordToPut); }
  // Only with BLOB fields (the BLOB file is open then).
  bool GetBlock(TBufferCursor* dataCursor, int32_t blockNum, bool readAhead, int direction,
                TBlock*& blockToGet);
  void PutBlock(TBlock* blockToPut);

  // ---- Buffers ----
  // Outside a transaction writes every file's dirty blocks, then changed definitions, then the index
  // and BLOB headers and last the data header (rewritten whenever any file was written, so its update
  // stamp moves with every change); forced flushes go to the disk with fdatasync. In a transaction it
  // only raises the chosen headers' update stamps.
  void FlushBuffers(const TTableFlushOptions& options = {});
  void UpdateHeaderStamps(const TTableHeaders& headers);
  // Writes what changed: every page and header this flush overwrites goes to the directory's journal
  // first, then the data header (its stamp moves), the blocks, the definitions and the other
  // headers (`forceHeaders` even when nothing announced a change to them). The caller runs the journal
  // scope. False when nothing was waiting.
  bool WriteChanges(const TTableHeaders& forceHeaders);
  // Which headers a write of the changes puts on the disk (see WriteChanges).
  using TPendingHeaders = TTableHeaders;
  TPendingHeaders PendingHeaders(const TTableHeaders& forceHeaders) const;
  // Hands the headers about to be written and every waiting block of the open files to the
  // directory's journal without syncing it (the caller syncs once for all tables). A file nothing is
  // written to is neither journaled nor flushed by the commit.
  void JournalPendingWrites(const TPendingHeaders& headers);
  // The same for a commit of the transaction (no header forced).
  void JournalPendingWrites() { JournalPendingWrites(PendingHeaders({})); }
  bool HasTransactionWrites() const;
  // Whether this table's writes go through the directory's journal (not a temporary table, not in
  // memory).
  bool JournalsWrites() const;
  // TTableFileHost: hands the bytes about to be overwritten to the directory's journal.
  void BeforeFileWrite(TEngineFile& file, int64_t offset, int64_t length) override;
  bool DeferFileWrite(TEngineFile& file, int64_t offset, const void* bytes, int32_t count) override;
  void BeforeDirectWrite(TEngineFile& file) override;
  void BeforeFileCreate(TEngineFile& file) override;
  bool JournalsFileWrites() const override { return JournalsWrites(); }
  // The write right: the table's write area in the lock file (its own write lock, a commit's, or the
  // directory's transaction write lock), the table lock, or no lock-file entry at all (opened
  // exclusively or being created, marked read-only, or a folder whose lock file could not be opened).
  bool HoldsWriteRight() const override;
  // The write right, or while the table is in a transaction its transaction byte (the directory's
  // transaction lock sets it on every entry).
  bool HoldsChangeRight() const override;
  // Drops every buffer unwritten; optionally re-reads the headers and the index definitions.
  void FreeBuffers(const TFreeBuffersOptions& options = {});
  void FlushOSBuffers();

  // ---- Locks ----
  // Re-reads the data header; when its stamp moved drops the caches of all three files. True then.
  // A detection that fails on the way (a hot journal that cannot be rolled back yet) drops the caches
  // and leaves the next one to start again as though the stamp had moved.
  // After this directory left a journal behind (TDataDirectory::JournalsLeft), the journal is done
  // first and everything is read again.
  bool PerformChangeDetection();
  // Locks a record in the data file (LockRetries + 1 tries LockWait ms apart, releasing the table
  // read lock while waiting). False while the table lock is held; else whether change detection saw a
  // change. Raises 10258.
  bool LockRecord(int32_t recordToLock);
  // Inside a transaction the record lock is kept until the transaction ends. Raises 10242.
  void UnlockRecord(int32_t recordToUnlock);
  // With transactionLocks releases the kept locks, else the held ones.
  void UnlockAll(bool transactionLocks);
  // For a statement that writes record after record in physical order: while on, a record lock taken
  // inside a transaction right after the one of the record before also locks the records that follow,
  // with the same call to the system, ahead of the walk. The walk's later locks take them without a
  // call; those it passes by, and those left when this is turned off or the transaction ends, are
  // given back. A record held by anyone else makes the lock fall back to the record alone. Each time
  // the walk took every record of a run, the next run is twice as long (up to a limit).
  void SetLockRecordsAhead(bool on);
  // Raises 10241.
  bool LockTable();
  // Raises 10242.
  void UnlockTable();
  bool LockSemaphore(int32_t semaphoreToLock);
  bool UnlockSemaphore(int32_t semaphoreToUnlock);
  void UnlockAllSemaphores();
  bool ReadLockTable();
  void ReadUnlockTable();
  bool WriteLockTable();
  void WriteUnlockTable();
  bool RecordIsLocked(int32_t recordNum) const;
  bool RecordLockIsKept(int32_t recordNum) const;
  bool TableIsLocked() const { return FWholeTableLocked; }
  bool TableLockIsKept() const { return FKeptTableLock; }
  bool SemaphoreIsHeld(int32_t semaphore) const;

  // ---- Transactions (driven by the directory) ----
  void StartTransaction();
  // Writes the table's changes; with releaseLocks ends its part of the transaction and frees the kept
  // locks, without it stays in the transaction (also when writing fails).
  void CommitTransaction(bool forceFlush, bool releaseLocks);
  // The two halves of a commit that the directory runs over several tables: writing (under the
  // directory's journal scope; the table stays in the transaction when it fails), then ending the
  // table's part once the journal is gone. WriteTransaction answers whether it wrote anything.
  bool WriteTransaction();
  // Has the system start writing what the table's files were given to the disk (see
  // TEngineFile::StartWriteBack).
  void StartWriteBack();
  void EndCommit(bool releaseLocks);
  // Inserts the index entries a writer of the transaction still holds back; the first step of a commit.
  void InsertWaitingIndexEntries();
  // Drops the changes, re-reads the headers and frees the kept locks.
  void RollbackTransaction();

  // ---- Passwords ----
  // The digest to store for a password: its MD5 digest encrypted with its own key. Raises 10498 when
  // the session does not hold it and the host supplies none.
  TFileDigest GetDigestForPassword(const std::string& value);
  // Finds the session password that fits the stored digest and keys the cipher with it; raises 10498.
  void VerifyDigest(const TFileDigest& value);

  // ---- TTableFileHost ----
  std::string TableName() const override { return ProperTableName(); }
  std::string DatabaseName() const override;
  bool InTransaction() const override { return FInTransaction; }
  bool WrittenTo() const override { return FWrittenTo; }
  void MarkWrittenTo() override { FWrittenTo = true; }
  bool ForceBufferFlush() const override;
  bool StrictChangeDetection() const override;
  void CheckTablePassword(const TFileDigest& digest) override { VerifyDigest(digest); }
  bool Encrypted() const override { return FHasPassword && FDataFile->Encrypted(); }
  void EncryptBuffer(uint8_t* buffer, size_t size) override;
  void DecryptBuffer(uint8_t* buffer, size_t size) override;

  // ---- State ----
  TDataDirectory& DataDirectory() const { return FDataDirectory; }
  const std::string& GetTableName() const { return FTableName; }
  void SetTableName(const std::string& value) { FTableName = value; }
  const std::string& ErrorTableName() const { return FErrorTableName; }
  void SetErrorTableName(const std::string& value) { FErrorTableName = value; }
  // The name for messages: ErrorTableName when set, else TableName.
  std::string ProperTableName() const { return FErrorTableName.empty() ? FTableName : FErrorTableName; }
  bool IsOpen() const { return FIsOpen; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  bool MissingIndex() const { return FMissingIndex; }
  bool HasBlobFields() const { return FDataFile->BlobFieldCount() > 0; }
  TDataTableLocks* DataTableLocks() const { return FDataTableLocks; }
  TDataFile& DataFile() const { return *FDataFile; }
  TTableIndexFile& IndexFile() const { return *FIndexFile; }
  // Null until the table opens with BLOB fields.
  TBlobFile* BlobFile() const { return FBlobFile.get(); }

private:
  // The body of a change detection that found the stamp moved (or a journal this directory left): a
  // hot journal rolled back, then every cache that may no longer be what the files hold dropped.
  void DropChangedCaches(bool journalLeft);
  TDataSession& Session() const;
  [[noreturn]] void RaiseTableError(uint16_t code) const;
  void OpenFiles(bool doHeaderChecks);
  void OpenIndexFile();
  void RecreateIndexFile();
  void CloseFiles();
  bool BlobFileOpen() const { return FBlobFile && FBlobFile->IsOpen() && HasBlobFields(); }
  // The BLOB file object for the data header's block size (made when needed).
  TBlobFile& EnsureBlobFile();
  // A fresh index file object for the data header now known, with the settings of the last one.
  void RenewIndexFile();
  TBufferedFile& Index() const { return FIndexFile->File(); }
  // Calls `action` with each of the table's open files, in the order data, index, BLOB.
  template <class TAction> void ForEachOpenFile(TAction&& action) {
    if (FDataFile->IsOpen())
      action(static_cast<TBufferedFile&>(*FDataFile));
    if (Index().IsOpen())
      action(Index());
    if (BlobFileOpen())
      action(static_cast<TBufferedFile&>(*FBlobFile));
  }
  std::string IndexBackupName(const TDataDirectory& directory) const;
  void SleepLockWait() const;
  // Locks the record in the data file, with the records after it when locking ahead; false when the
  // record itself cannot be locked now.
  bool LockRecordInDataFile(int32_t recordToLock);
  // Takes the record from those locked ahead, giving back the ones before it; when it is not one of
  // them gives them all back and returns false.
  bool TakeRecordLockedAhead(int32_t recordToLock);
  // Gives back the records first .. last locked ahead (failures ignored: they were this handle's).
  void ReleaseRecordsLockedAhead(int32_t first, int32_t last);
  // Gives back every record locked ahead.
  void ReleaseRecordsLockedAhead();

  TDataDirectory& FDataDirectory;
  uint16_t FUseCount = 0;
  uint16_t FClientUseCount = 0;
  std::string FTableName;
  std::string FErrorTableName;
  bool FIsOpen = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FTemporary = false;
  bool FMissingIndex = false;
  uint32_t FJournalsLeftSeen = 0; // TDataDirectory::JournalsLeft when the files were last read whole
  bool FWrittenTo = false;
  bool FInTransaction = false;
  // The next change detection runs whole even when the stamp it reads has not moved: the last one
  // failed after reading it.
  bool FDetectionOwed = false;
  bool FWholeTableLocked = false;
  bool FKeptTableLock = false;
  TDataTableLocks* FDataTableLocks = nullptr; // owned by the directory's lock manager
  TDataBitmap FLockedRecords;
  TDataBitmap FKeptRecordLocks;
  bool FLockRecordsAhead = false;
  int32_t FLastRecordLocked = 0;
  // Records locked in the data file ahead of the walk and not yet taken (none when first > last).
  int32_t FFirstLockedAhead = 1;
  int32_t FLastLockedAhead = 0;
  int32_t FRecordsToLockAhead = kFirstRecordsLockedAhead; // the length of the next run
  TDataBitmap FHeldSemaphores;
  std::unique_ptr<TDataFile> FDataFile;
  std::unique_ptr<TTableIndexFile> FIndexFile;
  std::unique_ptr<TBlobFile> FBlobFile;
  // The session password that keys the cipher (a copy referring to the session's key data).
  TDataPassword FDataPassword;
  bool FHasPassword = false;
};

} // namespace qorvan
