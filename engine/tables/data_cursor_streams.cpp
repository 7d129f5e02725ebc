// Table streams: a cursor's records saved to, and added or applied from, a self-describing buffer
// (table_stream.h has the layout). The loader reads the caller's bytes in place and checks the count of
// remaining bytes before every item, so a damaged or hostile stream ends in error 11312, never in a read
// past its end.

#include "engine/tables/data_cursor.h"

#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/at_exit.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/silent_abort.h"
#include "engine/runtime/value_conversion.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/progress_steps.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/table_stream.h"
#include "engine/tables/remote_cursor.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace {

// Small items gather here and reach the output in steps of up to kStagingSize bytes.
class TStreamWriter {
public:
  // The writer keeps a reference to the caller's vector, so that vector must outlive it. Staged
  // bytes reach it only through Flush; there is no destructor that does this.
  explicit TStreamWriter(std::vector<uint8_t>& out) : FOut(out) {
    FStage.reserve(table_stream::kStagingSize);
  }

  // Items land in the order they were put: whatever would overflow the stage flushes it first, so
  // a block too large for staging can then go straight to the output without overtaking earlier
  // bytes. With 3 bytes of room left, a 4-byte item causes a flush and starts the empty stage.
  void Put(const void* bytes, size_t count) {
    if (FStage.size() + count > table_stream::kStagingSize)
      Flush();
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (count > table_stream::kStagingSize) {
      FOut.insert(FOut.end(), p, p + count);
      return;
    }
    FStage.insert(FStage.end(), p, p + count);
  }
  void PutByte(uint8_t value) { Put(&value, 1); }
  void PutWord(uint16_t value) {
    uint8_t bytes[2];
    PutFixed16(bytes, value);
    Put(bytes, 2);
  }
  void PutLong(int32_t value) {
    uint8_t bytes[4];
    PutInt32(bytes, value);
    Put(bytes, 4);
  }
  // Room for `count` bytes written straight into the output (the staged bytes go first).
  uint8_t* Reserve(size_t count) {
    Flush();
    // The returned pointer is good only until the output grows again, since a later insert or
    // resize may move the vector's storage. Fill it before the next Put or Flush.
    const size_t at = FOut.size();
    FOut.resize(at + count);
    return FOut.data() + at;
  }
  void Flush() {
    FOut.insert(FOut.end(), FStage.begin(), FStage.end());
    FStage.clear();
  }

private:
  std::vector<uint8_t>& FOut;
  std::vector<uint8_t> FStage;
};

// The caller's bytes, taken front to back; Take fails instead of running past the end.
class TStreamReader {
public:
  TStreamReader(const uint8_t* bytes, int64_t size) : FBytes(bytes), FSize(size < 0 ? 0 : size) {}
  bool AtEnd() const { return FPos >= FSize; }
  int64_t Position() const { return FPos; }
  int64_t Remaining() const { return FSize - FPos; }
  // Comparing with Remaining instead of adding to FPos avoids an overflow for huge counts. A
  // failed Take leaves the position alone, and a count of 0 succeeds even at the very end, which
  // is how empty names and empty BLOBs pass.
  const uint8_t* Take(int64_t count) {
    if (count < 0 || count > Remaining())
      return nullptr;
    const uint8_t* at = FBytes + FPos;
    FPos += count;
    return at;
  }

private:
  const uint8_t* FBytes;
  int64_t FSize;
  int64_t FPos = 0;
};

// A stream field's description and the cursor field (position) it loads into.
struct TStreamField {
  uint8_t DataType = 0;
  // Size as the stream states it; it tells how many bytes to take per value and may differ from
  // the target field's size.
  uint16_t DataSize = 0;
  uint8_t DataDecimals = 0;
  std::string Name;
  // Counted from 1, as the cursor's field methods expect, so indexing FFieldDefinitions needs a
  // subtraction of 1.
  int TargetPos = 0;
};

