// Verifying and repairing a table through a cursor: one pass over the records checks record IDs,
// checksums, each record's index keys and full-text words, auto-increment values and BLOB chains;
// then the index trees as a whole, the rebuild of the indexes when they do not match, and the header
// counters.

#include "engine/tables/data_cursor.h"

#include "engine/core/backup_steps.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/blob_chain_check.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/index_bulk_build.h"
#include "engine/tables/index_record_match.h"
#include "engine/tables/progress_steps.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/record_writer.h"
#include "engine/tables/remote_cursor.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_set>

namespace qorvan {

namespace {

using TKey = std::vector<uint8_t>;

// The record IDs seen so far, sized to the table's records in advance. Physical order is any order of
// IDs, so a sorted list would pay a shift of half the list for each insert.
class TRecordIDList {
public:
  explicit TRecordIDList(int32_t capacity) { FIDs.reserve(static_cast<size_t>(std::max(capacity, 0))); }
  bool Contains(int32_t id) const { return FIDs.count(id) != 0; }
  void Insert(int32_t id) { FIDs.insert(id); }

private:
  std::unordered_set<int32_t> FIDs;
};

// The records a walk visits: the header's count, but never past the records the file holds (a
// verification leaves a wrong count in the header as it found it).
int32_t RecordsToWalk(TDataFile& data) {
  const int64_t length = data.GetIOBlockSize();
  const int64_t bytes = data.GetSize() - data.GetHeaderSize();
  const int64_t inFile = length > 0 && bytes > 0 ? bytes / length : 0;
  return static_cast<int32_t>(std::min<int64_t>(data.IOBlocksUsed(), inFile));
}

// One run of RepairTable over an open cursor in repair mode.
class TRepairRun {
public:
  // The writer is made on first use: making it reads the text parameters, which the header pass may
  // find unreadable and reset.
  TRepairRun(TDataCursor& cursor, TDataTable& table, std::function<TRecordWriter&()> writer,
             TCursorBlobs* blobs, const TRepairOptions& options)
      : FCursor(cursor), FTable(table), FData(table.DataFile()), FWriter(std::move(writer)), FBlobs(blobs),
        FOptions(options), FIDs(RecordsToWalk(table.DataFile())) {}

  bool DataValid = true, IndexValid = true, BlobValid = true, Valid = true;
  // Records a repair took away: those with a status that is neither active nor deleted (a damaged
  // status byte, or a cached change never applied), freed, and those that broke a unique index.
  int32_t Removed = 0;

  void Headers() {
    std::vector<std::string> lines;
    FTable.RepairHeaders(lines, FOptions.VerifyOnly, DataValid, IndexValid, BlobValid);
    for (const std::string& line : lines)
      FCursor.DoLog(line);
    // A page count beyond the file would keep the table from opening; the index rebuild resets it.
    TIndexFile& index = FIndex();
    const int64_t size = index.GetSize();
    const int64_t pages = size > index.HeaderSize() ? (size - index.HeaderSize()) / index.IOBlockSize() : 0;
    const int32_t nextEnding = index.GetHeader().NextEndingPage;
    if (nextEnding < 1 || nextEnding - 1 > pages) {
      FCursor.DoLog("Invalid index page count of " + std::to_string(static_cast<int64_t>(nextEnding) - 1) +
                    (FOptions.VerifyOnly ? "" : ", error fixed"));
      IndexValid = false;
    }
    Valid = DataValid && IndexValid && BlobValid;
  }

