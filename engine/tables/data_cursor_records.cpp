// Record operations of a cursor: field access, new records, validity, the current record, and the
// three writes with their triggers, error hook and retry. The file work is the record writer's.

#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_cursor.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/at_exit.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/cursor_filters.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/record_rules.h"
#include "engine/tables/record_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qorvan {

namespace {

constexpr uint8_t kBeforeInsert = 0, kAfterInsert = 1, kBeforeUpdate = 2, kAfterUpdate = 3, kBeforeDelete = 4,
                  kAfterDelete = 5;
constexpr uint8_t kInsertError = 0, kUpdateError = 1, kDeleteError = 3;
constexpr uint8_t kResponseFail = 0, kResponseAbort = 1, kResponseRetry = 2;
constexpr uint8_t kPessimistic = 0;

bool IsRecordIDField(int fieldNum) {
  return fieldNum == -1 || fieldNum == kRecordIDFieldNum;
}
bool IsRecordHashField(int fieldNum) {
  return fieldNum == -2 || fieldNum == kRecordHashFieldNum;
}

} // namespace

// After a write: the current record's key (or number) becomes the position, with the begin and end
// flags of that position (a deleted record leaves the cursor on the record after it).
static void PositionAfterWrite(TDataCursor& cursor, const TIndexKeyDescription* keys, int32_t number,
                               bool deleted) {
  if (cursor.IsPhysicalNavigation()) {
    if (deleted)
      cursor.SetToPhysicalRecord(number);
    else
      cursor.SetToWrittenPhysicalRecord(number);
  } else if (keys && cursor.IndexPos() != kTextIndexPos && cursor.RecordCount() > 0) {
    std::array<uint8_t, kMaxIndexKeySize> key; // GetKeyValues writes all KeySize bytes
    keys->GetKeyValues(cursor.CurrentRecord(), key.data());
    cursor.SetToKey(key.data(), true, false);
  } else {
    return cursor.RepositionCurrentRecord();
  }
  // The record after a deleted one is where a walk that deletes as it goes reads next: read it as a
  // forward step, so the blocks after it come in the same read instead of one read per record.
  cursor.RefreshCurrentRecord(deleted ? kDirectionForward : kDirectionNone);
  cursor.VerifyCurrentRecord(kDirectionNone);
}

TRecordWriter& TDataCursor::RecordWriter() {
  TIndexFile& index = IndexFile();
  if (!FRecordWriter || FRecordWriterTable != &index) {
    // A writer made for another index file takes its pending key batch along no further.
    if (FRecordWriter && FRecordWriter->KeyBatchActive()) {
      FRecordWriter->ApplyKeyBatch();
      FRecordWriter->DropKeyBatch();
    }
    FRecordWriter = std::make_shared<TRecordWriter>(FDataTable->DataFile(), index, FDataTable->BlobFile());
    FRecordWriterTable = &index;
    TTextIndexParams params;
    params.StopWords = TextStopWords();
    params.SpaceChars = TextSpaceChars();
    params.IncludeChars = TextIncludeChars();
    FRecordWriter->SetTextIndexParams(params);
  }
  FRecordWriter->SetRecordBlobs(FDataTable->HasBlobFields() ? &Blobs() : nullptr);
  return *FRecordWriter;
}

TFieldDefinition& TDataCursor::FieldFor(int fieldNum, bool usePhysicalFields) {
  // A live result maps its columns onto the table's fields; a filter reads the table's own.
  return usePhysicalFields ? GetPhysicalFieldDefinition(fieldNum) : GetFieldDefinition(fieldNum);
}

void TDataCursor::GetField(int fieldNum, const uint8_t* recordBuffer, uint8_t* fieldBuffer, bool& isBlank) {
  if (IsRecordIDField(fieldNum) || IsRecordHashField(fieldNum)) {
    isBlank = false;
    if (fieldBuffer)
      std::memcpy(fieldBuffer,
                  recordBuffer +
                      (IsRecordIDField(fieldNum) ? record_layout::kRecordID : record_layout::kHash),
                  IsRecordIDField(fieldNum) ? 4 : kMD5DigestSize);
    return;
  }
  GetFieldValue(GetFieldDefinition(fieldNum), recordBuffer, fieldBuffer, isBlank);
}