// Whether a (type, size) pair from a stream describes a value this engine can hold: fixed-size types
// must have their own size, text and bytes at least one byte.
bool SoundTypeAndSize(uint8_t dataType, uint16_t dataSize) {
  switch (dataType) {
  case dtBlob:
    // The size is not checked for a BLOB, because each BLOB value in the stream carries its own
    // length.
    return true;
  case dtString:
  case dtBytes:
  case dtVarBytes:
    return dataSize >= 1;
  default: {
    const uint16_t fixed = FieldDataSize(dataType, stPlain, 0);
    // The test against 0 matters on its own: a type without a fixed size would otherwise pass when
    // the stream also claims size 0.
    return fixed != 0 && fixed == dataSize;
  }
  }
}

// The cursor's index, range and position while a load or save works in physical order.
class TSavedOrder {
public:
  // With switchToPhysical false the object does nothing, neither here nor in the destructor, so
  // callers can declare it for each mode.
  TSavedOrder(TDataCursor& cursor, bool switchToPhysical) : FCursor(cursor), FActive(switchToPhysical) {
    if (!FActive)
      return;
    FIndexPos = cursor.IndexPos();
    FRange = cursor.RangeInEffect() && cursor.Navigator();
    if (FRange) {
      // Both keys are copied before the index changes, so restoring the range depends on these
      // bytes and not on what the navigator holds by then.
      FBegin.assign(cursor.Navigator()->BeginKey(), cursor.Navigator()->BeginKey() + cursor.KeySize());
      FEnd.assign(cursor.Navigator()->EndKey(), cursor.Navigator()->EndKey() + cursor.KeySize());
    }
    cursor.SetIndexPos(kPhysicalOrderPos);
  }
  ~TSavedOrder() {
    if (!FActive)
      return;
    // The cursor stays in physical order; the load's own outcome is what the caller hears of.
    BestEffortCleanup([&] {
      // The index comes back first, because the saved range keys belong to it; the range is then
      // set and activated, and only after that are filters refreshed and the record position found
      // again.
      FCursor.SetIndexPos(FIndexPos);
      if (FRange) {
        FCursor.SetBeginKey(FBegin.data());
        FCursor.SetEndKey(FEnd.data());
        FCursor.ActivateRange();
      }
      FCursor.RefreshRangeAndFilters();
      FCursor.RepositionCurrentRecord();
    });
  }
  TSavedOrder(const TSavedOrder&) = delete;
  TSavedOrder& operator=(const TSavedOrder&) = delete;

private:
  TDataCursor& FCursor;
  bool FActive;
  uint8_t FIndexPos = 0;
  bool FRange = false;
  std::vector<uint8_t> FBegin, FEnd;
};

} // namespace

// ---- Saving ----