  void Records() {
    FLastRecordIDAtStart = FData.GetHeader().LastRecordID;
    FNextRecordID = FLastRecordIDAtStart;
    if (FTable.HasBlobFields() && FTable.BlobFile()) {
      FClaimed.SetBitCount(FTable.BlobFile()->IOBlocksUsed());
      FChains = std::make_unique<TBlobChainCheck>(
          *FTable.BlobFile(), &FCursor, FClaimed, [this](const std::string& line) { FCursor.DoLog(line); },
          FOptions.VerifyOnly, FOptions.FixBlobSignatures);
    }
    const std::string step = FOptions.VerifyOnly ? "Verifying record, index, and BLOB data"
                                                 : "Repairing record, index, and BLOB data";
    FCursor.DoSteppedProgress(step, 0);
    const int32_t walk = RecordsToWalk(FData);
    int32_t used = walk;
    TProgressSteps progress([&](uint16_t percent) { FCursor.DoSteppedProgress(step, percent); },
                            FCursor.ProgressPercent(), used);
    for (int32_t n = 1; n <= (used = std::min(walk, FData.IOBlocksUsed())); ++n) {
      int32_t id = 0;
      try {
        std::vector<uint8_t> record = ReadSlot(n);
        id = GetRecordID(record.data());
        CheckRecord(n, id, record);
      } catch (const EQORVANEngineError& error) {
        // The keys gathered for the index check could not be kept: the check cannot be made.
        if (FGatherFailed)
          throw;
        Unexpected(error.Message(), FOptions.VerifyOnly ? " during verification" : " during repair", n, id);
      }
      progress.Done(n);
    }
    progress.Finish();
    AssignReplacementIDs();
  }

  void IndexTrees() {
    const uint8_t count = FIndex().IndexCount();
    const std::string step = FOptions.VerifyOnly ? "Verifying index data" : "Repairing index data";
    // The records' keys go with the indexes they were gathered for.
    const std::vector<std::unique_ptr<TIndexRecordMatch>> matches = std::move(FMatches);
    FMatches.clear();
    if (!IndexValid || FOptions.ForceIndexRebuild) {
      FCursor.DoSteppedProgress(step, 100);
      return;
    }
    for (uint8_t position = 0; position <= count && IndexValid && FActive > 0; ++position) {
      TIndexRecordMatch* match = nullptr;
      int32_t root = 0;
      try {
        if (FIndex().GetIndexDefinition(position).KeySize == 0)
          continue;
        root = FIndex().GetRootPageNumber(position);
        for (const std::unique_ptr<TIndexRecordMatch>& each : matches)
          if (each->IndexPos() == position)
            match = each.get();
        if (!match &&
            !FWriter().Tree(position).VerifyIndexPages(root, nullptr, FActive, FData.IOBlocksUsed()))
          IndexValid = false;
      } catch (const EQORVANEngineError&) {
        IndexValid = false;
      }
      if (match && IndexValid && !match->Matches(root, FActive, FData.IOBlocksUsed()))
        IndexValid = false;
      if (count > 0)
        FCursor.DoSteppedProgress(step, static_cast<uint16_t>(position * 100 / count));
    }
    FCursor.DoSteppedProgress(step, 100);
  }

  // Returns whether the indexes were emptied (the caller then drops the writer, which holds trees).
  void RebuildIndexes(const std::function<TRecordWriter&()>& freshWriter) {
    const bool forced = FOptions.ForceIndexRebuild;
    if (!forced && IndexValid)
      return;
    if (FOptions.VerifyOnly) {
      FCursor.DoLog("Indexes do not match record data and are invalid");
    } else {
      if (!forced)
        FCursor.DoLog("Indexes do not match record data and are invalid, starting to fix indexes");
      Rebuild(freshWriter());
      if (!forced)
        FCursor.DoLog("Invalid indexes fixed");
    }
    if (!forced)
      Valid = false;
  }

  void Counters() {
    const TDataHeader header = FData.GetHeader();
    if (FOptions.VerifyOnly) {
      if (FNextRecordID < FLargestID || FNextRecordID == INT_MAX)
        Finding("Invalid next available record ID of " + std::to_string(FNextRecordID));
    } else if (header.LastRecordID < FLargestID || FLastRecordIDAtStart == INT_MAX) {
      Finding("Invalid next available record ID of " + std::to_string(header.LastRecordID) + ", error fixed");
      FData.SetLastRecordID(FLargestID);
    }
    if (header.LastAutoIncID < FLargestAutoInc || header.LastAutoIncID == INT_MAX) {
      Finding("Invalid next available auto-increment value of " + std::to_string(header.LastAutoIncID) +
              (FOptions.VerifyOnly ? "" : ", error fixed"));
      if (!FOptions.VerifyOnly)
        FData.SetLastAutoIncID(FLargestAutoInc);
    }
    if (header.RecordCount != FActive) {
      if (FOptions.RecoverDeletedRecords)
        Finding("Record count adjusted to reflect undeleted records");
      else
        Finding("Invalid total record count of " + std::to_string(header.RecordCount) +
                (FOptions.VerifyOnly ? "" : ", error fixed"));
      if (!FOptions.VerifyOnly)
        FData.SetRecordCount(FActive);
    }
  }

private:
  TIndexFile& FIndex() { return IndexFileOf(FTable); }

