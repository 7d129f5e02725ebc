/*
 * Keeps a table's header, field definitions and fixed-length records in one file, on top of a
 * buffered-file base class. Changes go to the in-memory header or a cached record first; the Write
 * methods carry them to disk, enciphering a copy when the table is encrypted. ReadHeader puts the
 * disk's header in place of the one in memory, so counter changes last only once WriteHeader has
 * run. Replacing or dropping the field definitions moves a stamp, by which callers see that what
 * they derived is stale. Locks are byte ranges placed by the environment's lock layout.
 */
#include "engine/storage/data_file.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/clock.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/locale_compare.h"
#include "engine/storage/lock_layout.h"
#include "engine/storage/storage_environment.h"
#include "engine/storage/table_file_header.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>

namespace qorvan {

namespace {

TLockLayout EngineLayout() {
  return StorageEnvironment().FileLockLayout();
}

} // namespace

// ---- TRecord ----

TRecord::TRecord(TDataFile& owner) : TBuffer(owner) {
}

TRecord::TRecord(TDataFile& owner, uint8_t* bytes) : TBuffer(owner, bytes) {
}

TDataFile& TRecord::DataFile() const {
  // The cast holds because both constructors take a TDataFile as the owner.
  return static_cast<TDataFile&>(BufferedFile());
}

void TRecord::Copy(const TBuffer& toCopy) {
  TBuffer::Copy(toCopy);
}

void TRecord::Read(uint8_t* readBuffer) {
  if (!MayRefresh())
    return;
  // Deciphers in place over the whole I/O block, the length Write enciphers, so it has to come
  // before the copy into the record.
  if (DataFile().Encrypted())
    DataFile().DataTable().DecryptBuffer(readBuffer, DataFile().IOBlockSize());
  std::memcpy(Buffer(), readBuffer, Size());
  SetDirty(false);
}

void TRecord::Write(uint8_t* writeBuffer) {
  const int32_t blockSize = DataFile().IOBlockSize();
  // A record shorter than the block is padded with zeros, so that no stale bytes of the write
  // buffer reach the disk: with 100 bytes held and a block of 104, the last 4 are cleared.
  const int32_t held = std::min(Size(), blockSize);
  std::memcpy(writeBuffer, Buffer(), static_cast<size_t>(held));
  std::memset(writeBuffer + held, 0, static_cast<size_t>(blockSize - held));
  // Only the write buffer is enciphered; the cached record stays readable.
  if (DataFile().Encrypted())
    DataFile().DataTable().EncryptBuffer(writeBuffer, DataFile().IOBlockSize());
  ClearWriteState();
}

void TRecord::SetStatus(uint8_t value) {
  Buffer()[record_layout::kStatus] = value;
  SetDirty();
}

int32_t TRecord::NextFreeNumber() const {
  // The same four bytes hold the free-chain link in a deleted record and the original number in an
  // active one, so the status decides whether they are a link.
  return Status() == record_layout::kDeleted ? GetInt32(Buffer() + record_layout::kNumber) : 0;
}

void TRecord::SetNextFreeNumber(int32_t value) {
  PutInt32(Buffer() + record_layout::kNumber, value);
  SetDirty();
}

int32_t TRecord::OriginalNumber() const {
  return GetInt32(Buffer() + record_layout::kNumber);
}

// Overwrites the bytes that hold the link of a deleted record, so it must not be called on a
// record that is still in the free chain.
void TRecord::SetOriginalNumber(int32_t value) {
  PutInt32(Buffer() + record_layout::kNumber, value);
  ForgetOnDisk();
}

int32_t TRecord::ID() const {
  return GetInt32(Buffer() + record_layout::kRecordID);
}

void TRecord::SetID(int32_t value) {
  PutInt32(Buffer() + record_layout::kRecordID, value);
  SetDirty();
}

TFileDigest TRecord::Hash() const {
  TFileDigest hash;
  std::memcpy(hash.data(), Buffer() + record_layout::kHash, hash.size());
  return hash;
}

void TRecord::SetHash(const TFileDigest& value) {
  std::memcpy(Buffer() + record_layout::kHash, value.data(), value.size());
  SetDirty();
}

// ---- TDataFile: life cycle ----

TDataFile::TDataFile(TSharedFileLists& fileLists, TTableFileHost& dataTable)
    : TBufferedFile(fileLists, dataTable), FRecordIDField(RecordIDFieldDefinition()),
      FRecordHashField(RecordHashFieldDefinition()) {
}

TDataFile::~TDataFile() = default;

void TDataFile::NewDefinitionsStamp() {
  // One counter for the whole process: a file made where a freed one lay never shows its stamp.
  static std::atomic<uint64_t> last{0};
  // fetch_add returns the value before the addition, so the first stamp is 1 and 0 is left to a
  // file whose definitions were never touched. Relaxed order is enough: only the uniqueness of the
  // number matters.
  FDefinitionsStamp = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TDataFile::CreateFile() {
  TBufferedFile::CreateFile();
  StartTableHeader(FHeader);
  // NextEndingRecord is the number the next appended record gets, so 1 stands for a file without
  // records.
  FHeader.NextEndingRecord = 1;
  FFieldDefinitions.clear();
  NewDefinitionsStamp();
}

void TDataFile::OpenFile() {
  TBufferedFile::OpenFile();
  ChangedBlocks().Forget();
  FHeader = TDataHeader();
  FFieldDefinitions.clear();
  NewDefinitionsStamp();
  try {
    // The order matters: the header's field count is checked before it sizes the read of the
    // definitions, and the password is checked before they are deciphered.
    ReadHeader();
    CheckFormat();
    if (FHeader.Encrypted)
      DataTable().CheckTablePassword(FHeader.Digest);
    ReadFieldDefinitions();
  } catch (...) {
    // A failure at any of these steps closes the file again before the original exception goes on
    // to the caller.
    CloseFile();
    throw;
  }
  InitializeBuffers();
}

void TDataFile::CheckFormat() {
  if (const uint16_t error = TableHeaderFormatError(FHeader.VersionNum, FHeader.FileSignature))
    Raise(error);
  // Bounds the header size worked out next and the buffer that ReadFieldDefinitions allocates.
  if (FHeader.FieldCount > kMaxFieldCount)
    Raise(QORVAN_HEADERCORRUPT);
  // Every definition must be in the file; a record length of 0 with fields cannot be a table.
  if (GetHeaderSize() > GetSize() || (FHeader.FieldCount > 0 && FHeader.RecordLength == 0))
    Raise(QORVAN_HEADERCORRUPT);
}

void TDataFile::CloseFile() {
  FFieldDefinitions.clear();
  NewDefinitionsStamp();
  ChangedBlocks().Forget();
  TBufferedFile::CloseFile();
}

// ---- Definitions ----

void TDataFile::SetFieldDefinitions(const std::vector<TFieldDefinition>& definitions) {
  // Tested before anything is changed, so too many fields leave the old definitions in place.
  if (definitions.size() > static_cast<size_t>(kMaxFieldCount))
    Raise(QORVAN_FLDLIMIT);
  FFieldDefinitions.clear();
  NewDefinitionsStamp();
  FHeader.FieldCount = static_cast<uint16_t>(definitions.size());
  FHeader.BlobFieldCount = 0;
  MarkHeaderDirty();
  // The layout is worked out on a copy; the caller's definitions stay as they were passed.
  std::vector<TFieldDefinition> laidOut = definitions;
  for (const TFieldDefinition& field : laidOut) {
    if (field.DataType == dtBlob && ++FHeader.BlobFieldCount > kMaxBlobFieldCount)
      Raise(QORVAN_BLOBLIMIT);
  }
  // The length stays in 64 bits until it has passed the limit. Narrowed to 16 bits first, 65540
  // would become 4 and slip through.
  const int64_t recordLength = LayOutFields(laidOut.data(), laidOut.size());
  if (recordLength > static_cast<int64_t>(record_layout::kMaxRecordLength))
    Raise(QORVAN_RECTOOBIG);
  FHeader.RecordLength = static_cast<uint16_t>(recordLength);
  for (const TFieldDefinition& field : laidOut)
    FFieldDefinitions.push_back(std::make_unique<TFieldDefinition>(field));
  FFieldsAreDirty = true;
}

void TDataFile::ReadFieldDefinitions() {
  const size_t bytes = field_definition::kSize * FHeader.FieldCount;
  FReadBuffer.assign(bytes, 0);
  {
    // Seek and Read rely on one file position, so the guard spans both and ends as soon as the
    // bytes are in.
    TFileSectionGuard guard(*this);
    Seek(data_header::kSize, 0);
    Read(FReadBuffer.data(), static_cast<int32_t>(bytes));
  }
  // WriteFieldDefinitions enciphers the definitions as one run, so they are deciphered as one run
  // before any is decoded.
  if (FHeader.Encrypted)
    DataTable().DecryptBuffer(FReadBuffer.data(), bytes);
  FFieldDefinitions.clear();
  NewDefinitionsStamp();
  for (size_t i = 0; i < FHeader.FieldCount; ++i) {
    auto field = std::make_unique<TFieldDefinition>(
        DecodeFieldDefinition(FReadBuffer.data() + i * field_definition::kSize));
    // Record buffers are read and written at these offsets: a field that does not lie inside the record
    // would take them past it. The size follows from the type; the stored one is not trusted.
    field->DataSize = FieldDataSize(field->DataType, field->SubType, field->Length);
    // Each field takes one byte more than its DataSize. In a record of 64 bytes, a field of size 4
    // can start at offset 59 at the latest: 59 + 1 + 4 = 64.
    if (field->Offset < record_layout::kFirstField ||
        field->Offset + 1 + field->DataSize > static_cast<int32_t>(FHeader.RecordLength)) {
      FReadBuffer.clear();
      FFieldDefinitions.clear();
      Raise(QORVAN_HEADERCORRUPT);
    }
    FFieldDefinitions.push_back(std::move(field));
  }
  FReadBuffer.clear();
  FFieldsAreDirty = false;
}

bool TDataFile::WriteFieldDefinitions() {
  if (!FFieldsAreDirty)
    return false;
  std::vector<uint8_t> bytes(field_definition::kSize * FFieldDefinitions.size(), 0);
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i)
    EncodeFieldDefinition(*FFieldDefinitions[i], bytes.data() + i * field_definition::kSize);
  if (FHeader.Encrypted)
    DataTable().EncryptBuffer(bytes.data(), bytes.size());
  // The range is announced before its bytes are overwritten, as CheckFields does before it
  // shortens the file.
  PrepareWrite(data_header::kSize, static_cast<int64_t>(bytes.size()));
  {
    TFileSectionGuard guard(*this);
    Seek(data_header::kSize, 0);
    Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  if (DataTable().ForceBufferFlush() && !Flush())
    Raise(QORVAN_WRITEERR);
  // Cleared only after the write, and the flush where one is demanded, have succeeded; an error
  // raised above leaves the definitions pending.
  FFieldsAreDirty = false;
  return true;
}

// ---- Header ----

void TDataFile::ReadHeader() {
  std::array<uint8_t, data_header::kSize> raw;
  ReadHeaderBytes(raw.data(), raw.size(), false);
  // Noted before FHeader is replaced, to be compared at the end. If this process counted an 11th
  // record without writing the header and the disk still says 10, the noted blocks are forgotten.
  const int32_t heldStamp = FHeader.UpdateStamp, heldCount = FHeader.RecordCount,
                heldEnding = FHeader.NextEndingRecord, heldFree = FHeader.NextFreeRecord;
  // Equal bytes save the decoding only. FHeader is replaced in either case, since setters may have
  // changed it after the last read.
  if (!FHasDecoded || raw != FDecodedBytes) {
    FDecodedHeader = DecodeDataHeader(raw.data());
    FDecodedHeader.IsDirty = false;
    FDecodedBytes = raw;
    FHasDecoded = true;
  }
  // Whatever this process changed in the header and has not written goes: the disk's header stands.
  FHeader = FDecodedHeader;
  // A moved stamp or other counts come from another process's commit (or undo this one's unwritten
  // changes): what this process noted no longer tells every changed record.
  if (FHeader.UpdateStamp != heldStamp || FHeader.RecordCount != heldCount ||
      FHeader.NextEndingRecord != heldEnding || FHeader.NextFreeRecord != heldFree)
    ChangedBlocks().Forget();
}

bool TDataFile::WriteHeader(bool forceHeader) {
  return WriteTableHeader(FHeader, forceHeader, data_header::kSize, false,
                          [](TDataHeader& header, uint8_t* raw) {
                            // The time is held with kLastUpdatedOffset taken off, and
                            // LastUpdated() adds it back. It is set just before encoding so that
                            // the bytes carry the time of this write.
                            header.LastUpdated = CurrentLocalDateTime() - kLastUpdatedOffset;
                            EncodeDataHeader(header, raw);
                          });
}

// The stamp is what ReadHeader in another process compares to notice that this one has committed
// changes.
void TDataFile::UpdateHeaderStamp() {
  AdvanceUpdateStamp(FHeader);
  DataTable().MarkWrittenTo();
}

// Resets the counters so that the next record is number 1 again. The field count, record length
// and definitions are not touched here, so the layout remains.
void TDataFile::ClearHeader() {
  TBufferedFile::ClearHeader();
  FHeader.UpdateStamp = 0;
  FHeader.NextFreeRecord = 0;
  FHeader.NextEndingRecord = 1;
  FHeader.LastRecordID = 0;
  FHeader.LastAutoIncID = 0;
  FHeader.RecordCount = 0;
  MarkHeaderDirty();
}

void TDataFile::UpdateHeader(int32_t newLocaleID, uint16_t newUserMajorVersion, uint16_t newUserMinorVersion,
                             bool newEncrypted, const TFileDigest& newDigest,
                             const std::string& newDescription, int32_t newIndexPageSize,
                             int32_t newBlobBlockSize, int32_t newLastAutoIncID) {
  FHeader.LocaleID = newLocaleID;
  FHeader.UserMajorVersion = newUserMajorVersion;
  FHeader.UserMinorVersion = newUserMinorVersion;
  FHeader.Encrypted = newEncrypted;
  FHeader.Digest = newDigest;
  // A longer description is cut without an error.
  FHeader.Description = newDescription.substr(0, kMaxDescriptionLength);
  FHeader.IndexPageSize = newIndexPageSize;
  FHeader.BlobBlockSize = newBlobBlockSize;
  FHeader.LastAutoIncID = newLastAutoIncID;
  MarkHeaderDirty();
}

// ---- Counters and sequences ----

void TDataFile::SetRecordCount(int32_t value) {
  // Set outright by repairs and rebuilds, which rewrite records without noting them.
  ChangedBlocks().Forget();
  // Setting the value already held leaves the header clean and spares a write; the other setters
  // of this section test for the same reason.
  if (FHeader.RecordCount != value) {
    FHeader.RecordCount = value;
    MarkHeaderDirty();
  }
}

// Unlike SetRecordCount, counting one record up or down keeps the noted changed blocks.
void TDataFile::IncRecordCount() {
  ++FHeader.RecordCount;
  MarkHeaderDirty();
}

void TDataFile::DecRecordCount() {
  --FHeader.RecordCount;
  MarkHeaderDirty();
}

int32_t TDataFile::GetNextFreeRecordNumber() const {
  // Deleted records are reused before the file grows. Numbers start at 1, so 0 can mark an empty
  // chain: with NextFreeRecord 0 and NextEndingRecord 8 the answer is 8, one past the 7 records
  // present.
  return FHeader.NextFreeRecord != 0 ? FHeader.NextFreeRecord : FHeader.NextEndingRecord;
}

void TDataFile::SetNextFreeRecordNumber(int32_t value) {
  if (FHeader.NextFreeRecord != value) {
    FHeader.NextFreeRecord = value;
    MarkHeaderDirty();
  }
}

void TDataFile::SetLastRecordID(int32_t value) {
  if (FHeader.LastRecordID != value) {
    FHeader.LastRecordID = value;
    MarkHeaderDirty();
  }
}

// The advance lives in memory until WriteHeader runs. A ReadHeader before that brings the old
// value back, and the same ID would be given out again.
int32_t TDataFile::GetNextRecordID() {
  FHeader.LastRecordID = NextSequenceValue(FHeader.LastRecordID);
  MarkHeaderDirty();
  return FHeader.LastRecordID;
}

void TDataFile::SetLastAutoIncID(int32_t value) {
  if (FHeader.LastAutoIncID != value) {
    FHeader.LastAutoIncID = value;
    MarkHeaderDirty();
  }
}

void TDataFile::SetLastBlobSignature(int32_t value) {
  if (FHeader.LastBlobSignature != value) {
    FHeader.LastBlobSignature = value;
    MarkHeaderDirty();
  }
}

int32_t TDataFile::GetNextBlobSignature() {
  FHeader.LastBlobSignature = NextSequenceValue(FHeader.LastBlobSignature);
  MarkHeaderDirty();
  return FHeader.LastBlobSignature;
}

// ---- Cache parameters ----

std::unique_ptr<TBuffer> TDataFile::NewBuffer() {
  return NewSlotBuffer<TRecord>(*this);
}

void TDataFile::BufferCorruptError() {
  Raise(QORVAN_FILECORRUPT);
}

void TDataFile::CheckFileLimits() {
  // Runs for every new record: the two limits only, not a copy of the whole lock layout.
  const TFileLimits limits = StorageEnvironment().FileLimits();
  // The count is tested before the new record is added, so it must be below its maximum, while a
  // size exactly at its maximum still passes.
  if (IOBlocksUsed() >= limits.MaximumNumRecords || GetFileSize() > limits.MaximumFileSize)
    Raise(QORVAN_TABLEFULL);
}

int32_t TDataFile::NewRecordsWithinLimits(int32_t wanted) {
  const TFileLimits limits = StorageEnvironment().FileLimits();
  const int64_t size = GetFileSize();
  // Besides refusing a full file, this keeps both differences below from going negative.
  if (wanted <= 0 || IOBlocksUsed() >= limits.MaximumNumRecords || size > limits.MaximumFileSize)
    return 0;
  // The k-th record after this one (from 0) passes while the file then holds fewer records than the
  // maximum and is no larger than the maximum size.
  int64_t allowed = std::min<int64_t>(wanted, int64_t(limits.MaximumNumRecords) - IOBlocksUsed());
  // The + 1 counts the record that starts at the current size. With a maximum of 1000, a size of
  // 900 and blocks of 40, 100 / 40 + 1 = 3 records pass, at sizes 900, 940 and 980; the next would
  // find 1020.
  if (IOBlockSize() > 0)
    allowed = std::min(allowed, (limits.MaximumFileSize - size) / IOBlockSize() + 1);
  return static_cast<int32_t>(allowed);
}

// The number of blocks in use is not stored on its own; GetIOBlocksUsed derives it from
// NextEndingRecord.
void TDataFile::IncIOBlocksUsed() {
  ++FHeader.NextEndingRecord;
  MarkHeaderDirty();
}

int32_t TDataFile::GetMaxBufferCount() {
  const TStorageBufferLimits limits = StorageEnvironment().BufferLimits();
  if (BufferSize() == 0)
    return std::max(1, limits.MaxDataBufferCount);
  // Each buffer is charged 44 bytes on top of its record: records of 956 bytes under a size limit
  // of 1000000 give 1000 buffers, unless the count limit is lower. A record larger than the whole
  // limit still gets one buffer.
  const int32_t count = limits.MaxDataBufferSize / (BufferSize() + 44);
  return std::max(1, std::min(count, limits.MaxDataBufferCount));
}

int32_t TDataFile::GetReadAheadCount() {
  // A quarter of the cache, but at least one record: a capacity of 3 would otherwise give 0.
  return std::max(1, BufferCapacity() / 4);
}

int32_t TDataFile::GetReadAheadBlocks(TBufferCursor* dataCursor, int direction, int32_t allowance) {
  return dataCursor ? dataCursor->ReadAheadRecords(allowance, direction) : 1;
}

// ---- Field look-ups ----

TFieldDefinition* TDataFile::GetFieldDefinitionByPos(int fieldIndex) {
  if (fieldIndex == -1)
    return &FRecordIDField;
  if (fieldIndex == -2)
    return &FRecordHashField;
  if (fieldIndex < 1 || fieldIndex > static_cast<int>(FFieldDefinitions.size()))
    return nullptr;
  // The pointer leads into this file's own definitions and dies when they are set, read again or
  // dropped on create, open or close; DefinitionsStamp moves each time.
  return FFieldDefinitions[fieldIndex - 1].get();
}

TFieldDefinition* TDataFile::GetFieldDefinitionByNumber(int fieldNum) {
  if (fieldNum == -1 || fieldNum == kRecordIDFieldNum)
    return &FRecordIDField;
  if (fieldNum == -2 || fieldNum == kRecordHashFieldNum)
    return &FRecordHashField;
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i)
    if (FFieldDefinitions[i]->FieldNum == fieldNum) {
      // Taken from the index at each hit, so the position is right whatever the definition held
      // before.
      FFieldDefinitions[i]->FieldPos = static_cast<uint16_t>(i + 1);
      return FFieldDefinitions[i].get();
    }
  return nullptr;
}

TFieldDefinition* TDataFile::GetFieldDefinitionByName(const std::string& nameOfField) {
  // The two hidden names are tried first, so a stored field with one of these names cannot be
  // reached by name.
  if (CompareTextIgnoreCase(nameOfField, "RecordID") == 0)
    return &FRecordIDField;
  if (CompareTextIgnoreCase(nameOfField, "RecordHash") == 0)
    return &FRecordHashField;
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i)
    if (CompareTextIgnoreCase(FFieldDefinitions[i]->FieldName, nameOfField) == 0) {
      FFieldDefinitions[i]->FieldPos = static_cast<uint16_t>(i + 1);
      return FFieldDefinitions[i].get();
    }
  return nullptr;
}