void TDataCursor::SaveToStream(std::vector<uint8_t>& destBuffer, uint8_t mode, bool sendProgress) {
  if (FRemote)
    return FRemote->SaveToStream(destBuffer, mode, sendProgress);
  // Earlier contents of the buffer are dropped. If saving throws later, the buffer may hold an
  // incomplete stream.
  destBuffer.clear();
  // Changes mode and the prefixed mode both write a prefix per record; plain mode writes values
  // only. Changes mode alone walks the table in physical order.
  const bool changesOnly = mode == table_stream::kModeChanges;
  const bool prefixed = mode != table_stream::kModePlain;
  TSavedOrder order(*this, changesOnly);
  TStreamWriter out(destBuffer);

  const TMD5Digest& signature = DataEngine().SignatureDigest();
  out.Put(signature.data(), kMD5DigestSize);
  uint8_t version[8];
  PutInt64(version, table_stream::kEngineVersion);
  out.Put(version, sizeof version);
  out.PutWord(FFieldCount);
  for (uint16_t pos = 1; pos <= FFieldCount; ++pos) {
    const TFieldDefinition& field = FFieldDefinitions[pos - 1u];
    out.PutByte(field.DataType);
    out.PutWord(field.DataSize);
    out.PutByte(field.DataDecimals);
    // The length is stored in one byte, so at most 255 bytes of a name are written: a 300-byte
    // name is cut to 255, and length and bytes still agree.
    const size_t nameLength = std::min<size_t>(field.FieldName.size(), 255);
    out.PutByte(static_cast<uint8_t>(nameLength));
    out.Put(field.FieldName.data(), nameLength);
  }

  std::vector<uint8_t> record(FRecordSize);
  // Changes mode counts the physical records it scans, not those it writes. With 1000 used and 3
  // of them changed, progress still runs to 1000 while 3 records are saved.
  const int64_t total = changesOnly ? PhysicalRecordsUsed() : RecordCount();
  TProgressSteps progress([this](uint16_t percent) { DoProgress(percent); }, ProgressPercent(), total);
  int64_t done = 0;

  // Each record is an optional prefix of 4 + 4 + 16 + 1 = 25 bytes (number, ID, hash, status),
  // then for each field a flag byte and, if the flag is 1, the value.
  const auto writeRecord = [&] {
    if (prefixed) {
      out.PutLong(GetRecordNo(record.data()));
      out.PutLong(GetRecordID(record.data()));
      const TMD5Digest hash = GetRecordHash(record.data());
      out.Put(hash.data(), kMD5DigestSize);
      out.PutByte(GetRecordStatus(record.data()));
    }
    // A deleted record's BLOB chains are freed already; the loader reads no value of it anyway.
    const bool deleted = GetRecordStatus(record.data()) == record_layout::kDeleted;
    for (uint16_t pos = 1; pos <= FFieldCount; ++pos) {
      const TFieldDefinition& field = FFieldDefinitions[pos - 1u];
      const bool hasValue = !FieldIsNull(field, record.data()) && !(deleted && field.DataType == dtBlob);
      out.PutByte(hasValue ? 1 : 0);
      if (!hasValue)
        continue;
      if (field.DataType != dtBlob) {
        out.Put(FieldData(field, record.data()), field.DataSize);
        continue;
      }
      int32_t size = 0;
      // Opening the BLOB yields its size, which goes out ahead of the content. From here each path
      // has to reach FreeBlob, hence the catch block that frees and rethrows.
      OpenBlob(pos, record.data(), kBlobReadMode, size, {.SystemBlob = true});
      try {
        out.PutLong(size);
        // Reserve flushes the size just staged, so it stands before the content, and GetBlob then
        // fills the output directly without a copy in between.
        uint8_t* into = out.Reserve(static_cast<size_t>(size));
        int32_t actual = 0;
        GetBlob(pos, record.data(), 0, into, size, actual, false);
        // The size is already in the stream, so a shorter read must fail; otherwise the loader
        // would take following items for BLOB content.
        if (actual != size)
          CheckError(QORVAN_BLOBLIMIT);
      } catch (...) {
        FreeBlob(pos, record.data(), false, true);
        throw;
      }
      FreeBlob(pos, record.data(), false, true);
    }
  };

  if (changesOnly) {
    const int32_t used = PhysicalRecordsUsed();
    for (int32_t number = 1; number <= used; ++number) {
      ReadLockTable(); // SetCurrentRecord releases it
      SetCurrentRecord(number);
      // The record is copied out because writeRecord works on the local buffer, including its BLOB
      // handles, and not on the cursor's current record.
      std::memcpy(record.data(), FCurrentRecord.data(), FRecordSize);
      // Active records are passed over; records with another status, deleted ones included, are
      // what a changes stream carries.
      if (GetRecordStatus(record.data()) != record_layout::kActive)
        writeRecord();
      if (sendProgress)
        progress.Done(++done);
    }
  } else {
    // The other modes follow the cursor's own navigation from its beginning, and the loop ends at
    // the first result other than 0.
    SetToBegin();
    while (GetNextRecord(record.data()) == 0) {
      // The physical number is put into the buffer because the prefix takes its record number from
      // there.
      PutRecordNo(record.data(), PhysicalRecordNumber());
      writeRecord();
      if (sendProgress)
        progress.Done(++done);
    }
  }
  // The last staged bytes would be lost without this call.
  out.Flush();
  if (sendProgress)
    progress.Finish();
}

