// Optimising, emptying, deleting and renaming a table through a cursor, the BLOB space report, and the
// record copying that rewrites and copies share.

#include "engine/core/data_engine.h"
#include "engine/tables/data_cursor.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/md5.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/table_name.h"
#include "engine/runtime/text_routines.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/filter_key_ranges.h"
#include "engine/tables/index_bulk_build.h"
#include "engine/tables/progress_steps.h"
#include "engine/tables/ranked_records.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/record_writer.h"
#include "engine/tables/remote_cursor.h"
#include "engine/tables/table_creation.h"
#include "engine/tables/table_rewrite.h"

#include <cstring>

namespace qorvan {

namespace {

// Closes a cursor when the scope ends, also when it is left by an exception.
class TCloseAtExit {
public:
  explicit TCloseAtExit(TDataCursor& cursor) : FCursor(cursor) {}
  ~TCloseAtExit() {
    BestEffortCleanup([&] { FCursor.CloseCursor(false); });
  }
  TCloseAtExit(const TCloseAtExit&) = delete;
  TCloseAtExit& operator=(const TCloseAtExit&) = delete;

private:
  TDataCursor& FCursor;
};

} // namespace

TNewTableOptions TDataCursor::CurrentTableOptions() {
  std::string password;
  const TDataHeader header = GetDataHeader(password);
  TNewTableOptions options;
  options.LocaleID = header.LocaleID;
  options.UserMajorVersion = header.UserMajorVersion;
  options.UserMinorVersion = header.UserMinorVersion;
  options.Encrypted = header.Encrypted;
  options.Password = password;
  options.Description = header.Description;
  options.IndexPageSize = header.IndexPageSize;
  options.BlobBlockSize = header.BlobBlockSize;
  options.LastAutoIncID = header.LastAutoIncID;
  options.TextIndexStopWords = TextStopWords();
  options.TextIndexSpaceChars = TextSpaceChars();
  options.TextIndexIncludeChars = TextIncludeChars();
  options.OverwriteExisting = true;
  return options;
}

void TDataCursor::CopyFieldValue(int fieldPos, uint8_t* source, TDataCursor& targetCursor, int targetPos,
                                 uint8_t* target) {
  const TFieldDefinition& from = GetFieldDefinition(fieldPos);
  const TFieldDefinition& to = targetCursor.GetFieldDefinition(targetPos);
  if (FieldIsNull(from, source))
    return;
  if (from.DataType != dtBlob) {
    std::memcpy(target + to.Offset, source + from.Offset, 1u + std::min(from.DataSize, to.DataSize));
    return;
  }
  int32_t size = 0;
  OpenBlob(fieldPos, source, kBlobReadMode, size, {.SystemBlob = true});
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  int32_t actual = 0;
  try {
    GetBlob(fieldPos, source, 0, bytes.data(), size, actual, false);
  } catch (...) {
    FreeBlob(fieldPos, source, false, true);
    throw;
  }
  FreeBlob(fieldPos, source, false, true);
  int32_t newSize = 0;
  targetCursor.OpenBlob(targetPos, target, kBlobReadWriteMode, newSize);
  targetCursor.PutBlob(targetPos, target, 0, bytes.data(), actual, false);
}

void TDataCursor::AppendCopiedRecord(uint8_t* target, bool setRecordHash, bool checkRecord,
                                     TUniqueKeyCheck* uniqueCheck) {
  // Straight to the record writer: the cursor's own append refreshes its range and position after
  // every record, which a table being filled by a rewrite does not need.
  CheckLocal();
  if (FReadOnly)
    CheckError(QORVAN_OSEACCES);
  TAppendOptions options;
  options.SetRecordHash = setRecordHash;
  options.SkipKeyChecks = !checkRecord;
  options.SkipAutoInc = !checkRecord;
  options.SuppressRecordIDs = FSuppressRecordIDs;
  options.UniqueCheck = uniqueCheck;
  std::vector<uint8_t> stored(target, target + FRecordSize);
  try {
    TCursorWriteBracket bracket(*this);
    RecordWriter().Append(stored.data(), options);
  } catch (...) {
    CancelAllBlobs(target);
    throw;
  }
  ReleaseBlobHandles(target, false);
}

void TDataCursor::ForEachRecordInIndexOrder(const std::function<void(uint8_t* record)>& visit) {
  std::vector<uint8_t> record(FRecordSize);
  const auto walkCursor = [&] {
    SetToBegin();
    while (GetNextRecord(record.data()) == 0)
      visit(record.data());
  };
  if (IsPhysicalNavigation() || FIndexPos == kTextIndexPos || !FNavigator)
    return walkCursor();
  // Read one by one where the index leads, records that lie in another order on disk would cost a
  // read each. The index gives each record its place instead, the records are read in file order in
  // long transfers, and they are put in the index's order in memory (or through a temporary file).
  TCursorReadBracket bracket(*this);
  TDataFile& file = FDataTable->DataFile();
  const int32_t used = file.IOBlocksUsed();
  // The places take four bytes a record: a table too large for them within a few times the rewrite's
  // memory is walked as the cursor walks it.
  if ((static_cast<size_t>(used) + 1) * sizeof(int32_t) >
      kMostPlacesMemory * std::max<size_t>(FIndexBuildMemory, 1))
    return walkCursor();
  std::vector<int32_t> places(static_cast<size_t>(used) + 1, -1);
  int32_t entries = 0;
  bool distinct = true;
  MakeFilterIndexView(FIndexPos)->WalkRecords([&](int32_t number) {
    if (number < 1 || number > used || places[static_cast<size_t>(number)] >= 0)
      return distinct = false;
    places[static_cast<size_t>(number)] = entries++;
    return true;
  });
  // A damaged index (a record listed twice or not in the file) is walked as the cursor walks it.
  if (!distinct)
    return walkCursor();
  TErrorContext context;
  context.TableName = ProperTableName();
  const size_t stored = std::min<size_t>(FRecordSize, static_cast<size_t>(file.GetBufferSize()));
  TRankedRecords ordered(stored, static_cast<size_t>(entries), FIndexBuildMemory, context);
  {
    TRecordScan scan(*this);
    for (int32_t number = 1; number <= used; ++number) {
      const int32_t place = places[static_cast<size_t>(number)];
      if (place >= 0 && ReadRecord(number, kDirectionForward, record.data()) && RecordIsLive(record.data()))
        ordered.Add(static_cast<size_t>(place), record.data());
    }
  }
  std::vector<int32_t>().swap(places);
  ordered.Emit([&](const uint8_t* bytes) {
    std::memcpy(record.data(), bytes, stored);
    CalculateFields(record.data());
    visit(record.data());
  });
}

int32_t TDataCursor::OptimizeTable(const std::string& optimizeIndexName, bool suppressBackups,
                                   bool sendProgress) {
  if (FRemote) {
    // The server does not send the index's new count.
    FRemote->OptimizeTable(optimizeIndexName, suppressBackups, sendProgress);
    return 0;
  }
  (void)sendProgress; // only a server forwards progress
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  OpenCursor();
  TCloseAtExit closeSource(*this);
  if (!TrimBlanks(optimizeIndexName).empty())
    SetIndexName(optimizeIndexName);

  TNewTableOptions options = CurrentTableOptions();
  std::vector<TFieldDefinition> fields;
  for (uint16_t position = 1; position <= PhysicalFieldCount(); ++position)
    fields.push_back(*FDataTable->DataFile().GetFieldDefinitionByPos(position));
  TIndexDefinitions indexes{};
  const uint8_t indexCount = IndexCount();
  for (uint8_t position = 0; position <= indexCount; ++position)
    indexes[position] = GetIndexDefinition(position);
  indexes[kTextIndexPos] = GetIndexDefinition(kTextIndexPos);
  const int32_t lastAutoIncID = LastAutoIncID();
  const int32_t lastRecordID = LastRecordID();

  TRewriteLocation location(FDataDirectory);
  const std::string newName = location.NewTableName();
  TDataCursor target(location.Directory());
  target.SetTableName(newName);
  target.SetExclusive(true);
  target.SetErrorTableName(ProperTableName());
  target.CreateTable(options, fields, indexCount, indexes, true);
  TCloseAtExit closeTarget(target);
  target.SetSuppressRecordIDs(true);
  target.SetSuppressTriggers(true);
  target.SetIndexPos(kPhysicalOrderPos);

  TProgressSteps progress([this](uint16_t percent) { DoProgress(percent); }, ProgressPercent(),
                          TotalRecordCount());
  // The new table's indexes take no key while the records are copied: each gathers its entries and is
  // built bottom-up once they are all in (a unique index refusing a duplicate as an insertion would).
  TErrorContext context;
  context.TableName = ProperTableName();
  TIndexBulkBuilds builds(
      target.RecordWriter(), target.IndexFile(), [](uint8_t) { return true; }, context, FIndexBuildMemory);
  // Copies without BLOBs go in a few at a time, their hashes digested side by side first; a copy with
  // BLOBs holds their handles until its append, so it goes in alone.
  TRecordWriter& writer = target.RecordWriter();
  const size_t atOnce = writer.HasBlobFields() ? 1 : kMD5MostLanes;
  const size_t copySize = target.RecordSize();
  std::vector<uint8_t> copies(atOnce * copySize);
  std::vector<uint8_t*> held;
  int32_t copied = 0;
  const auto appendHeld = [&] {
    if (atOnce > 1)
      writer.PutRecordHashes(held.data(), held.size(), false);
    for (uint8_t* copy : held) {
      target.AppendCopiedRecord(copy, atOnce == 1);
      progress.Done(++copied);
    }
    held.clear();
  };
  ForEachRecordInIndexOrder([&](uint8_t* source) {
    uint8_t* copy = copies.data() + held.size() * copySize;
    target.ClearRecord(copy);
    PutRecordID(copy, GetRecordID(source));
    for (uint16_t position = 1; position <= FFieldCount; ++position)
      CopyFieldValue(position, source, target, position, copy);
    held.push_back(copy);
    if (held.size() == atOnce)
      appendHeld();
  });
  appendHeld();
  builds.Finish();
  progress.Finish();
  target.SetLastAutoIncID(lastAutoIncID);
  target.SetLastRecordID(lastRecordID);
  target.FlushBuffers({.ForceFlush = true, .ForceHeaders = {.Data = true, .Index = true, .Blob = true}});
  target.FlushOSBuffers();
  target.CloseCursor(false);
  CloseCursor(false);
  TSwapOptions swap;
  swap.SuppressBackups = suppressBackups || FDataDirectory.InMemory();
  SwapInRewrittenTable(FDataDirectory, FTableName, location.Directory(), newName, swap);
  return copied;
}

void TDataCursor::EmptyTable() {
  if (FRemote)
    return FRemote->EmptyTable();
  CheckLocal();
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  const bool wasOpen = FIsOpen;
  if (!wasOpen)
    OpenCursor();
  try {
    // Read first, so that the parameters survive the cleared index file.
    GetTextIndexParams();
    FreeAllBlobs(true);
    // The record writer stays: emptying clears the headers and root pages, not the field and index
    // definitions it was built from, and its trees read their roots from the file at every write.
    FDataTable->EmptyTable();
    // No other process reads a temporary table's files (a canned result emptied for each run of its
    // statement): its headers reach the disk with its next flush, when it must.
    if (FDataTable->Temporary())
      FDataTable->UpdateHeaderStamps({.Data = true, .Index = true, .Blob = true});
    else
      FDataTable->FlushBuffers({.ForceHeaders = {.Data = true, .Index = true, .Blob = true}});
    FTextParamsDirty = true;
    SynchLastUpdateStamps();
    ClearRange();
    RefreshRangeAndFilters();
    // An index with no entries left: the start is the empty position, which SetToBegin's moves and
    // record checks only reach by looking (a kept result is emptied so at every run).
    if (!IsPhysicalNavigation() && !ActiveFilterKeys() && FNavigator && FNavigator->RecordCount() == 0) {
      FOnSuccessorOfVanished = false;
      MakeEmpty();
    } else {
      SetToBegin();
    }
  } catch (...) {
    if (!wasOpen)
      CloseCursor(false);
    throw;
  }
  if (!wasOpen)
    CloseCursor(false);
}

void TDataCursor::DeleteTable() {
  if (FRemote)
    return FRemote->DeleteTable();
  CheckLocal();
  CheckTransaction();
  CheckNotOpen();
  std::string password;
  GetDataHeader(password);
  FDataDirectory.DeleteDataTable(CutTableName(FTableName));
}

void TDataCursor::RenameTable(const std::string& newTableName) {
  if (FRemote)
    return FRemote->RenameTable(newTableName);
  CheckLocal();
  CheckTransaction();
  CheckNotOpen();
  std::string password;
  GetDataHeader(password);
  const std::string name(TrimBlanks(newTableName));
  if (!IsPlainTableName(name))
    CheckError(QORVAN_OSEACCES);
  const TTableName newName = MakeTableName(name, DataEngine().DataExtension);
  if (FDataDirectory.DataTableExists(newName, false, false)) {
    TErrorContext context;
    context.TableName = name;
    context.DatabaseName = ProperDataDirectoryName();
    RaiseError(QORVAN_TABLEEXISTS, context);
  }
  FDataDirectory.RenameDataTable(CutTableName(FTableName), FDataDirectory, newName, false);
}

int64_t TDataCursor::GetBlobSpaceUsed() {
  CheckLocal();
  if (!FIsOpen) {
    OpenCursor();
    TCloseAtExit close(*this);
    return GetBlobSpaceUsed();
  }
  TBlobFile* blob = FDataTable->BlobFile();
  if (!blob || BlobFieldCount() == 0)
    return 0;
  TCursorReadBracket bracket(*this);
  const int64_t blockSize = blob->BlobBlockSize();
  const int64_t blockData = blob->BufferSize();
  const int32_t blocksUsed = blob->IOBlocksUsed();
  TDataFile& data = FDataTable->DataFile();
  int64_t total = 0;
  std::vector<uint8_t> record(FRecordSize);
  const int32_t records = data.IOBlocksUsed();
  for (int32_t number = 1; number <= records; ++number) {
    TBuffer* buffer = nullptr;
    data.GetBuffer(this, 0, number, true, kDirectionForward, buffer);
    std::memcpy(record.data(), buffer->Buffer(), std::min<size_t>(record.size(), buffer->Size()));
    data.PutBuffer(buffer);
    for (const TFieldDefinition& field : FFieldDefinitions) {
      if (field.DataType != dtBlob || FieldIsNull(field, record.data()))
        continue;
      const int32_t first = GetBlobReference(field, record.data());
      if (first <= 0 || first > blocksUsed)
        continue;
      TBuffer* head = nullptr;
      blob->GetBuffer(this, 0, first, false, kDirectionNone, head);
      const int64_t length = static_cast<TBlock*>(head)->TotalLength();
      blob->PutBuffer(head);
      if (length > 0)
        total += (length + blockData - 1) / blockData * blockSize;
    }
  }
  // The free chain, cut at the file's block count should it loop.
  int32_t next = blob->GetHeader().NextFreeBlock;
  for (int32_t walked = 0; next > 0 && next <= blocksUsed && walked < blocksUsed; ++walked) {
    TBuffer* block = nullptr;
    blob->GetBuffer(this, 0, next, false, kDirectionNone, block);
    next = static_cast<TBlock*>(block)->NextNumber();
    blob->PutBuffer(block);
    total += blockSize;
  }
  return total;
}

} // namespace qorvan