  void Finding(const std::string& line) {
    FCursor.DoLog(line);
    Valid = false;
  }

  std::string RecordText(int32_t n, int32_t id) const {
    return std::to_string(n) + " (logical record ID of " + std::to_string(id) + "), ";
  }

  void Unexpected(const std::string& message, const char* during, int32_t n, int32_t id) {
    Finding("Unexpected error '" + message + "'" + during + " for physical record # " + RecordText(n, id) +
            (FOptions.VerifyOnly ? "continuing with verification" : "continuing with repair"));
  }

  std::vector<uint8_t> ReadSlot(int32_t n) {
    TBuffer* buffer = nullptr;
    FData.GetBuffer(&FCursor, 0, n, true, kDirectionForward, buffer);
    std::vector<uint8_t> record(FCursor.RecordSize(), 0);
    std::memcpy(record.data(), buffer->Buffer(),
                std::min<size_t>(record.size(), static_cast<size_t>(buffer->Size())));
    FData.PutBuffer(buffer);
    return record;
  }

  void WriteSlot(int32_t n, const std::vector<uint8_t>& record) {
    TBuffer* buffer = nullptr;
    FData.GetBuffer(&FCursor, 0, n, false, kDirectionNone, buffer);
    if (std::memcmp(buffer->Buffer(), record.data(), static_cast<size_t>(buffer->Size())) != 0)
      buffer->CopyBuffer(record.data());
    FData.PutBuffer(buffer);
  }

  void FreeSlot(int32_t n, std::vector<uint8_t>& record) {
    PutRecordStatus(record.data(), record_layout::kDeleted);
    WriteSlot(n, record);
    TBuffer* buffer = nullptr;
    FData.GetBuffer(&FCursor, 0, n, false, kDirectionNone, buffer);
    auto* slot = static_cast<TRecord*>(buffer);
    slot->SetNextFreeNumber(FData.GetHeader().NextFreeRecord);
    slot->SetDirty();
    FData.PutBuffer(buffer);
    FData.SetNextFreeRecordNumber(n);
  }

  void CheckRecord(int32_t n, int32_t id, std::vector<uint8_t>& record) {
    const bool verify = FOptions.VerifyOnly;
    bool changed = false;
    // 1. The record ID.
    if (id == 0 || FIDs.Contains(id)) {
      Finding("Record ID " + std::to_string(id) + " for physical record # " + std::to_string(n) +
              (verify ? " is invalid" : " is invalid, error fixed"));
      if (verify) {
        FNextRecordID = NextSequenceValue(std::max(FNextRecordID, FLargestID));
        id = FNextRecordID;
        PutRecordID(record.data(), id);
      } else {
        // The new ID is given once every ID of the table has been seen.
        FInvalidIDs.push_back(n);
        id = 0;
      }
    }
    if (id != 0) {
      FIDs.Insert(id);
      FLargestID = std::max(FLargestID, id);
    }
    // 2. Deleted records brought back.
    if (FOptions.RecoverDeletedRecords && GetRecordStatus(record.data()) == record_layout::kDeleted) {
      PutRecordStatus(record.data(), record_layout::kActive);
      changed = true;
    }
    if (GetRecordStatus(record.data()) == record_layout::kActive) {
      // 3. An active record: checksum, index keys, auto-increment values, BLOBs, words.
      const TMD5Digest hash = FCursor.CalcRecordHash(record.data());
      if (hash.Bytes != GetRecordHash(record.data()).Bytes) {
        Finding("Checksum for physical record # " + std::to_string(n) + " (logical record ID of " +
                std::to_string(id) + ") is invalid and " +
                (verify ? "the data is most likely corrupted"
                        : "the data is most likely corrupted, error fixed"));
        PutRecordHash(record.data(), hash);
        changed = true;
      }
      ++FActive;
      if (!FOptions.ForceIndexRebuild && IndexValid && id != 0)
        CheckRecordKeys(n, record);
      for (uint16_t position = 1; position <= FCursor.PhysicalFieldCount(); ++position) {
        const TFieldDefinition& field = FCursor.GetFieldDefinitionByPos(position);
        if (field.DataType == dtInteger && field.SubType == stAutoInc && !FieldIsNull(field, record.data())) {
          int32_t value = 0;
          std::memcpy(&value, FieldData(field, record.data()), 4);
          FLargestAutoInc = std::max(FLargestAutoInc, value);
        }
      }
      changed |= CheckBlobs(n, id, record);
      if (!FOptions.ForceIndexRebuild && IndexValid && id != 0) {
        try {
          std::vector<uint8_t> stored = record;
          PutRecordNo(stored.data(), n);
          if (!FWriter().VerifyStoredRecordWords(n, stored.data()))
            IndexValid = false;
        } catch (const EQORVANEngineError&) {
          IndexValid = false;
        }
      }
      if (changed && !verify)
        WriteSlot(n, record);
    } else {
      // 4. Any other record joins the free chain again (the header repair emptied it).
      changed |= CheckBlobs(n, id, record);
      if (!verify) {
        if (GetRecordStatus(record.data()) != record_layout::kDeleted)
          ++Removed;
        FreeSlot(n, record);
      }
    }
  }