// ---- Loading ----

void TDataCursor::LoadFromStream(const uint8_t* sourceBuffer, int64_t sourceBufferSize, uint8_t mode,
                                 bool sendProgress, bool sendErrors) {
  if (FRemote)
    return FRemote->LoadFromStream(sourceBuffer, sourceBufferSize, mode, sendProgress, sendErrors);
  // An absent or empty source counts as a finished load with nothing to do, not as a damaged
  // stream.
  if (sourceBufferSize < 1 || !sourceBuffer) {
    if (sendProgress)
      DoProgress(100);
    return;
  }
  TStreamReader in(sourceBuffer, sourceBufferSize);
  // The checks below rely on RaiseError throwing: the code after a failed check goes on to use the
  // very pointer that was found null.
  const auto fail = [this](const char* what, const std::string& fieldName = std::string()) {
    TErrorContext context;
    context.TableName = ProperTableName();
    context.DatabaseName = ProperDataDirectoryName();
    context.FieldName = fieldName;
    context.Message = what;
    RaiseError(QORVAN_LOADSTREAMERROR, context);
  };

  const uint8_t* signature = in.Take(16);
  const TMD5Digest& own = DataEngine().SignatureDigest();
  // Two signatures are accepted: the engine's current one and the default one.
  if (!signature || (std::memcmp(signature, own.data(), 16) != 0 &&
                     std::memcmp(signature, kDefaultSignatureDigest.data(), 16) != 0))
    fail(table_stream::kInvalidSignature);
  const uint8_t* versionBytes = in.Take(8);
  if (!versionBytes)
    fail(table_stream::kInvalidVersion);
  const int64_t version = GetInt64(versionBytes);
  const uint8_t* countBytes = in.Take(2);
  // The limit is tested before the field list is allocated, so a false count cannot ask for more
  // than kMaxFields entries.
  if (!countBytes || GetFixed16(countBytes) > table_stream::kMaxFields)
    fail(table_stream::kInvalidFieldCount);
  const uint16_t fieldCount = GetFixed16(countBytes);
  // The version decides the layout: older streams give a field's size in one byte instead of two,
  // and lack the 16-byte hash in the record prefix.
  const bool wideSizes = version >= table_stream::kFirstWideSizeVersion;
  const bool hasHash = version >= table_stream::kFirstHashVersion;

  TProgressSteps progress([this](uint16_t percent) { DoProgress(percent); }, ProgressPercent(),
                          sourceBufferSize);
  std::vector<TStreamField> fields(fieldCount);
  for (TStreamField& field : fields) {
    // Each item is taken only if the one before it was there, so a single test of the last pointer
    // covers all five. With wide sizes a field named ID takes 1 + 2 + 1 + 1 + 2 = 7 bytes.
    const uint8_t* type = in.Take(1);
    const uint8_t* size = type ? in.Take(wideSizes ? 2 : 1) : nullptr;
    const uint8_t* decimals = size ? in.Take(1) : nullptr;
    const uint8_t* nameLength = decimals ? in.Take(1) : nullptr;
    const uint8_t* name = nameLength ? in.Take(*nameLength) : nullptr;
    if (!name)
      fail(table_stream::kInvalidFieldDefinitions);
    field.DataType = *type;
    field.DataSize = wideSizes ? GetFixed16(size) : *size;
    field.DataDecimals = *decimals;
    field.Name.assign(reinterpret_cast<const char*>(name), *nameLength);
    if (!SoundTypeAndSize(field.DataType, field.DataSize))
      fail(table_stream::kInvalidFieldDefinitions, field.Name);
    const TFieldDefinition& target = GetFieldDefinitionByName(field.Name);
    // The subtraction needs target to be a reference into FFieldDefinitions itself; a copy would
    // give nonsense. The third element has offset 2 and so position 3. Matching by name lets the
    // stream list fields in another order than the cursor.
    field.TargetPos = static_cast<int>(&target - FFieldDefinitions.data()) + 1;
    if (sendProgress)
      progress.Done(in.Position());
  }
  // A stream with field definitions but no records is valid and loads nothing; the cursor's order
  // is not touched yet.
  if (in.AtEnd()) {
    if (sendProgress)
      progress.Finish();
    return;
  }

  // Without fields and prefixes a record takes no bytes: the rest could never be used up.
  if (fields.empty() && mode == table_stream::kModePlain)
    fail(table_stream::kInvalidFieldCount);
  const bool changes = mode == table_stream::kModeChanges;
  const bool prefixed = mode != table_stream::kModePlain;
  // Declared before the restore guard and therefore destroyed after it: the refresh runs first,
  // then the saved index and range return. Swapping the declarations would reverse that.
  TSavedOrder order(*this, changes);
  const bool suppressed = FSuppressRecordIDs;
  // Only the prefixed mode suppresses record IDs, as it appends records with the IDs from the
  // stream. The guard below puts the old setting back even when a load throws.
  FSuppressRecordIDs = mode == table_stream::kModePrefixed;
  TAtExit restore([&] {
    FSuppressRecordIDs = suppressed;
    if (mode != table_stream::kModePrefixed) {
      BestEffortCleanup([&] { ForceRefresh(); });
    }
  });

  std::vector<uint8_t> record(FRecordSize);
  std::vector<uint8_t> old(FRecordSize);
  std::vector<uint8_t> value;
  // This is 25 bytes with a hash and 9 without; the status is the last byte in both cases.
  const size_t prefixSize = 4 + 4 + (hasHash ? 16 : 0) + 1;

  // Reads one record's values into `record` (not stored for a deleted record).
  const auto readValues = [&](bool deleted) {
    // Values of a deleted record are still checked and taken, since the position has to move past
    // them to reach the next record.
    for (const TStreamField& field : fields) {
      const TFieldDefinition& target = FFieldDefinitions[static_cast<size_t>(field.TargetPos) - 1];
      const uint8_t* notNull = in.Take(1);
      if (!notNull)
        fail(table_stream::kInvalidNullByte, target.FieldName);
      // Any flag byte other than 1 means null, and no value bytes follow it.
      if (*notNull != 1) {
        if (!deleted)
          PutField(field.TargetPos, record.data(), nullptr);
        continue;
      }
      if (target.DataType == dtBlob) {
        if (field.DataType != dtBlob)
          fail(table_stream::kInvalidDataValue, target.FieldName);
        const uint8_t* sizeBytes = in.Take(4);
        if (!sizeBytes)
          fail(table_stream::kInvalidBlobSize, target.FieldName);
        const int32_t size = GetInt32(sizeBytes);
        // A negative size makes Take return null and ends in the error below, while size 0 gives a
        // valid pointer and stores an empty BLOB.
        const uint8_t* content = in.Take(size);
        if (size < 0 || !content)
          fail(table_stream::kInvalidBlobData, target.FieldName);
        if (deleted)
          continue;
        int32_t newSize = 0;
        // The handle opened here stays open after the write so that the append or update can use
        // it; releaseBlobs in the record loop gives it back.
        OpenBlob(field.TargetPos, record.data(), kBlobReadWriteMode, newSize);
        TruncateBlob(field.TargetPos, record.data(), 0, false);
        PutBlob(field.TargetPos, record.data(), 0, content, size, false);
        continue;
      }
      if (field.DataType == dtBlob)
        fail(table_stream::kInvalidDataValue, target.FieldName);
      const uint8_t* bytes = in.Take(field.DataSize);
      if (!bytes)
        fail(table_stream::kInvalidDataValue, target.FieldName);
      if (deleted)
        continue;
      // One spare zero byte keeps text that a stream left unterminated inside the buffer.
      value.assign(std::max<size_t>({field.DataSize, target.DataSize, 513}) + 2, 0);
      // The buffer holds the larger of source size, target size and 513, plus 2, because
      // conversion happens in place. A 300-byte source for a 20-byte target gets 515 bytes, a
      // 1000-byte source 1002.
      std::memcpy(value.data(), bytes, field.DataSize);
      // Decimals alone do not trigger a conversion: with equal type and size the bytes are stored
      // as they came.
      if ((field.DataType != target.DataType || field.DataSize != target.DataSize) &&
          !ConvertDataValue(field.DataType, field.DataSize, field.DataDecimals, target.DataType,
                            target.DataSize, target.DataDecimals, value.data()))
        fail(table_stream::kInvalidDataValue, target.FieldName);
      // Text must end inside its field, whatever the stream held. For a size of 21, byte 20 is
      // cleared; for wide text of size 42, bytes 40 and 41, one whole character.
      if (target.DataType == dtString) {
        value[target.DataSize - 1u] = 0;
        if (target.SubType == stWideChar && target.DataSize >= 2)
          value[target.DataSize - 2u] = 0;
      }
      PutField(field.TargetPos, record.data(), value.data());
    }
  };

  while (!in.AtEnd()) {
    int32_t recordNumber = 0, recordID = 0;
    TMD5Digest hash{};
    uint8_t status = 0;
    if (prefixed) {
      const uint8_t* prefix = in.Take(static_cast<int64_t>(prefixSize));
      if (!prefix)
        fail(table_stream::kInvalidDataValue);
      recordNumber = GetInt32(prefix);
      recordID = GetInt32(prefix + 4);
      if (hasHash)
        std::memcpy(hash.data(), prefix + 8, 16);
      status = prefix[prefixSize - 1];
    }
    // The status matters only in changes mode; a prefixed load appends the record whatever its
    // status byte says.
    const bool deleted = changes && status == record_layout::kDeleted;
    // Clearing the buffer keeps values and BLOB handles of the previous record from leaking into
    // this one. A deleted record stays zero except for the ID and hash set later.
    std::fill(record.begin(), record.end(), 0);
    if (!deleted)
      InitRecord(record.data());
    // Runs at the end of each pass, on errors too, but not between retries, so a repeated attempt
    // still finds the BLOB handles opened by readValues.
    TAtExit releaseBlobs([&] { ReleaseBlobHandles(record.data(), false); });
    readValues(deleted);

    if (mode == table_stream::kModePlain) {
      AppendRecord(record.data());
    } else if (mode == table_stream::kModePrefixed) {
      PutRecordNo(record.data(), recordNumber);
      PutRecordID(record.data(), recordID);
      // Streams too old to carry a hash get one calculated from the loaded values. The append must
      // then leave it alone, hence SetRecordHash = false.
      PutRecordHash(record.data(), hasHash ? hash : CalcRecordHash(record.data()));
      AppendRecord(record.data(), {.SetRecordHash = false, .SkipAutoInc = true, .CopyRecordNo = true});
    } else if (!(deleted && recordNumber == 0)) {
      PutRecordID(record.data(), recordID);
      PutRecordHash(record.data(), hash);
      // Record number 0 means the record is new here, so it is inserted. Number 7 is a delete if
      // its status is deleted and an update otherwise. A deleted record numbered 0 was already
      // passed over, having nothing to remove.
      const uint8_t operation = recordNumber == 0 ? table_stream::kOperationInsert
                                : deleted         ? table_stream::kOperationDelete
                                                  : table_stream::kOperationUpdate;
      // Success leaves the loop by break, and so does a response to skip the change; only a retry
      // response comes round again, with retrying set to true.
      for (bool retrying = false;; retrying = true) {
        // Remembered before the attempt, so that the error path releases only a lock taken by this
        // attempt and not one held earlier.
        const bool lockedBefore = operation != table_stream::kOperationInsert && FDataTable &&
                                  FDataTable->RecordIsLocked(recordNumber);
        try {
          if (operation == table_stream::kOperationInsert) {
            AppendRecord(record.data());
          } else {
            ReadLockTable(); // SetCurrentRecord releases it
            // A record number the table no longer has is a record deleted meanwhile, never the
            // record the cursor stood on before.
            const bool present = recordNumber >= 1 && recordNumber <= PhysicalRecordsUsed();
            // Called even when the number is out of range, because this call releases the read
            // lock; raising the error first would leave the table locked.
            SetCurrentRecord(recordNumber);
            if (!present)
              CheckError(QORVAN_KEYORRECDELETED);
            if (operation == table_stream::kOperationDelete) {
              DeleteRecord(record.data());
            } else {
              // GetCurrentRecord works on a copy, so the incoming values in record are still
              // intact for ModifyRecord.
              old = record;
              CheckError(GetCurrentRecord(old.data(), true));
              ModifyRecord(record.data());
            }
          }
          break;
        } catch (const std::exception& error) {
          // A change that failed after locking its record gives the lock back, so that a retry can
          // take it again (inside the apply's transaction it stays kept until the end).
          if (!lockedBefore && operation != table_stream::kOperationInsert && FDataTable &&
              FDataTable->RecordIsLocked(recordNumber))
            UnlockRecord(recordNumber);
          // For an insert, or a number beyond the table's records, the callback sees an old record
          // of zeros; otherwise it gets the contents the table has now, read under a fresh lock.
          std::fill(old.begin(), old.end(), 0);
          if (operation != table_stream::kOperationInsert && recordNumber <= PhysicalRecordsUsed()) {
            ReadLockTable();
            SetCurrentRecord(recordNumber);
            std::memcpy(old.data(), FCurrentRecord.data(), FRecordSize);
          }
          // The callback receives record itself, not a copy, so values it corrects there are what
          // a retry applies.
          const uint8_t response =
              CacheError(recordNumber, record.data(), old.data(), error, operation, retrying);
          if (response == table_stream::kResponseFail)
            throw;
          if (response == table_stream::kResponseAbort)
            throw EAbort();
          // Any response other than fail, abort or retry gives up this one change and goes on with
          // the next record in the stream.
          if (response != table_stream::kResponseRetry)
            break;
        }
      }
    }
    // Progress is measured in bytes taken, against the size of the whole source.
    if (sendProgress)
      progress.Done(in.Position());
  }
  if (sendProgress)
    progress.Finish();
}

// ---- Cache errors ----

void TDataCursor::SetCacheErrorCallback(TClientData* clientData, TCacheErrorCallback callback) {
  // The callback has to be tested before the next line moves it away. Clearing it also drops the
  // client data.
  FCacheErrorClientData = callback ? clientData : nullptr;
  FCacheErrorCallback = std::move(callback);
}

// Asks the registered callback what to do about a failed change. The response starts as fail, so
// without a callback, or with one that leaves it untouched, the original error goes on to the
// caller of the load.
uint8_t TDataCursor::CacheError(int32_t recordNumber, uint8_t* recordBuffer, uint8_t* oldRecordBuffer,
                                const std::exception& error, uint8_t operationType, bool retrying) {
  uint8_t response = table_stream::kResponseFail;
  if (FCacheErrorCallback)
    FCacheErrorCallback(FCacheErrorClientData, recordNumber, FRecordSize, recordBuffer, oldRecordBuffer,
                        error, operationType, retrying, response);
  // Only BLOB handles on the old record are released here; those on the incoming record must
  // survive for a possible retry.
  if (FDataTable && FDataTable->HasBlobFields())
    ReleaseBlobHandles(oldRecordBuffer, false);
  return response;
}

} // namespace qorvan