void TDataCursor::GetPhysicalField(int fieldNum, const uint8_t* recordBuffer, uint8_t* fieldBuffer,
                                   bool& isBlank) {
  GetField(fieldNum, recordBuffer, fieldBuffer, isBlank);
}

void TDataCursor::PutField(int fieldNum, uint8_t* recordBuffer, const uint8_t* fieldBuffer,
                           bool writeToExpressions, bool blobEmpty) {
  if (IsRecordIDField(fieldNum) || IsRecordHashField(fieldNum))
    return;
  const TFieldDefinition& field = GetFieldDefinition(fieldNum);
  if (field.ExpressionField && !writeToExpressions) {
    // Its value follows from the record's other fields; a write would be lost without a word.
    TErrorContext context;
    context.TableName = ProperTableName();
    context.DatabaseName = ProperDataDirectoryName();
    context.FieldName = field.FieldName;
    RaiseError(QORVAN_INVALIDFLDTYPE, context);
  }
  PutFieldValue(field, recordBuffer, fieldBuffer, blobEmpty, LocaleID());
  if (!field.ExpressionField)
    CalculateFields(recordBuffer);
}

void TDataCursor::PutPhysicalField(int fieldNum, uint8_t* recordBuffer, const uint8_t* fieldBuffer,
                                   bool blobEmpty) {
  if (IsRecordIDField(fieldNum) || IsRecordHashField(fieldNum))
    return;
  const TFieldDefinition& field = GetFieldDefinition(fieldNum);
  if (field.ExpressionField)
    return;
  PutFieldValue(field, recordBuffer, fieldBuffer, blobEmpty, LocaleID());
}

void TDataCursor::ClearRecord(uint8_t* recordBuffer) const {
  std::memset(recordBuffer, 0, FRecordSize);
}

namespace {

TRecordFields StoredFields(const std::vector<TFieldDefinition>& definitions) {
  TRecordFields fields;
  for (const TFieldDefinition& field : definitions)
    if (!field.ExpressionField)
      fields.push_back(&field);
  return fields;
}

} // namespace

void TDataCursor::InitRecord(uint8_t* recordBuffer) {
  ClearRecord(recordBuffer);
  if (FHasDefaultValues)
    InitRecordDefaults(StoredFields(FFieldDefinitions), recordBuffer, FRecordSize, LocaleID());
  CalculateFields(recordBuffer);
}

void TDataCursor::CheckRecordValidity(const uint8_t* recordBuffer) {
  TErrorContext context;
  context.TableName = ProperTableName();
  context.DatabaseName = ProperDataDirectoryName();
  qorvan::CheckRecordValidity(StoredFields(FFieldDefinitions), recordBuffer, LocaleID(), context);
}