  // Gathers the record's key of every index; IndexTrees matches them with the indexes. A key that
  // cannot be made leaves the indexes invalid.
  void CheckRecordKeys(int32_t n, const std::vector<uint8_t>& record) {
    try {
      if (!FMatchesMade) {
        FMatchesMade = true;
        for (uint8_t position = 0; position <= FIndex().IndexCount(); ++position)
          if (FIndex().GetIndexDefinition(position).KeySize != 0)
            FMatches.push_back(std::make_unique<TIndexRecordMatch>(
                FWriter().Tree(position), FWriter().Keys(position), FWriter().Context()));
      }
    } catch (const EQORVANEngineError&) {
      IndexValid = false;
      return;
    }
    for (const std::unique_ptr<TIndexRecordMatch>& match : FMatches) {
      try {
        FWriter().Keys(match->IndexPos()).GetKeyValues(record.data(), FKey.data());
      } catch (const EQORVANEngineError&) {
        IndexValid = false;
        return;
      }
      try {
        match->Add(FKey.data(), n);
      } catch (const EQORVANEngineError&) {
        FGatherFailed = true;
        throw;
      }
    }
  }

  // Returns whether the record changed.
  bool CheckBlobs(int32_t n, int32_t id, std::vector<uint8_t>& record) {
    if (!FChains)
      return false;
    bool changed = false;
    const int32_t blocksUsed = FTable.BlobFile()->IOBlocksUsed();
    for (uint16_t position = 1; position <= FCursor.PhysicalFieldCount(); ++position) {
      const TFieldDefinition& field = FCursor.GetFieldDefinitionByPos(position);
      if (field.DataType != dtBlob)
        continue;
      int32_t first = GetBlobReference(field, record.data());
      const bool isNull = FieldIsNull(field, record.data());
      bool sound = true;
      if (first != 0) {
        if (first < 0 || first > blocksUsed) {
          Finding("Invalid BLOB offset into BLOB file for physical record # " + std::to_string(n) +
                  (FOptions.VerifyOnly ? " (logical record ID of " + std::to_string(id) + ")"
                                       : " (logical record ID of " + std::to_string(id) + "), error fixed"));
          first = 0;
        } else {
          first = FChains->Check(first, GetBlobSignature(field, record.data()), n, id, sound);
          if (!sound)
            Valid = false;
        }
        if (!FOptions.VerifyOnly && first != GetBlobReference(field, record.data())) {
          PutBlobReference(field, record.data(), first);
          if (first == 0)
            SetFieldNotNull(field, record.data(), false);
          changed = true;
        }
      } else if (!isNull) {
        Finding("Invalid BLOB offset into BLOB file for physical record # " + std::to_string(n) +
                (FOptions.VerifyOnly ? " (logical record ID of " + std::to_string(id) + ")"
                                     : " (logical record ID of " + std::to_string(id) + "), error fixed"));
        if (!FOptions.VerifyOnly) {
          SetFieldNotNull(field, record.data(), false);
          changed = true;
        }
      }
    }
    return changed;
  }