uint16_t TDataFile::GetFieldNumber(const std::string& nameOfField) {
  TFieldDefinition* field = GetFieldDefinitionByName(nameOfField);
  if (!field)
    return 0;
  // The hidden definitions are single members, so comparing addresses is enough to recognise them.
  if (field == &FRecordIDField)
    return kRecordIDFieldNum;
  if (field == &FRecordHashField)
    return kRecordHashFieldNum;
  return field->FieldPos;
}

// Type, length, decimals and offset in `buffer` are not taken over, so the fields keep their
// places in records already stored. An index outside the definitions is ignored without an error.
void TDataFile::UpdateFieldDefinitionByPos(int fieldIndex, const TFieldDefinition& buffer) {
  if (fieldIndex < 1 || fieldIndex > static_cast<int>(FFieldDefinitions.size()))
    return;
  TFieldDefinition& field = *FFieldDefinitions[fieldIndex - 1];
  NewDefinitionsStamp();
  field.FieldNum = buffer.FieldNum;
  field.FieldName = buffer.FieldName;
  field.SubType = buffer.SubType;
  field.Description = buffer.Description;
  field.Required = buffer.Required;
  field.Minimum = buffer.Minimum;
  field.Maximum = buffer.Maximum;
  field.Default = buffer.Default;
  FFieldsAreDirty = true;
}