TMD5Digest TDataCursor::CalcRecordHash(const uint8_t* recordBuffer) const {
  // A remote cursor has no table here to lay the record out by: the server sends each record with
  // the hash it keeps for it.
  if (FRemote)
    return GetRecordHash(recordBuffer);
  std::vector<uint8_t> bytes;
  GetRecordHashBytes(recordBuffer, bytes);
  static const uint8_t kNothing = 0;
  return MD5Buffer(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
}

void TDataCursor::GetRecordHashBytes(const uint8_t* recordBuffer, std::vector<uint8_t>& bytes) const {
  const size_t physical = FDataTable->DataFile().GetHeader().RecordLength;
  qorvan::GetRecordHashBytes(FFieldDefinitions, recordBuffer, physical, FDataTable->HasBlobFields(),
                             FResultSet, bytes);
}

namespace {

// Where the stored fields' bytes end: a record's length is rounded up past them, and the bytes of
// that rounding count as zeros in its hash.
size_t FieldBytesEnd(const std::vector<TFieldDefinition>& fields, size_t physical) {
  if (fields.empty())
    return record_layout::kFirstField;
  const TFieldDefinition& last = fields.back();
  return std::min(physical, static_cast<size_t>(last.Offset) + 1u + last.DataSize);
}

} // namespace

bool TDataCursor::RecordHashBytesInPlace() const {
  const size_t physical = FDataTable->DataFile().GetHeader().RecordLength;
  return physical <= FRecordSize &&
         RecordHashBytesLieInRecord(FFieldDefinitions, FieldBytesEnd(FFieldDefinitions, physical),
                                    FDataTable->HasBlobFields(), FResultSet);
}

std::string_view TDataCursor::RecordHashBytes(const uint8_t* recordBuffer, bool inPlace,
                                              std::vector<uint8_t>& scratch) const {
  const size_t first = record_layout::kFirstField;
  const size_t physical = FDataTable->DataFile().GetHeader().RecordLength;
  // The fields lie end to end; the rounding after them is taken where it lies only while it holds
  // the zeros the hash reads there (a record made by InitRecord and written field by field does).
  if (inPlace && std::all_of(recordBuffer + FieldBytesEnd(FFieldDefinitions, physical),
                             recordBuffer + physical, [](uint8_t byte) { return byte == 0; }))
    return std::string_view(reinterpret_cast<const char*>(recordBuffer) + first, physical - first);
  GetRecordHashBytes(recordBuffer, scratch);
  return std::string_view(reinterpret_cast<const char*>(scratch.data()), scratch.size());
}

uint16_t TDataCursor::GetCurrentRecord(uint8_t* recordBuffer, bool lockIt) {
  if (FRemote)
    return FRemote->GetCurrentRecord(recordBuffer, lockIt);
  TCursorReadBracket bracket(*this);
  const bool bof = IsBOF(), eof = IsEOF();
  if (lockIt && !(bof && eof)) {
    FLastRecord = FCurrentRecord;
    const int32_t number = PhysicalRecordNumber();
    const bool pessimistic = DataSession().LockProtocol() == kPessimistic;
    if (pessimistic)
      LockRecord(number);
    RefreshCurrentRecord(kDirectionNone);
    if (!FExclusive && (!SameMD5Digest(GetRecordHash(recordBuffer), GetRecordHash(FCurrentRecord.data())) ||
                        GetRecordStatus(FCurrentRecord.data()) == record_layout::kDeleted)) {
      if (pessimistic)
        UnlockRecord(number);
      CheckError(QORVAN_KEYORRECDELETED);
    }
  }
  if (bof && eof) {
    ClearRecord(recordBuffer);
    return QORVAN_NOCURRREC;
  }
  if (bof || eof) {
    ClearRecord(recordBuffer);
    return bof ? QORVAN_BOF : QORVAN_EOF;
  }
  std::memcpy(recordBuffer, FCurrentRecord.data(), FRecordSize);
  return 0;
}

uint16_t TDataCursor::CloneCurrentRecord(uint8_t* recordBuffer) {
  if (FRemote)
    return FRemote->CloneCurrentRecord(recordBuffer);
  TCursorReadBracket bracket(*this);
  RefreshCurrentRecord(kDirectionNone);
  VerifyCurrentRecord(kDirectionNone);
  if (IsBOF() && IsEOF())
    return QORVAN_NOCURRREC;
  ClearRecord(recordBuffer);
  std::vector<uint8_t> source = FCurrentRecord;
  for (uint16_t pos = 1; pos <= FFieldCount; ++pos) {
    const TFieldDefinition& field = FFieldDefinitions[pos - 1u];
    if (FieldIsNull(field, source.data()) || (field.DataType == dtInteger && field.SubType == stAutoInc))
      continue;
    if (field.DataType != dtBlob) {
      std::memcpy(recordBuffer + field.Offset, source.data() + field.Offset, field.DataSize + 1u);
      continue;
    }
    int32_t size = 0;
    OpenBlob(pos, source.data(), kBlobReadMode, size, {.UsePhysicalFields = true, .SystemBlob = true});
    TAtExit closeSource([&] { FreeBlob(pos, source.data(), true, true); });
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    int32_t actual = 0;
    GetBlob(pos, source.data(), 0, bytes.data(), size, actual, true);
    int32_t newSize = 0;
    OpenBlob(pos, recordBuffer, kBlobReadWriteMode, newSize, {.UsePhysicalFields = true});
    PutBlob(pos, recordBuffer, 0, bytes.data(), actual, true);
  }
  return 0;
}

template <typename BeforeTrigger, typename Steps>
void TDataCursor::RunRecordWrite(uint8_t errorType, int32_t recordNumber, uint8_t* recordBuffer,
                                 const BeforeTrigger& beforeTrigger, const Steps& steps) {
  for (;;) {
    if (!FSuppressTriggers)
      beforeTrigger();
    try {
      steps();
      return;
    } catch (const std::exception& error) {
      if (FSuppressTriggers)
        throw;
      uint8_t response = kResponseFail;
      DataEngine().Hooks().Error(errorType, &DataSession(), &FDataDirectory, this, recordNumber, recordBuffer,
                                 error, response);
      if (response == kResponseAbort)
        return;
      if (response != kResponseRetry)
        throw;
    }
  }
}

void TDataCursor::AppendRecord(uint8_t* recordBuffer, const TAppendRecordOptions& appendOptions) {
  if (FRemote) {
    if (FReadOnly)
      CheckError(QORVAN_OSEACCES);
    return FRemote->AppendRecord(recordBuffer, appendOptions.RefreshFilter);
  }
  if (FReadOnly)
    CheckError(QORVAN_OSEACCES);
  TAtExit clearLast([&] { std::fill(FLastRecord.begin(), FLastRecord.end(), 0); });
  const auto before = [&] {
    std::fill(FLastRecord.begin(), FLastRecord.end(), 0);
    DataEngine().Hooks().Trigger(kBeforeInsert, &DataSession(), &FDataDirectory, this, -1, recordBuffer,
                                 FLastRecord.data());
  };
  {
    RunRecordWrite(kInsertError, -1, recordBuffer, before, [&] {
      IndexFile().SetPageCursor(this);
      TCursorWriteBracket bracket(*this);
      TRecordWriter& writer = RecordWriter();
      const int32_t slot = FDataTable->DataFile().GetNextFreeRecordNumber();
      // Inside a transaction the new record stays out of other processes' sight until the commit and
      // the transaction's lock keeps other writers out, so the slot needs no lock of its own (one
      // would be held until the commit: a lock per appended record).
      const bool lockSlot = !InTransaction();
      if (lockSlot)
        LockRecord(slot);
      TAtExit unlockSlot([&] {
        if (lockSlot)
          UnlockRecord(slot);
      });
      TAppendOptions options;
      options.SetRecordHash = appendOptions.SetRecordHash;
      options.SkipKeyChecks = appendOptions.SkipKeyChecks;
      options.SkipAutoInc = appendOptions.SkipAutoInc;
      options.CopyRecordNo = appendOptions.CopyRecordNo;
      options.UniqueCheck = appendOptions.UniqueCheck;
      options.SuppressRecordIDs = FSuppressRecordIDs;
      options.CachedUpdates = FCachedUpdates;
      options.IsResultSet = FResultSet;
      // The position after the write stands on the current index's entry of the new record.
      if (FKeys && FIndexPos != kTextIndexPos && !IsPhysicalNavigation())
        options.KeyBackOf = FIndexPos;
      // A long transaction's appends would each descend every index at a random key; the non-unique
      // ones take their entries sorted, once something needs them or the transaction commits.
      options.KeysMayWait = InTransaction() && !FCachedUpdates;
      // The scratch record is free here: only the delete's after-trigger uses it, and no trigger runs
      // between here and the copy below.
      std::vector<uint8_t>& stored = FScratchRecord;
      std::copy(recordBuffer, recordBuffer + FRecordSize, stored.begin());
      const int32_t number = writer.Append(stored.data(), options);
      if (FHasAutoIncFields)
        DataSession().SessionLastAutoInc = FDataTable->DataFile().GetLastAutoIncID();
      ForgetHeldRecord();
      std::memcpy(FCurrentRecord.data(), stored.data(), writer.RecordLength());
      CalculateFields(FCurrentRecord.data());
      PutRecordNo(recordBuffer, number);
      FCurRecordNumber = number;
      FlushBuffers({.ForceHeaders = {.Data = true, .Index = true, .Blob = writer.BlobHeaderChanged()}});
      RefreshAfterRecordWrite(number, FCurrentRecord.data(), nullptr, false);
      HoldWrittenRecord(number);
      // The record just copied is current; the insertion said where its entry went.
      if (!StandOnAppendedRecord(number, writer.InsertedEntry(FIndexPos), writer.InsertedKey(FIndexPos)))
        PositionAfterWrite(*this, Keys(), number, false);
      // The range and filter state is brought up to date after every write, since the record counts
      // depend on it; RefreshFilter asks for nothing more.
      if (!FSuppressTriggers)
        DataEngine().Hooks().Trigger(kAfterInsert, &DataSession(), &FDataDirectory, this, number,
                                     FCurrentRecord.data(), FLastRecord.data());
    });
  }
}

bool TDataCursor::AppendsGathered() const {
  // The batch first: a result of a row or two (a key lookup) gathers none, and asks nothing more.
  return FRecordWriter && FRecordWriter->InsertBatchActive() && !FReadOnly && FSuppressTriggers &&
         FExclusive && !InTransaction() && FRecordWriterTable == &IndexFile() && IsPhysicalNavigation() &&
         !(FFilters && FFilters->AnyActive()) && !FCachedUpdates && !FDataTable->HasBlobFields();
}

void TDataCursor::PutGatheredRecordHashes(uint8_t* const* recordBuffers, size_t count) {
  CheckLocal();
  RecordWriter().PutRecordHashes(recordBuffers, count, FResultSet);
}

TAppendOptions TDataCursor::GatheredAppendOptions(bool setRecordHash) const {
  TAppendOptions options;
  options.SetRecordHash = setRecordHash;
  options.SkipKeyChecks = true;
  options.SkipAutoInc = true;
  options.SuppressRecordIDs = FSuppressRecordIDs;
  options.IsResultSet = FResultSet;
  return options;
}

void TDataCursor::AppendGatheredRecords(uint8_t* const* recordBuffers, size_t count, int32_t* recordIDs,
                                        const uint8_t* const* primaryKeys) {
  if (count == 0)
    return;
  const TAppendOptions options = GatheredAppendOptions(false);
  if (!AppendsGathered() || !RecordWriter().AppendsRun(options)) {
    for (size_t i = 0; i < count; ++i)
      recordIDs[i] = AppendGatheredRecord(recordBuffers[i], false);
    return;
  }
  CheckLocal();
  // A batch grown past its bound is applied by the append, which then reads index pages.
  IndexFile().SetPageCursor(this);
  TRecordWriter& writer = RecordWriter();
  // The last row stored is current, as after its AppendGatheredRecord, also when a later one fails.
  const uint8_t* last = nullptr;
  TAtExit standOnLast([&] {
    if (last == nullptr)
      return;
    ForgetHeldRecord();
    std::memcpy(FCurrentRecord.data(), last, writer.RecordLength());
  });
  // The range, which no row of the run reads, is counted once after the last row stored, also when a
  // later one fails.
  auto recountAfterRun = [&] {
    if (last != nullptr)
      RefreshAfterAppendedRun();
  };
  const int32_t slotsWithinLimits = writer.RunSlotsWithinLimits(count);
  try {
    for (size_t i = 0; i < count; ++i) {
      uint8_t* record = recordBuffers[i];
      const int32_t number =
          writer.AppendRunRecord(record, options, static_cast<int64_t>(i) < slotsWithinLimits,
                                 primaryKeys != nullptr ? primaryKeys[i] : nullptr);
      if (FHasAutoIncFields)
        DataSession().SessionLastAutoInc = FDataTable->DataFile().GetLastAutoIncID();
      FGatheredAppend = number;
      last = record;
      RefreshAfterRunRecord(number, record);
      recordIDs[i] = GetRecordID(record);
    }
  } catch (...) {
    recountAfterRun();
    throw;
  }
  recountAfterRun();
}

int32_t TDataCursor::AppendGatheredRecord(uint8_t* recordBuffer, bool setRecordHash) {
  if (!AppendsGathered()) {
    AppendRecord(recordBuffer, {.SetRecordHash = setRecordHash, .SkipKeyChecks = true, .SkipAutoInc = true});
    return GetRecordID(CurrentRecord());
  }
  CheckLocal();
  // A batch grown past its bound is applied by the append, which then reads index pages.
  IndexFile().SetPageCursor(this);
  const TAppendOptions options = GatheredAppendOptions(setRecordHash);
  TRecordWriter& writer = RecordWriter();
  const int32_t number = writer.Append(recordBuffer, options);
  if (FHasAutoIncFields)
    DataSession().SessionLastAutoInc = FDataTable->DataFile().GetLastAutoIncID();
  FGatheredAppend = number;
  ForgetHeldRecord();
  std::memcpy(FCurrentRecord.data(), recordBuffer, writer.RecordLength());
  // The live-record set of physical order follows each record (a bit, unless it is still to be built).
  RefreshAfterRecordWrite(number, recordBuffer, nullptr, false);
  return GetRecordID(recordBuffer);
}

void TDataCursor::CatchUpGatheredAppends() {
  const int32_t number = FGatheredAppend;
  if (number == 0)
    return;
  FGatheredAppend = 0;
  CalculateFields(FCurrentRecord.data());
  FCurRecordNumber = number;
  FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
  HoldWrittenRecord(number);
  PositionAfterWrite(*this, Keys(), number, false);
}

void TDataCursor::ModifyRecord(uint8_t* recordBuffer, const TModifyRecordOptions& modifyOptions) {
  if (FRemote && !FReadOnly)
    return FRemote->ModifyRecord(recordBuffer, modifyOptions.UnlockIt, modifyOptions.RefreshFilter);
  if (FReadOnly)
    CheckError(QORVAN_OSEACCES);
  const int32_t number = PhysicalRecordNumber();
  TAtExit end([&] {
    if (!FSuppressTriggers && FDataTable->HasBlobFields() && FBlobs)
      FBlobs->Release(RecordWriter().Fields(), FLastRecord.data());
    std::fill(FLastRecord.begin(), FLastRecord.end(), 0);
  });
  const auto before = [&] {
    DataEngine().Hooks().Trigger(kBeforeUpdate, &DataSession(), &FDataDirectory, this, number, recordBuffer,
                                 FLastRecord.data());
  };
  const bool pessimistic = DataSession().LockProtocol() == kPessimistic;
  RunRecordWrite(kUpdateError, GetRecordNo(FLastRecord.data()), recordBuffer, before, [&] {
    IndexFile().SetPageCursor(this);
    TCursorWriteBracket bracket(*this);
    RefreshCurrentRecord(kDirectionNone);
    if (IsBOF() && IsEOF())
      CheckError(QORVAN_NOCURRREC);
    bool lockedHere = false;
    if (!pessimistic && !FExclusive) {
      if (!SameMD5Digest(GetRecordHash(FLastRecord.data()), GetRecordHash(FCurrentRecord.data())) ||
          GetRecordStatus(FCurrentRecord.data()) == record_layout::kDeleted)
        CheckError(QORVAN_KEYORRECDELETED);
      LockRecord(number);
      lockedHere = true;
    }
    TAtExit unlockRecord([&] {
      if (lockedHere)
        UnlockRecord(number);
    });
    TRecordWriter& writer = RecordWriter();
    TAppendOptions options;
    options.SkipKeyChecks = modifyOptions.SkipKeyChecks;
    options.SuppressRecordIDs = FSuppressRecordIDs;
    options.CachedUpdates = FCachedUpdates;
    options.IsResultSet = FResultSet;
    // The caller's buffer stays as it was: the writer stores into the scratch record (free here:
    // only appends and the delete's after-trigger use it).
    std::vector<uint8_t>& stored = FScratchRecord;
    stored.assign(recordBuffer, recordBuffer + FRecordSize);
    std::vector<uint8_t>& old = FOldRecord;
    old = FCurrentRecord;
    // Entries waiting for any index go in before the change, under the position as well.
    const bool keyBatch = writer.KeyBatchActive() || IndexFile().EntriesWait();
    const bool indexChanged = writer.Modify(number, old.data(), stored.data(), options);
    ForgetHeldRecord();
    std::memcpy(FCurrentRecord.data(), stored.data(), writer.RecordLength());
    CalculateFields(FCurrentRecord.data());
    FlushBuffers({.ForceHeaders = {.Data = true, .Index = indexChanged, .Blob = writer.BlobHeaderChanged()}});
    RefreshAfterRecordWrite(number, FCurrentRecord.data(), old.data(), false);
    if (!StayOnModifiedRecord(number, old.data(), keyBatch))
      PositionAfterWrite(*this, Keys(), number, false);
    // RefreshFilter asks for nothing more: the range and filter state follows every write.
    if (!FSuppressTriggers)
      DataEngine().Hooks().Trigger(kAfterUpdate, &DataSession(), &FDataDirectory, this, number,
                                   FCurrentRecord.data(), FLastRecord.data());
    if (modifyOptions.UnlockIt && pessimistic && FDataTable->RecordIsLocked(number))
      UnlockRecord(number);
  });
}

void TDataCursor::DeleteRecord(uint8_t* recordBuffer, bool refreshFilter) {
  if (FRemote && !FReadOnly)
    return FRemote->DeleteRecord(recordBuffer, refreshFilter);
  if (FReadOnly)
    CheckError(QORVAN_OSEACCES);
  FLastRecord = FCurrentRecord;
  const int32_t number = PhysicalRecordNumber();
  TAtExit end([&] {
    if (!FSuppressTriggers && FDataTable->HasBlobFields() && FBlobs)
      FBlobs->Release(RecordWriter().Fields(), FLastRecord.data());
    std::fill(FLastRecord.begin(), FLastRecord.end(), 0);
  });
  const auto before = [&] {
    FLastRecord = FCurrentRecord;
    ForgetHeldRecord(); // the trigger may write the buffer
    DataEngine().Hooks().Trigger(kBeforeDelete, &DataSession(), &FDataDirectory, this, number,
                                 FCurrentRecord.data(), FLastRecord.data());
  };
  RunRecordWrite(kDeleteError, number, recordBuffer, before, [&] {
    IndexFile().SetPageCursor(this);
    TCursorWriteBracket bracket(*this);
    if (IsBOF() && IsEOF()) {
      ClearRecord(recordBuffer);
      CheckError(QORVAN_NOCURRREC);
    }
    const int32_t current = PhysicalRecordNumber();
    // A record the edit locked already (pessimistic protocol) is not locked twice.
    if (!RecordIsLocked())
      LockRecord(current);
    TAtExit unlockRecord([&] {
      if (FDataTable->RecordIsLocked(current))
        UnlockRecord(current);
    });
    RefreshCurrentRecord(kDirectionNone);
    if (!FExclusive && (!SameMD5Digest(GetRecordHash(recordBuffer), GetRecordHash(FCurrentRecord.data())) ||
                        GetRecordStatus(FCurrentRecord.data()) == record_layout::kDeleted))
      CheckError(QORVAN_KEYORRECDELETED);
    TRecordWriter& writer = RecordWriter();
    std::vector<uint8_t>& old = FOldRecord;
    old = FCurrentRecord;
    writer.Delete(current, old.data(), FCachedUpdates);
    FlushBuffers({.ForceHeaders = {.Data = true, .Index = true, .Blob = writer.BlobHeaderChanged()}});
    RefreshAfterRecordWrite(current, old.data(), nullptr, true);
    PositionAfterWrite(*this, Keys(), current, true);
    (void)refreshFilter;
    std::fill(FScratchRecord.begin(), FScratchRecord.end(), 0);
    PutRecordNo(FScratchRecord.data(), current);
    if (!FSuppressTriggers)
      DataEngine().Hooks().Trigger(kAfterDelete, &DataSession(), &FDataDirectory, this, current,
                                   FScratchRecord.data(), FLastRecord.data());
  });
}

void TDataCursor::BeginIndexKeyBatch(bool inserts) {
  CheckLocal();
  RecordWriter().BeginKeyBatch(inserts, FResultSet);
}

void TDataCursor::ApplyIndexKeyBatch() {
  if (!FRecordWriter || !FRecordWriter->KeyBatchActive())
    return;
  IndexFile().SetPageCursor(this);
  TCursorWriteBracket bracket(*this);
  try {
    FRecordWriter->ApplyKeyBatch();
  } catch (...) {
    FRecordWriter->DropKeyBatch();
    throw;
  }
  FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
}

void TDataCursor::DropIndexKeyBatch() {
  if (FRecordWriter)
    FRecordWriter->DropKeyBatch();
}

void TDataCursor::BeginRecordHashBatch() {
  CheckLocal();
  RecordWriter().BeginHashBatch();
}

void TDataCursor::ApplyRecordHashBatch() {
  if (!FRecordWriter || !FRecordWriter->HashesWait())
    return;
  TCursorWriteBracket bracket(*this);
  FRecordWriter->ApplyHashBatch();
  FlushBuffers({.ForceHeaders = {.Data = true}});
}

void TDataCursor::EndRecordHashBatch() {
  if (!FRecordWriter)
    return;
  TAtExit end([this] { FRecordWriter->EndHashBatch(); });
  ApplyRecordHashBatch();
}

void TDataCursor::CancelRecord() {
  if (FRemote)
    return FRemote->CancelRecord();
  if (DataSession().LockProtocol() == kPessimistic && PhysicalRecordNumber() != 0 && RecordIsLocked())
    UnlockRecord(PhysicalRecordNumber());
  std::fill(FLastRecord.begin(), FLastRecord.end(), 0);
}

} // namespace qorvan
