// The shared table's header repair and clearing, emptying, the index backup that table maintenance
// keeps while it rebuilds, and the forwards of cached records and BLOB blocks.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"

namespace qorvan {

// The files are handled independently: a failed data header does not keep the index header from
// being looked at. A table with no BLOB file open reports blobValid as true.
void TDataTable::RepairHeaders(std::vector<std::string>& log, bool verifyOnly, bool& dataValid,
                               bool& indexValid, bool& blobValid) {
  dataValid = FDataFile->RepairHeader(log, verifyOnly);
  indexValid = Index().RepairHeader(log, verifyOnly);
  blobValid = !BlobFileOpen() || FBlobFile->RepairHeader(log, verifyOnly);
}

void TDataTable::ClearHeaders() {
  ForEachOpenFile([](TBufferedFile& file) { file.ClearHeader(); });
}

void TDataTable::ClearIndexHeader() {
  if (Index().IsOpen())
    Index().ClearHeader();
}

void TDataTable::UpdateDataHeader(const TNewTableParams& params) {
  // The password counts only for an encrypted table; otherwise it is ignored and a default digest
  // is passed on.
  const TFileDigest digest = params.Encrypted ? GetDigestForPassword(params.Password) : TFileDigest{};
  FDataFile->UpdateHeader(params.LocaleID, params.UserMajorVersion, params.UserMinorVersion, params.Encrypted,
                          digest, params.Description, params.IndexPageSize, params.BlobBlockSize,
                          params.LastAutoIncID);
}

void TDataTable::EmptyTable() {
  ClearHeaders();
  if (!FTemporary) {
    FreeBuffers({.AdjustBuffers = true});
    return;
  }
  // A temporary table is this process's own and is mostly a kept result emptied for the next run of
  // its statement: its buffers stay for the blocks that run writes.
  ForEachOpenFile([](TBufferedFile& file) {
    file.RecycleBuffers();
    file.AdjustBuffers();
  });
}

void TDataTable::EmptyIndex() {
  ClearIndexHeader();
  if (Index().IsOpen())
    Index().FreeBuffers();
}

// The parts are joined as they stand, with no separator added. Backup and restore both build the
// name here, so a restore finds the backup only when given the same directory.
std::string TDataTable::IndexBackupName(const TDataDirectory& directory) const {
  return directory.Directory() + FTableName + DataEngine().IndexBackupExtension;
}

void TDataTable::InternalBackupIndex(TDataDirectory& tempDataDirectory) {
  // Changed index blocks may still be in memory only; without the flush the copy could miss them.
  FlushBuffers();
  Index().CopyToFile(IndexBackupName(tempDataDirectory), 0);
}

// The flags combine: false/false restores the index and then moves the backup into the table's own
// directory, true/false only moves it, false/true restores and deletes it, true/true only deletes
// it.
void TDataTable::InternalRestoreIndex(TDataDirectory& tempDataDirectory, bool removeOnly, bool removeBackup) {
  const std::string backupName = IndexBackupName(tempDataDirectory);
  TSharedFileLists& lists = FDataDirectory.FileLists();
  const bool backupInMemory = tempDataDirectory.InMemory();
  if (!removeOnly)
    Index().CopyFromFile(backupName);
  if (removeBackup) {
    if (lists.FileExists(backupName, backupInMemory, false))
      lists.DeleteFile(backupName, backupInMemory);
    return;
  }
  // With one directory for both, source and target would be the same file, and the delete at the
  // end would remove the only backup.
  if (&tempDataDirectory == &FDataDirectory || tempDataDirectory.Directory() == FDataDirectory.Directory() ||
      !lists.FileExists(backupName, backupInMemory, false))
    return;
  const std::string ownName = IndexBackupName(FDataDirectory);
  TEngineFile backup(lists);
  backup.SetFileName(backupName);
  backup.SetInMemory(backupInMemory);
  backup.OpenFile();
  try {
    backup.CopyToFile(ownName, 0);
  } catch (...) {
    // The half-written copy is removed and the source backup is left in place, so a failed move
    // still leaves one whole backup.
    backup.CloseFile();
    if (lists.FileExists(ownName, FDataDirectory.InMemory(), false))
      lists.DeleteFile(ownName, FDataDirectory.InMemory());
    throw;
  }
  backup.CloseFile();
  // Deleted last, once the copy is complete and the file is closed.
  lists.DeleteFile(backupName, backupInMemory);
}

bool TDataTable::GetRecord(TBufferCursor* dataCursor, int32_t recordNum, bool readAhead, int direction,
                           TRecord*& recordToGet) {
  // GetBuffer fills a TBuffer pointer, which a TRecord*& cannot bind to, hence the local. The cast
  // relies on the data file's buffers being TRecord objects; a null pointer stays null.
  TBuffer* buffer = nullptr;
  const bool got = FDataFile->GetBuffer(dataCursor, 0, recordNum, readAhead, direction, buffer);
  recordToGet = static_cast<TRecord*>(buffer);
  return got;
}

// Works like GetRecord on the BLOB file, which must exist, because FBlobFile is used here without
// a test.
bool TDataTable::GetBlock(TBufferCursor* dataCursor, int32_t blockNum, bool readAhead, int direction,
                          TBlock*& blockToGet) {
  TBuffer* buffer = nullptr;
  const bool got = FBlobFile->GetBuffer(dataCursor, 0, blockNum, readAhead, direction, buffer);
  blockToGet = static_cast<TBlock*>(buffer);
  return got;
}

void TDataTable::PutBlock(TBlock* blockToPut) {
  FBlobFile->PutBuffer(blockToPut);
}

} // namespace qorvan
