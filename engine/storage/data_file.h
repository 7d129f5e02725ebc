#pragma once

// The data file of a table (layout in data_file_format.h): a 512-byte header, the field definitions
// and fixed-length records numbered from 1, cached one record per TRecord buffer. The table object
// owns it; cursors read and change records through GetBuffer/PutBuffer; maintenance creates, checks
// and repairs it.
//
// Errors (all with the table and database names): 12035 wrong version, 12036 not a table or another
// signature, 8961 inconsistent header, 15878 missing locale, 9477 record too long, 9498 too many BLOB
// fields, 9479 table full, 8962 cache corruption, 9217/9218 failed transfers.

#include "engine/runtime/numbers.h"
#include "engine/storage/buffered_file.h"
#include "engine/storage/data_file_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TDataFile;

// One cached record. Status, next free number, ID and hash setters mark it dirty; OriginalNumber does
// not (cursors stamp it into every active record they read without causing a write).
class TRecord : public TBuffer {
public:
  explicit TRecord(TDataFile& owner);
  // The record's bytes are `bytes` (see TBufferedFile::NewSlotBuffer).
  TRecord(TDataFile& owner, uint8_t* bytes);

  void Copy(const TBuffer& toCopy) override;
  void Read(uint8_t* readBuffer) override;
  void Write(uint8_t* writeBuffer) override;

  uint8_t Status() const { return Buffer()[record_layout::kStatus]; }
  void SetStatus(uint8_t value);
  // The next record of the free chain; 0 unless the record is deleted.
  int32_t NextFreeNumber() const;
  void SetNextFreeNumber(int32_t value);
  int32_t OriginalNumber() const;
  void SetOriginalNumber(int32_t value);
  int32_t ID() const;
  void SetID(int32_t value);
  TFileDigest Hash() const;
  void SetHash(const TFileDigest& value);

private:
  // The owner (a long transaction holds one record per buffer: no second reference to it).
  TDataFile& DataFile() const;
};

class TDataFile : public TBufferedFile {
public:
  TDataFile(TSharedFileLists& fileLists, TTableFileHost& dataTable);
  ~TDataFile() override;

  // Creates the file: header zeroed, version 6, the engine's signature, NextEndingRecord 1, dirty.
  void CreateFile() override;
  // Opens and checks version, signature, field count and password; reads the definitions, each of
  // which must lie inside the record (8961 otherwise).
  void OpenFile() override;
  void CloseFile() override;

  // Used when a table is created: takes the definitions, counts BLOB fields and lays out the record.
  void SetFieldDefinitions(const std::vector<TFieldDefinition>& definitions);
  void ReadFieldDefinitions();
  // Writes the definitions when they changed; true when written.
  bool WriteFieldDefinitions();

  // ---- Buffered file contract ----
  int32_t GetIOBlockSize() const override { return FHeader.RecordLength; }
  int32_t GetBufferSize() const override { return FHeader.RecordLength; }
  int64_t GetHeaderSize() const override {
    return static_cast<int64_t>(data_header::kSize) + field_definition::kSize * FHeader.FieldCount;
  }
  // A damaged NextEndingRecord below 1 counts as no records (the header check reports it).
  int32_t GetIOBlocksUsed() const final { return std::max(FHeader.NextEndingRecord, 1) - 1; }
  int32_t GetLastUpdateStamp() const final { return FHeader.UpdateStamp; }
  std::unique_ptr<TBuffer> NewBuffer() override;
  [[noreturn]] void BufferCorruptError() override;
  void CheckFileLimits() override;
  // How many of the next `wanted` new records CheckFileLimits lets the file take, one after another
  // (the records before the first it would refuse): one look at the limits for a run of appends.
  int32_t NewRecordsWithinLimits(int32_t wanted);
  void IncIOBlocksUsed() override;
  int32_t GetMaxBufferCount() override;
  int32_t GetReadAheadCount() override;
  uint8_t GetBufferExpand() const override { return 64; }
  // A record is cached as stored, unless the table is enciphered.
  bool BuffersHoldDiskBytes() const override { return !Encrypted(); }
  int32_t GetReadAheadBlocks(TBufferCursor* dataCursor, int direction, int32_t allowance) override;
  void ReadHeader() override;
  bool WriteHeader(bool forceHeader) override;
  void UpdateHeaderStamp() override;
  void ClearHeader() override;
  void CheckHeader() override;
  bool RepairHeader(std::vector<std::string>& log, bool verifyOnly) override;

  // ---- Header ----
  const TDataHeader& GetHeader() const { return FHeader; }
  // Fills the header from a server's table description (remote tables).
  void SetHeader(const TDataHeader& header) {
    FHeader = header;
    ChangedBlocks().Forget();
  }
  void UpdateHeader(int32_t newLocaleID, uint16_t newUserMajorVersion, uint16_t newUserMinorVersion,
                    bool newEncrypted, const TFileDigest& newDigest, const std::string& newDescription,
                    int32_t newIndexPageSize, int32_t newBlobBlockSize, int32_t newLastAutoIncID);
  bool HeaderIsDirty() const { return FHeader.IsDirty; }
  bool HeaderPending() const override { return FHeader.IsDirty || FFieldsAreDirty; }
  int64_t PendingHeaderBytes() const override {
    return FFieldsAreDirty ? GetHeaderSize() : static_cast<int64_t>(data_header::kSize);
  }