  // Replacement IDs lie above the header's last ID and above every ID the table holds.
  void AssignReplacementIDs() {
    if (FInvalidIDs.empty())
      return;
    const int32_t last = FData.GetHeader().LastRecordID;
    int64_t next = std::max(FLargestID, last == INT_MAX ? 0 : last);
    for (const int32_t n : FInvalidIDs) {
      if (next >= INT_MAX)
        RaiseError(QORVAN_INTERNALLIMIT, FWriter().Context());
      std::vector<uint8_t> record = ReadSlot(n);
      PutRecordID(record.data(), static_cast<int32_t>(++next));
      if (GetRecordStatus(record.data()) == record_layout::kActive)
        PutRecordHash(record.data(), FCursor.CalcRecordHash(record.data()));
      WriteSlot(n, record);
      FLargestID = static_cast<int32_t>(next);
    }
    FData.SetLastRecordID(FLargestID);
    // Index entries made from the old IDs no longer match the records: keys on the record ID, keys of
    // non-unique indexes (which end with it) and full-text words (which carry it). Every index is rebuilt.
    IndexValid = false;
  }

  void Rebuild(TRecordWriter& writer) {
    const bool forced = FOptions.ForceIndexRebuild;
    const std::string step = forced ? "Rebuilding indexes" : "Repairing indexes";
    FCursor.DoSteppedProgress(step, 0);
    const int32_t used = FData.IOBlocksUsed();
    TProgressSteps progress([&](uint16_t percent) { FCursor.DoSteppedProgress(step, percent); },
                            FCursor.ProgressPercent(), used);
    TKey key(kMaxIndexKeySize);
    const uint8_t count = FIndex().IndexCount();
    // Every index gathers its entries and is built bottom-up at the end; the unique ones' kept keys are
    // also held aside, so that they decide record by record which records stay.
    const auto all = [](uint8_t) { return true; };
    TUniqueKeyCheck unique(writer, FIndex(), all);
    TIndexBulkBuilds builds(writer, FIndex(), all, writer.Context());
    for (int32_t n = 1; n <= used; ++n) {
      int32_t id = 0;
      try {
        std::vector<uint8_t> record = ReadSlot(n);
        id = GetRecordID(record.data());
        if (GetRecordStatus(record.data()) == record_layout::kDeleted) {
          progress.Done(n);
          continue;
        }
        PutRecordNo(record.data(), n);
        if (unique.Violated(record.data()) >= 0) {
          Finding("Error rebuilding index keys for physical record # " + RecordText(n, id) +
                  "error fixed but physical record deleted");
          if (FBlobs && writer.HasBlobFields()) {
            FBlobs->DeleteAllBlobs(record.data());
            FBlobs->StoreBlobs(record.data(), TBlobWriteKind::Delete);
          }
          FreeSlot(n, record);
          --FActive;
          ++Removed;
        } else {
          unique.Keep();
          for (uint8_t position = 0; position <= count; ++position) {
            if (FIndex().GetIndexDefinition(position).KeySize == 0)
              continue;
            writer.Keys(position).GetKeyValues(record.data(), key.data());
            writer.Tree(position).InsertIndexKey(key.data(), n);
          }
          writer.AddStoredRecordWords(n, record.data());
        }
      } catch (const EQORVANEngineError& error) {
        Unexpected(error.Message(), " during rebuild of index keys", n, id);
      }
      progress.Done(n);
    }
    builds.Finish();
    progress.Finish();
  }

