#include "engine/core/data_table.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"

#include <chrono>
#include <thread>

namespace qorvan {
namespace {

constexpr int32_t kInitialRecordLockBits = 8192;
// The BLOB block size a table without BLOB fields gives its (never opened) BLOB file object.
constexpr int32_t kFallbackBlobBlockSize = 1024;

int64_t SemaphoreLockRange() {
  TDataEngine& engine = DataEngine();
  return engine.Initialized() ? engine.LockLayout().SemaphoreLockRange
                              : ComputeLockLayout(engine.LargeFileSupport).SemaphoreLockRange;
}

// Closes and deletes a file that a failed create left behind; its own failures are of no interest.
void DiscardFile(TEngineFile& file) {
  BestEffortCleanup([&] {
    file.CloseFile();
    file.DeleteFile();
  });
}

bool IsIndexFileUnusable(const EQORVANEngineError& error) {
  return error.ErrorCode() == QORVAN_OSENOENT || error.ErrorCode() == QORVAN_READERR;
}

} // namespace

TDataTable::TDataTable(TDataDirectory& owner) : FDataDirectory(owner) {
  FLockedRecords.SetBitCount(kInitialRecordLockBits);
  FKeptRecordLocks.SetBitCount(kInitialRecordLockBits);
  FHeldSemaphores.SetBitCount(static_cast<int32_t>(SemaphoreLockRange()));
  FDataFile = std::make_unique<TDataFile>(owner.FileLists(), *this);
  FIndexFile = NewIndexFile(owner.FileLists(), *this, *FDataFile);
}

TDataTable::~TDataTable() {
  // The files' destructors give the handles back.
  BestEffortCleanup([&] {
    if (FInTransaction)
      RollbackTransaction();
    FUseCount = 0;
    CloseTable(true, true);
  });
}

TDataSession& TDataTable::Session() const {
  return FDataDirectory.DataSession();
}

std::string TDataTable::DatabaseName() const {
  return FDataDirectory.ProperDataDirectoryName();
}
bool TDataTable::ForceBufferFlush() const {
  // A temporary table (a query's canned result, a cache) lives in the session's private folder and goes
  // with its statement or session: nothing reads it after a crash, so its writes are never forced to the
  // disk, whatever the session asks of its tables.
  return !FTemporary && Session().ForceBufferFlush();
}
bool TDataTable::StrictChangeDetection() const {
  return Session().StrictChangeDetection();
}

void TDataTable::RaiseTableError(uint16_t code) const {
  TErrorContext context;
  context.TableName = ProperTableName();
  context.DatabaseName = DatabaseName();
  RaiseError(code, context);
}

TBlobFile& TDataTable::EnsureBlobFile() {
  // A table with BLOB fields keeps the size its header gives, even a wrong one, which the BLOB file
  // refuses as header damage: chains read or repaired at a guessed size would be destroyed.
  const int32_t blockSize =
      FDataFile->BlobBlockSize() > 0 || HasBlobFields() ? FDataFile->BlobBlockSize() : kFallbackBlobBlockSize;
  if (!FBlobFile || (!FBlobFile->IsOpen() && FBlobFile->BlobBlockSize() != blockSize)) {
    auto blobFile = std::make_unique<TBlobFile>(FDataDirectory.FileLists(), *this, blockSize);
    if (FBlobFile) {
      blobFile->SetFileName(FBlobFile->FileName());
      blobFile->SetExclusive(FBlobFile->Exclusive());
      blobFile->SetReadOnly(FBlobFile->ReadOnly());
      blobFile->SetInMemory(FBlobFile->InMemory());
      blobFile->SetTemporary(FBlobFile->Temporary());
    }
    FBlobFile = std::move(blobFile);
  }
  return *FBlobFile;
}

void TDataTable::RenewIndexFile() {
  std::unique_ptr<TTableIndexFile> indexFile = NewIndexFile(FDataDirectory.FileLists(), *this, *FDataFile);
  TBufferedFile& from = Index();
  TBufferedFile& to = indexFile->File();
  to.SetFileName(from.FileName());
  to.SetExclusive(from.Exclusive());
  to.SetReadOnly(from.ReadOnly());
  to.SetInMemory(from.InMemory());
  to.SetTemporary(from.Temporary());
  to.SetBufferAll(from.BufferAll());
  FIndexFile = std::move(indexFile);
}

void TDataTable::AssignTableParams(bool useTemporaryFlag, bool isResultSet) {
  const TDataEngine& engine = DataEngine();
  const std::string& dataExtension = FTemporary ? engine.DataTempExtension : engine.DataExtension;
  const std::string base = FDataDirectory.Directory() + FTableName;
  TBlobFile& blobFile = EnsureBlobFile();
  struct Entry {
    TEngineFile& File;
    const std::string& Extension;
  };
  const Entry entries[] = {
      {*FDataFile, dataExtension},
      {Index(), FTemporary ? engine.IndexTempExtension : engine.IndexExtension},
      {blobFile, FTemporary ? engine.BlobTempExtension : engine.BlobExtension},
  };
  for (const Entry& entry : entries) {
    entry.File.SetFileName(base + entry.Extension);
    entry.File.SetExclusive(FExclusive);
    entry.File.SetReadOnly(FReadOnly);
    entry.File.SetInMemory(FDataDirectory.InMemory());
    entry.File.SetTemporary(useTemporaryFlag && FTemporary);
  }
  Index().SetBufferAll(isResultSet && !FDataDirectory.InMemory());
}

// ---- Open and close ----

void TDataTable::OpenTable(bool systemOpen, bool doHeaderChecks) {
  if (!systemOpen)
    IncUseCount();
  if (FIsOpen)
    return;
  try {
    FMissingIndex = false;
    FIsOpen = true;
    AssignTableParams(true);
    // A commit that a dead process left half done is undone before anything is read.
    if (JournalsWrites())
      FDataDirectory.RecoverHotJournal();
    FJournalsLeftSeen = FDataDirectory.JournalsLeft();
    OpenFiles(doHeaderChecks);
  } catch (...) {
    CloseTable(true, systemOpen);
    throw;
  }
}

void TDataTable::OpenFiles(bool doHeaderChecks) {
  FDataFile->OpenFile();
  OpenIndexFile();
  if (HasBlobFields()) {
    TBlobFile& blobFile = EnsureBlobFile();
    blobFile.OpenFile();
  }
  FReadOnly = FDataFile->ReadOnly() || Index().ReadOnly() || (BlobFileOpen() && FBlobFile->ReadOnly());
  FMarkedReadOnly = FDataFile->MarkedReadOnly() || Index().MarkedReadOnly() ||
                    (BlobFileOpen() && FBlobFile->MarkedReadOnly());
  if (FMarkedReadOnly)
    FReadOnly = true;
  FDataTableLocks = FExclusive || FMarkedReadOnly || FDataDirectory.Locks() == nullptr
                        ? nullptr
                        : FDataDirectory.Locks()->AddDataTable(FTableName);
  if (FDataTableLocks == nullptr) {
    // No other process writes this table now: the headers read while opening are current.
    if (doHeaderChecks)
      CheckHeaders();
    return;
  }
  // The headers read while opening may predate a writer's commit: read them again under a read slot.
  const bool tookReadLock = FDataTableLocks->ReadLock();
  try {
    ReadHeaders();
    if (doHeaderChecks)
      CheckHeaders();
  } catch (...) {
    if (tookReadLock)
      FDataTableLocks->ReadUnlock();
    throw;
  }
  if (tookReadLock)
    FDataTableLocks->ReadUnlock();
}

void TDataTable::OpenIndexFile() {
  RenewIndexFile();
  try {
    Index().OpenFile();
  } catch (const EQORVANEngineError& error) {
    if (!IsIndexFileUnusable(error))
      throw;
    RecreateIndexFile();
  }
}

void TDataTable::RecreateIndexFile() {
  Index().CloseFile();
  Index().CreateFile();
  FIndexFile->SetDefaultIndexDefinitions();
  Index().WriteHeader(true);
  FIndexFile->WriteIndexDefinitions();
  Index().CloseFile();
  Index().OpenFile();
  FMissingIndex = true;
}

void TDataTable::CloseTable(bool freeIfTemporary, bool systemOpen) {
  if (!FIsOpen)
    return;
  if (!systemOpen)
    DecUseCount();
  if (FInTransaction || FUseCount > 0)
    return;
  if (FExclusive && !FReadOnly) {
    if (freeIfTemporary && FTemporary)
      FreeBuffers({.AdjustBuffers = true});
    else
      FlushBuffers({.AdjustBuffers = true});
  }
  UnlockAll(false);
  UnlockAllSemaphores();
  ReadUnlockTable();
  WriteUnlockTable();
  if (FDataDirectory.KeepTablesOpen() && !systemOpen && !FExclusive)
    return;
  CloseFiles();
}

void TDataTable::CloseFiles() {
  if (Index().IsOpen())
    Index().CloseFile();
  if (FBlobFile && FBlobFile->IsOpen())
    FBlobFile->CloseFile();
  if (FDataFile->IsOpen())
    FDataFile->CloseFile();
  FDataTableLocks = nullptr;
  FMissingIndex = false;
  FWrittenTo = false;
  FIsOpen = false;
}

// ---- Create, delete, rename ----

void TDataTable::CreateTable(const TNewTableParams& params, const std::vector<TFieldDefinition>& fields,
                             const TIndexDefiner& defineIndexes, bool useTemporaryFlag, bool isResultSet) {
  IncUseCount();
  FIsOpen = true;
  FMissingIndex = false;
  FReadOnly = false;
  FMarkedReadOnly = false;
  FDataTableLocks = nullptr;
  bool dataCreated = false, indexCreated = false, blobCreated = false;
  try {
    // A temporary table's files are temporary files, as when it is opened.
    AssignTableParams(useTemporaryFlag || FTemporary, isResultSet);
    FDataFile->CreateFile();
    dataCreated = true;
    TFileDigest digest{};
    if (params.Encrypted) {
      Session().AddPassword(params.Password);
      digest = GetDigestForPassword(params.Password);
    }
    FDataFile->SetFieldDefinitions(fields);
    FDataFile->UpdateHeader(params.LocaleID, params.UserMajorVersion, params.UserMinorVersion,
                            params.Encrypted, digest, params.Description, params.IndexPageSize,
                            params.BlobBlockSize, params.LastAutoIncID == -1 ? 0 : params.LastAutoIncID);
    FDataFile->WriteHeader(true);
    FDataFile->WriteFieldDefinitions();
    FDataFile->InitializeBuffers();

    RenewIndexFile(); // of the page size just set
    Index().CreateFile();
    indexCreated = true;
    if (defineIndexes)
      defineIndexes(*FIndexFile);
    else
      FIndexFile->SetDefaultIndexDefinitions();
    Index().WriteHeader(true);
    FIndexFile->WriteIndexDefinitions();
    Index().InitializeBuffers();

    if (HasBlobFields()) {
      TBlobFile& blobFile = EnsureBlobFile(); // now of the table's block size
      blobFile.CreateFile();
      blobCreated = true;
      blobFile.WriteHeader(true);
      blobFile.InitializeBuffers();
    }
  } catch (...) {
    if (blobCreated)
      DiscardFile(*FBlobFile);
    if (indexCreated)
      DiscardFile(Index());
    if (dataCreated)
      DiscardFile(*FDataFile);
    FIsOpen = false;
    DecUseCount();
    throw;
  }
}

void TDataTable::DeleteTable() {
  AssignTableParams(true);
  FDataFile->DeleteFile();
  // A lost index file is no reason to keep the rest of the table.
  if (Index().Exists())
    Index().DeleteFile();
  TBlobFile& blobFile = EnsureBlobFile();
  if (blobFile.Exists())
    blobFile.DeleteFile();
}

void TDataTable::RenameTable(TDataDirectory& newDirectory, const std::string& newTableName,
                             bool backupExtensions) {
  AssignTableParams(false);
  const TDataEngine& engine = DataEngine();
  const std::string base = newDirectory.Directory() + newTableName;
  struct Entry {
    TEngineFile& File;
    const std::string& Extension;
    const std::string& BackupExtension;
  };
  const Entry entries[] = {
      {*FDataFile, engine.DataExtension, engine.DataBackupExtension},
      {Index(), engine.IndexExtension, engine.IndexBackupExtension},
      {EnsureBlobFile(), engine.BlobExtension, engine.BlobBackupExtension},
  };
  for (const Entry& entry : entries) {
    const std::string newName = base + (backupExtensions ? entry.BackupExtension : entry.Extension);
    if (backupExtensions && FDataDirectory.FileLists().FileExists(newName, newDirectory.InMemory(), false))
      FDataDirectory.FileLists().DeleteFile(newName, newDirectory.InMemory());
    if (entry.File.Exists())
      entry.File.RenameFile(newName);
  }
}

// ---- Headers ----

void TDataTable::ReadHeaders() {
  FDataFile->ReadHeader();
  Index().ReadHeader();
  if (BlobFileOpen())
    FBlobFile->ReadHeader();
}

void TDataTable::CheckHeaders() {
  FDataFile->CheckHeader();
  if (!FMissingIndex)
    Index().CheckHeader();
  if (BlobFileOpen())
    FBlobFile->CheckHeader();
}

void TDataTable::SleepLockWait() const {
  std::this_thread::sleep_for(std::chrono::milliseconds(Session().LockWait()));
}

} // namespace qorvan