  int32_t RecordCount() const { return FHeader.RecordCount; }
  void SetRecordCount(int32_t value);
  void IncRecordCount();
  void DecRecordCount();
  // The head of the free chain, or NextEndingRecord when the chain is empty.
  int32_t GetNextFreeRecordNumber() const;
  void SetNextFreeRecordNumber(int32_t value);
  int32_t GetLastRecordID() const { return FHeader.LastRecordID; }
  void SetLastRecordID(int32_t value);
  // Advances LastRecordID (after 2147483647 comes 1) and returns it.
  int32_t GetNextRecordID();
  int32_t GetLastAutoIncID() const { return FHeader.LastAutoIncID; }
  void SetLastAutoIncID(int32_t value);
  int32_t GetLastBlobSignature() const { return FHeader.LastBlobSignature; }
  void SetLastBlobSignature(int32_t value);
  int32_t GetNextBlobSignature();

  const std::string& Description() const { return FHeader.Description; }
  // The local date-time of the last header write.
  double LastUpdated() const { return FHeader.LastUpdated + kLastUpdatedOffset; }
  bool Encrypted() const { return FHeader.Encrypted; }
  uint16_t FieldCount() const { return FHeader.FieldCount; }
  uint16_t BlobFieldCount() const { return FHeader.BlobFieldCount; }
  int32_t BlobBlockSize() const { return FHeader.BlobBlockSize; }
  int32_t IndexPageSize() const { return FHeader.IndexPageSize; }
  int32_t LocaleID() const { return FHeader.LocaleID; }
  uint16_t UserMajorVersion() const { return FHeader.UserMajorVersion; }
  uint16_t UserMinorVersion() const { return FHeader.UserMinorVersion; }
  uint8_t VersionNum() const { return FHeader.VersionNum; }

  // ---- Field definitions ----
  // -1 and -2 give the hidden RecordID and RecordHash definitions; 1..FieldCount the definition at
  // that position; null otherwise.
  TFieldDefinition* GetFieldDefinitionByPos(int fieldIndex);
  // By FieldNum (65535 and 65534 for the hidden ones), with FieldPos set; null when absent.
  TFieldDefinition* GetFieldDefinitionByNumber(int fieldNum);
  // By name without case ("RecordID", "RecordHash" too), with FieldPos set; null when absent.
  TFieldDefinition* GetFieldDefinitionByName(const std::string& nameOfField);
  // 65535, 65534, the position of the named field, or 0.
  uint16_t GetFieldNumber(const std::string& nameOfField);
  // Changes the number, name, subtype, description, required flag, minimum, maximum and default.
  void UpdateFieldDefinitionByPos(int fieldIndex, const TFieldDefinition& buffer);
  // A number that changes whenever the field definitions may have changed (set, read, checked,
  // updated, the file created, opened or closed) and that no other data file of the process ever
  // shows: a caller that noted it may keep what it worked out from the definitions while it stays.
  uint64_t DefinitionsStamp() const { return FDefinitionsStamp; }

  // ---- Locks (non-waiting; waiting and retrying belong to the table) ----
  bool LockRecord(int32_t recordToLock);
  bool UnlockRecord(int32_t recordToUnlock);
  // Locks records first .. last with one call, each as if locked on its own; false (nothing locked)
  // when any of them is locked by another handle or process.
  bool LockRecords(int32_t first, int32_t last);
  // Unlocks records first .. last, each locked on its own, with one call; false (nothing unlocked)
  // unless every one of them is locked here.
  bool UnlockRecords(int32_t first, int32_t last);
  // Unlocks the records (ascending numbers, each locked here on its own or in runs) with one call
  // when this file's handle holds no other record or range between them; false (nothing unlocked)
  // otherwise.
  bool UnlockRecordSet(const std::vector<int32_t>& records);
  bool LockTable();
  bool UnlockTable();
  bool LockSemaphore(int32_t semaphoreToLock);
  bool UnlockSemaphore(int32_t semaphoreToUnlock);

private:
  void CheckFormat();
  bool CheckFields(std::vector<std::string>* log, bool verifyOnly);
  void MarkHeaderDirty() { FHeader.IsDirty = true; }
  void NewDefinitionsStamp();

  TDataHeader FHeader;
  // The header bytes ReadHeader decoded last and what they decoded to: change detection reads the
  // header before nearly every read under the table's read lock, and the same bytes decode the same.
  std::array<uint8_t, data_header::kSize> FDecodedBytes{};
  TDataHeader FDecodedHeader;
  bool FHasDecoded = false;
  bool FFieldsAreDirty = false;
  uint64_t FDefinitionsStamp = 0;
  std::vector<std::unique_ptr<TFieldDefinition>> FFieldDefinitions; // positions 1.. at index 0..
  TFieldDefinition FRecordIDField;
  TFieldDefinition FRecordHashField;
};

} // namespace qorvan
