// Adding and building indexes over a table's records, and dropping them.

#include "engine/tables/index_maintenance.h"

#include "engine/core/data_engine.h"
#include "engine/index/index_definition_rules.h"
#include "engine/index/index_keys.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_file.h"
#include "engine/runtime/path_names.h"
#include "engine/tables/index_bulk_build.h"
#include "engine/tables/record_writer.h"

#include <cstring>

namespace qorvan {

namespace {

// The returned function keeps a reference to `data`, so it may be used only while that file object
// lives.
TFieldLookup LookupIn(TDataFile& data) {
  return [&data](uint16_t fieldNum) -> const TFieldDefinition* {
    return data.GetFieldDefinitionByNumber(fieldNum);
  };
}

} // namespace

// FTable stays null here, and that is what sends BackupIndex, RestoreIndex and RemoveBackup down
// their file-copy branch and leaves DropRecords without a BLOB file.
TIndexMaintenance::TIndexMaintenance(TDataFile& data, TIndexFile& index) : FData(data), FIndex(index) {
}

TIndexMaintenance::TIndexMaintenance(TDataTable& table)
    : FData(table.DataFile()), FIndex(IndexFileOf(table)), FTable(&table) {
}

TErrorContext TIndexMaintenance::Context(const std::string& indexName) const {
  TErrorContext context = FIndex.ErrorContext();
  context.IndexName = indexName;
  return context;
}

// Both Add methods call this before BackupIndex, so a definition refused here leaves no backup
// behind and nothing to undo.
void TIndexMaintenance::ComputeKeySize(TIndexDefinition& definition, bool primary) {
  ComputeIndexKeySize(definition, primary, LookupIn(FData), FIndex.IndexPageSize(), FIndex.ErrorContext());
}

std::string TIndexMaintenance::BackupFileName() const {
  return RemoveFileExt(FIndex.FileName()) + DataEngine().IndexBackupExtension;
}

void TIndexMaintenance::BackupIndex() {
  if (FTable) {
    FTable->InternalBackupIndex(FTable->DataDirectory());
    return;
  }
  // The data file is written out too, although only the index file is copied: RestoreIndex frees
  // the data file's buffers and reads its header again, so both must already be on disk by then.
  FData.FlushBuffers();
  FData.WriteFieldDefinitions();
  FData.WriteHeader(false);
  FIndex.FlushBuffers();
  FIndex.WriteIndexDefinitions(false);
  FIndex.WriteHeader(false);
  FIndex.CopyToFile(BackupFileName(), 0);
}

void TIndexMaintenance::RestoreIndex() {
  if (FTable) {
    FTable->FreeBuffers({.ReadHeaders = true});
    FTable->InternalRestoreIndex(FTable->DataDirectory(), false, true);
    FTable->FreeBuffers({.ReadHeaders = true, .ReadIndexes = true});
    return;
  }
  // The buffers of the abandoned build go first, so that none of its pages outlives the file they
  // belong to. Header and definitions are read again only after the copy is back, and the backup
  // is deleted last, once nothing needs it.
  FIndex.FreeBuffers();
  FData.FreeBuffers();
  FData.ReadHeader();
  FIndex.CopyFromFile(BackupFileName());
  FIndex.ReadHeader();
  FIndex.ReadIndexDefinitions();
  RemoveBackup();
}

void TIndexMaintenance::RemoveBackup() {
  if (FTable) {
    FTable->InternalRestoreIndex(FTable->DataDirectory(), true, true);
    return;
  }
  DeleteOSFile(BackupFileName());
}

// Returns a copy of the record, so the buffer is given back at once and callers may change the
// table while they hold the bytes, as DropRecords does.
std::vector<uint8_t> TIndexMaintenance::ReadRecord(int32_t recordNumber) {
  TBuffer* buffer = nullptr;
  if (!FData.GetBuffer(nullptr, 0, recordNumber, false, 0, buffer) || !buffer)
    FData.BufferCorruptError();
  std::vector<uint8_t> record(buffer->Buffer(), buffer->Buffer() + FData.BufferSize());
  FData.PutBuffer(buffer);
  return record;
}

// A root of 0 means the index has no pages, so a second call does nothing. The tree is opened with
// the key description of the definition in place, so this has to run before that definition is
// replaced or deleted.
void TIndexMaintenance::FreeIndexPages(uint8_t indexPos) {
  const int32_t root = FIndex.GetRootPageNumber(indexPos);
  if (root == 0)
    return;
  const TFieldLookup lookup = LookupIn(FData);
  TIndexKeyDescription keys(indexPos, FIndex.GetIndexDefinition(indexPos), lookup,
                            static_cast<uint32_t>(FData.LocaleID()));
  TIndexPageTree tree(FIndex, indexPos, FIndex.KeyAttributes(indexPos), keys.Compare());
  tree.FreeIndexPages(root);
  FIndex.SetRootPageNumber(indexPos, 0);
}

bool TIndexMaintenance::AddPrimaryIndex(TIndexDefinition& definition, bool suppressKeyViolation) {
  ComputeKeySize(definition, true);
  // Only a defined primary index is refused: an automatic one, or a slot whose key size is still
  // 0, may be replaced.
  if (!FIndex.AutoPrimaryIndex() && FIndex.GetIndexDefinition(kPrimaryIndexPos).KeySize != 0)
    RaiseError(QORVAN_PRIMARYKEYREDEFINE, Context("Primary"));
  BackupIndex();
  try {
    FreeIndexPages(kPrimaryIndexPos);
    FIndex.AddPrimaryIndex(definition);
  } catch (...) {
    // The old pages may already be in the free chain when the definition is refused, so the whole
    // index file goes back, not just the definition.
    RestoreIndex();
    throw;
  }
  // From here BuildIndex owns the backup: it removes it on success and restores from it otherwise.
  return BuildIndex(kPrimaryIndexPos, suppressKeyViolation);
}

bool TIndexMaintenance::AddSecondaryIndex(TIndexDefinition& definition, bool suppressKeyViolation) {
  ComputeKeySize(definition, false);
  BackupIndex();
  try {
    FIndex.AddSecondaryIndex(definition);
  } catch (...) {
    // No page has been freed or built yet, so dropping the backup is enough.
    RemoveBackup();
    throw;
  }
  // The primary index sits at position 0, so the count after the append is also the new index's
  // position: with two secondary indexes before, the new one is at 3.
  return BuildIndex(FIndex.IndexCount(), suppressKeyViolation);
}

bool TIndexMaintenance::BuildIndex(uint8_t indexPos, bool suppressKeyViolation) {
  const TIndexDefinition& definition = FIndex.GetIndexDefinition(indexPos);
  const std::string indexName = indexPos == kPrimaryIndexPos ? "Primary" : definition.IndexName;
  const TFieldLookup lookup = LookupIn(FData);
  TIndexKeyDescription keys(indexPos, definition, lookup, static_cast<uint32_t>(FData.LocaleID()));
  TIndexPageTree tree(FIndex, indexPos, FIndex.KeyAttributes(indexPos), keys.Compare());
  std::vector<uint8_t> key(keys.KeySize());
  std::vector<int32_t> dropped;
  bool keepGoing = true;
  bool stopAsking = false;
  // Asked for each record whose key fails: the caller's data-lost callback, when there is one, says
  // whether to go on (without the record) and whether to ask again.
  const auto reportFailure = [&](uint8_t kind, const std::string& name) {
    // Without a callback a failed key is rethrown by the handlers below and undoes the build. The
    // key violation loop ignores this result, so there the duplicates are dropped.
    if (!FDataLost)
      return false;
    if (!stopAsking)
      FDataLost(kind, name, keepGoing, stopAsking);
    return true;
  };
  try {
    // Every key is gathered first and the index is filled bottom-up in key order; of records with
    // equal keys in a unique index the first in physical order keeps its entry, as inserting them in
    // that order would leave it.
    TIndexBulkBuild build(tree, keys, Context(indexName));
    const int32_t recordsUsed = FData.IOBlocksUsed();
    if (FData.RecordCount() > 0 && recordsUsed > 0) {
      int lastReported = 0;
      for (int32_t n = 1; n <= recordsUsed && keepGoing; ++n) {
        // Read outside the inner try: a record that cannot be read is not offered to the callback
        // but ends the build through the outer handler.
        const std::vector<uint8_t> record = ReadRecord(n);
        if (record[record_layout::kStatus] == record_layout::kDeleted)
          continue;
        try {
          keys.GetKeyValues(record.data(), key.data());
          build.Add(key.data(), n);
        } catch (const EQORVANEngineError&) {
          if (!reportFailure(dlUnknown, std::string()))
            throw;
        } catch (const std::exception&) {
          if (!reportFailure(dlUnknown, std::string()))
            throw;
        }
        // Widened before multiplying, since n * 100 no longer fits 32 bits from record 21,474,837
        // on.
        const int percent = static_cast<int>(static_cast<int64_t>(n) * 100 / recordsUsed);
        if (percent >= lastReported + FProgressStep) {
          if (FProgress)
            FProgress(percent);
          lastReported = percent;
        }
      }
      // The loop can end short of 100: with a step of 30 and 100 records its last report is 90,
      // and deleted records at the end skip the report altogether.
      if (lastReported != 100 && FProgress)
        FProgress(100);
    }
    if (keepGoing) {
      // Finish yields the records left out for an equal key. They are only collected here, because
      // the callback may still stop the build at a later one.
      for (const int32_t n : build.Finish()) {
        if (!suppressKeyViolation)
          reportFailure(dlKeyViolation, indexName);
        if (!keepGoing)
          break;
        dropped.push_back(n);
      }
    }
    if (keepGoing)
      DropRecords(dropped, indexPos);
  } catch (...) {
    RestoreIndex();
    throw;
  }
  // A stop asked for by the callback raises nothing, so it needs its own restore and is told apart
  // from an error by the false result.
  if (!keepGoing) {
    RestoreIndex();
    return false;
  }
  RemoveBackup();
  return true;
}

// Removes each record from the table as a record delete does (keys, full-text words, count, free
// chain), leaving out the index just built, which never got its key.
void TIndexMaintenance::DropRecords(const std::vector<int32_t>& records, uint8_t builtPos) {
  if (records.empty())
    return;
  TRecordWriter writer(FData, FIndex, FTable ? FTable->BlobFile() : nullptr);
  for (const int32_t n : records) {
    // The build kept only record numbers, so the bytes the delete works from are read again.
    const std::vector<uint8_t> record = ReadRecord(n);
    writer.Delete(n, record.data(), false, builtPos);
  }
}

// Unlike BuildIndex this asks no callback and reports no progress; an error goes straight to the
// caller.
void TIndexMaintenance::RebuildAutoPrimaryIndex() {
  FreeIndexPages(kPrimaryIndexPos);
  const TFieldLookup lookup = LookupIn(FData);
  TIndexKeyDescription keys(kPrimaryIndexPos, FIndex.GetIndexDefinition(kPrimaryIndexPos), lookup,
                            static_cast<uint32_t>(FData.LocaleID()));
  TIndexPageTree tree(FIndex, kPrimaryIndexPos, FIndex.KeyAttributes(kPrimaryIndexPos), keys.Compare());
  std::vector<uint8_t> key(keys.KeySize());
  // The count starts again from zero and grows by one for each slot not marked deleted, so it no
  // longer depends on the old header value.
  FData.SetRecordCount(0);
  TIndexBulkBuild build(tree, keys, Context("Primary"));
  const int32_t recordsUsed = FData.IOBlocksUsed();
  for (int32_t n = 1; n <= recordsUsed; ++n) {
    const std::vector<uint8_t> record = ReadRecord(n);
    if (record[record_layout::kStatus] == record_layout::kDeleted)
      continue;
    FData.IncRecordCount();
    keys.GetKeyValues(record.data(), key.data());
    build.Add(key.data(), n);
  }
  build.Finish(true);
  FIndex.FlushBuffers();
  FIndex.WriteIndexDefinitions(true);
  FIndex.WriteHeader(false);
}

void TIndexMaintenance::DeleteIndex(const std::string& name) {
  for (int pos = 0; pos <= FIndex.IndexCount(); ++pos)
    if (SameIndexName(FIndex.GetIndexDefinition(static_cast<uint8_t>(pos)).IndexName, name)) {
      DeleteIndexByPos(static_cast<uint8_t>(pos), true, true);
      // Stop at the first match: the delete may have moved later indexes down and changed the
      // count this loop runs on.
      return;
    }
  RaiseError(QORVAN_INVALIDINDEXNAME, Context(name));
}

void TIndexMaintenance::DeleteIndexByPos(uint8_t indexPos, bool addPrimaryIfNeeded,
                                         bool adjustIndexDefinitions) {
  if (indexPos > FIndex.IndexCount())
    RaiseError(QORVAN_INVALIDINDEXNAME, Context(std::to_string(indexPos)));
  // Must be read before the delete, which itself turns a defined primary index into the automatic
  // one. An index that was automatic already keeps its pages and needs no rebuild.
  const bool wasAutomatic = indexPos == kPrimaryIndexPos && FIndex.AutoPrimaryIndex();
  if (!wasAutomatic)
    FreeIndexPages(indexPos);
  FIndex.DeleteIndex(indexPos, adjustIndexDefinitions);
  if (indexPos == kPrimaryIndexPos && !wasAutomatic && addPrimaryIfNeeded)
    RebuildAutoPrimaryIndex();
}

void TIndexMaintenance::DeleteAllIndexes() {
  // Goes from the last position down, since each delete closes the gap above it: with three
  // secondary indexes the order is 3, 2, 1, 0, and no index still to come changes its place. The
  // counter is signed so that it can pass below 0 and end the loop.
  for (int pos = FIndex.IndexCount(); pos >= 0; --pos)
    DeleteIndexByPos(static_cast<uint8_t>(pos), true, true);
}

} // namespace qorvan