// ---- Locks ----

bool TDataFile::LockRecord(int32_t recordToLock) {
  // A record locks one byte, counted down from RecordLockByte: with that at 1000, record 3 locks
  // byte 997.
  return LockRegion(EngineLayout().RecordLockByte - recordToLock, 1, true);
}

bool TDataFile::UnlockRecord(int32_t recordToUnlock) {
  return LockRegion(EngineLayout().RecordLockByte - recordToUnlock, 1, false);
}

// The run starts at the byte of the last record: with a base of 1000, records 3 to 5 lock the 3
// bytes from 995. An empty range gives false.
bool TDataFile::LockRecords(int32_t first, int32_t last) {
  // Higher record numbers lock lower bytes.
  return first <= last && LockRegionRun(EngineLayout().RecordLockByte - last, int64_t(last) - first + 1);
}

bool TDataFile::UnlockRecords(int32_t first, int32_t last) {
  // Higher record numbers lock lower bytes.
  return first <= last && UnlockRegionRun(EngineLayout().RecordLockByte - last, int64_t(last) - first + 1);
}

bool TDataFile::UnlockRecordSet(const std::vector<int32_t>& records) {
  // Higher record numbers lock lower bytes: the offsets ascend as the records descend.
  std::vector<int64_t> offsets;
  offsets.reserve(records.size());
  // Walking from the back gives ascending offsets: records 2, 5 and 9 with a base of 1000 become
  // 991, 995 and 998.
  for (auto record = records.rbegin(); record != records.rend(); ++record)
    offsets.push_back(EngineLayout().RecordLockByte - *record);
  return UnlockRegionBytes(offsets);
}

// Takes the bytes of records 1 to RecordLockRange in one region, so it conflicts with a lock that
// another handle holds on any of them. A base of 1000 and a range of 100 give bytes 900 to 999.
bool TDataFile::LockTable() {
  const TLockLayout layout = EngineLayout();
  return LockRegion(layout.RecordLockByte - layout.RecordLockRange, layout.RecordLockRange, true);
}

bool TDataFile::UnlockTable() {
  const TLockLayout layout = EngineLayout();
  return LockRegion(layout.RecordLockByte - layout.RecordLockRange, layout.RecordLockRange, false);
}

// Semaphores count down from their own base byte, as records do from theirs.
bool TDataFile::LockSemaphore(int32_t semaphoreToLock) {
  return LockRegion(EngineLayout().SemaphoreLockByte - semaphoreToLock, 1, true);
}

bool TDataFile::UnlockSemaphore(int32_t semaphoreToUnlock) {
  return LockRegion(EngineLayout().SemaphoreLockByte - semaphoreToUnlock, 1, false);
}

} // namespace qorvan