  TDataCursor& FCursor;
  TDataTable& FTable;
  TDataFile& FData;
  std::function<TRecordWriter&()> FWriter;
  TCursorBlobs* FBlobs;
  TRepairOptions FOptions;
  TRecordIDList FIDs;
  TDataBitmap FClaimed;
  std::unique_ptr<TBlobChainCheck> FChains;
  // The records' keys by index, gathered while the records are checked; made with the first record.
  std::vector<std::unique_ptr<TIndexRecordMatch>> FMatches;
  bool FMatchesMade = false;
  bool FGatherFailed = false;
  TKey FKey = TKey(kMaxIndexKeySize);
  std::vector<int32_t> FInvalidIDs;
  int32_t FLastRecordIDAtStart = 0;
  int32_t FNextRecordID = 0;
  int32_t FLargestID = 0;
  int32_t FLargestAutoInc = 0;
  int32_t FActive = 0;
};

} // namespace

bool TDataCursor::RepairTable(const TRepairOptions& repairOptions) {
  // SendProgress and SendLog: only a server forwards progress and log lines.
  if (FRemote) {
    FRecordsRemovedByRepair = -1;
    return FRemote->RepairTable(repairOptions);
  }
  FRecordsRemovedByRepair = 0;
  const bool verifyOnly = repairOptions.VerifyOnly;
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  if (!verifyOnly)
    CheckNotReadOnly();
  TRepairOptions options = repairOptions;
  // Recovered records need their keys in every index.
  options.ForceIndexRebuild = repairOptions.ForceIndexRebuild || repairOptions.RecoverDeletedRecords;
  // The callbacks are cleared when the cursor closes; they are kept for the whole run.
  const TCursorLogCallback log = FLogCallback;
  TClientData* const logData = FLogClientData;
  const TCursorSteppedProgressCallback stepped = FSteppedProgressCallback;
  TClientData* const steppedData = FSteppedProgressClientData;
  FRepairing = true;
  bool valid = false;
  try {
    OpenCursor();
    // One journal covers every write of a repair, from the header fixes through emptying the index to
    // the last flush: a failure anywhere puts the files back as they were, never half rebuilt.
    std::optional<TJournalScope> journal;
    if (!verifyOnly)
      journal.emplace(FDataTable->DataDirectory(), false);
    SetLogCallback(logData, log);
    SetSteppedProgressCallback(steppedData, stepped);
    const std::string first = verifyOnly ? "Verification of table " : "Repair of table ";
    DoLog(first + ProperTableName() + " " + "started at " + BackupNowText());
    DoSteppedProgress(verifyOnly ? "Verifying headers" : "Repairing headers", 0);
    TRepairRun run(
        *this, *FDataTable, [this]() -> TRecordWriter& { return RecordWriter(); },
        FDataTable->HasBlobFields() ? &Blobs() : nullptr, options);
    run.Headers();
    try {
      GetTextIndexParams();
    } catch (const EQORVANEngineError&) {
      if (verifyOnly) {
        DoLog("Invalid or corrupt text indexing parameters in index");
      } else {
        DoLog("Invalid or corrupt text indexing parameters in index, error fixed");
        // The chain may lie past the end of the file: the defaults start a new one (the index rebuild
        // that follows reclaims the old pages).
        IndexFile().SetDataRootPageNumber(kTextIndexPos, 0);
        const TTextIndexParams defaults = ResolveTextIndexParams(nullptr, TCharSet(), TCharSet());
        SetTextIndexParams(&defaults.StopWords, defaults.SpaceChars, defaults.IncludeChars);
      }
      run.IndexValid = false;
      run.Valid = false;
    }
    DoSteppedProgress(verifyOnly ? "Verifying headers" : "Repairing headers", 100);
    run.Records();
    run.IndexTrees();
    run.RebuildIndexes([this]() -> TRecordWriter& {
      FTextParamsDirty = true;
      FDataTable->EmptyIndex();
      FRecordWriter.reset();
      FKeptFilterViews.clear();
      return RecordWriter();
    });
    run.Counters();
    DoLog(first + ProperTableName() + " " + "completed at " + BackupNowText());
    if (!verifyOnly) {
      WriteTextIndexParams();
      FDataTable->FlushBuffers({.ForceHeaders = {.Data = true, .Index = true, .Blob = true}});
      journal->Commit();
    }
    valid = run.Valid;
    FRecordsRemovedByRepair = run.Removed;
  } catch (...) {
    // The journal put the files back: nothing the cache or the cursor still holds may be written.
    FTextParamsDirty = false;
    BestEffortCleanup([&] {
      if (FDataTable)
        FDataTable->FreeBuffers({.ReadHeaders = true, .ReadIndexes = true});
    });
    BestEffortCleanup([&] { CloseCursor(false); });
    FRepairing = false;
    throw;
  }
  CloseCursor(false);
  FRepairing = false;
  return valid;
}

} // namespace qorvan
