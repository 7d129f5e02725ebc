#pragma once

// The BLOB file of a table (layout in blob_file_format.h): a 512-byte header and blocks of the table's
// BLOB block size, each an 18-byte block header and data. A BLOB value is a chain of blocks; the
// record holds the first block's number and the BLOB's signature. TBlock is the cached block,
// TBlobBuffer the in-memory form of one BLOB opened by a cursor.
//
// Errors (with the table and database names): 12035, 12036 and 8961 for the header, 8963 for cache
// corruption, 10029 for block data beyond the block, 9479 when the file may not grow, 15001 and 15002
// for compression failures.

#include "engine/runtime/handle_objects.h"
#include "engine/storage/blob_file_format.h"
#include "engine/storage/buffered_file.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TBlobFile;

// One cached block: the buffer holds the data part (BlobBlockSize - 18 bytes); the header is kept
// beside it. Header setters mark the block dirty only when the value changes.
class TBlock : public TBuffer {
public:
  explicit TBlock(TBlobFile& owner);

  void Copy(const TBuffer& toCopy) override;
  void Initialize(int32_t definitionPos) override;
  void Read(uint8_t* readBuffer) override;
  void Write(uint8_t* writeBuffer) override;

  int32_t PrevNumber() const { return FHeader.PrevNumber; }
  void SetPrevNumber(int32_t value);
  int32_t NextNumber() const { return FHeader.NextNumber; }
  void SetNextNumber(int32_t value);
  uint16_t Length() const { return FHeader.Length; }
  // Also sets the buffer's Size (the allocation stays at least BufferSize).
  void SetLength(uint16_t value);
  int32_t Signature() const { return FHeader.Signature; }
  void SetSignature(int32_t value);
  int32_t TotalLength() const { return FHeader.TotalLength; }
  void SetTotalLength(int32_t value);

  // Copies min(lengthToGet, Length) bytes from data position offset; raises 10029 when lengthToGet is
  // above BufferSize or the range leaves the block.
  uint16_t GetBlockData(int32_t offset, int32_t lengthToGet, uint8_t* blobBuffer);
  // Length := offset + lengthToSet and copies the bytes there; raises 10029 beyond the block.
  uint16_t PutBlockData(int32_t offset, int32_t lengthToSet, const uint8_t* blobBuffer);
  // Length := offset and zeroes the rest of the data; raises 10029 when offset is not inside the block.
  void TruncateBlockData(int32_t offset);

private:
  TBlobFile& FBlobFile;
  TBlockHeader FHeader;
};

class TBlobFile : public TBufferedFile {
public:
  // blobBlockSize is the data header's BlobBlockSize.
  TBlobFile(TSharedFileLists& fileLists, TTableFileHost& dataTable, int32_t blobBlockSize);

  void CreateFile() override;
  void OpenFile() override;

  int32_t BlobBlockSize() const { return FBlobBlockSize; }
  int32_t GetIOBlockSize() const override { return FBlobBlockSize; }
  int32_t GetBufferSize() const override {
    return FBlobBlockSize - static_cast<int32_t>(block_header::kSize);
  }
  int64_t GetHeaderSize() const override { return blob_header::kSize; }
  // A damaged NextEndingBlock below 1 counts as no blocks (the header check reports it).
  int32_t GetIOBlocksUsed() const override { return std::max(FHeader.NextEndingBlock, 1) - 1; }
  int32_t GetLastUpdateStamp() const override { return FHeader.UpdateStamp; }
  std::unique_ptr<TBuffer> NewBuffer() override;
  [[noreturn]] void BufferCorruptError() override;
  void CheckFileLimits() override;
  void IncIOBlocksUsed() override;
  int32_t GetMaxBufferCount() override;
  int32_t GetReadAheadCount() override { return 1; }
  uint8_t GetBufferExpand() const override { return 32; }
  int32_t GetReadAheadBlocks(TBufferCursor* dataCursor, int direction, int32_t allowance) override;
  void ReadHeader() override;
  bool WriteHeader(bool forceHeader) override;
  void UpdateHeaderStamp() override;
  void ClearHeader() override;
  // Raises 8961 when NextEndingBlock is below 1 or counts blocks the file does not hold, or when
  // NextFreeBlock is not 0 or (with blocks) a block of the file.
  void CheckHeader() override;
  bool RepairHeader(std::vector<std::string>& log, bool verifyOnly) override;

  const TBlobHeader& GetHeader() const { return FHeader; }
  // Fills the header from a server's table description (remote tables).
  void SetHeader(const TBlobHeader& header) { FHeader = header; }
  // The head of the free chain, or NextEndingBlock when the chain is empty.
  int32_t GetNextFreeBlockNumber() const;
  void SetNextFreeBlockNumber(int32_t value);
  bool HeaderIsDirty() const { return FHeader.IsDirty; }
  bool HeaderPending() const override { return FHeader.IsDirty; }
  // Raises 10029 with this file's context.
  [[noreturn]] void RaiseInvalidBlobLength();

private:
  bool NextFreeBlockValid() const;

  int32_t FBlobBlockSize;
  TBlobHeader FHeader;
};

// One BLOB opened by a cursor: the whole value (compressed at the field's level while stored), with
// the value as opened kept for cancel and change detection. Owned by its cursor's table of BLOB
// buffers.
class TBlobBuffer : public THandleObject {
public:
  TBlobBuffer() = default;

  bool IsDirty() const { return FIsDirty; }
  void SetIsDirty(bool value) { FIsDirty = value; }
  int32_t Signature() const { return FSignature; }
  void SetSignature(int32_t value) { FSignature = value; }
  const TFieldDefinition* FieldDefinition() const { return FFieldDefinition; }
  void SetFieldDefinition(const TFieldDefinition* value) { FFieldDefinition = value; }
  int32_t BlockNumber() const { return FBlockNumber; }
  void SetBlockNumber(int32_t value) { FBlockNumber = value; }
  int32_t RecordNumber() const { return FRecordNumber; }
  void SetRecordNumber(int32_t value) { FRecordNumber = value; }
  uint8_t* Buffer() { return FBuffer.data(); }
  const uint8_t* Buffer() const { return FBuffer.data(); }
  const uint8_t* OldBuffer() const { return FOldBuffer.data(); }
  int32_t Size() const { return static_cast<int32_t>(FBuffer.size()); }
  // Marks dirty when the size changes; keeps what fits, new bytes are zero.
  void SetSize(int32_t value);
  int32_t OldSize() const { return static_cast<int32_t>(FOldBuffer.size()); }
  uint8_t OpenMode() const { return FOpenMode; }
  void SetOpenMode(uint8_t value) { FOpenMode = value; }
  uint16_t UseCount() const { return FUseCount; }
  void IncUseCount() { ++FUseCount; }
  void DecUseCount() {
    if (FUseCount > 0)
      --FUseCount;
  }
  bool EngineAllocated() const { return FEngineAllocated; }
  void SetEngineAllocated(bool value) { FEngineAllocated = value; }
  int32_t RemoteID() const { return FRemoteID; }
  void SetRemoteID(int32_t value) { FRemoteID = value; }

  // OldBuffer := a copy of Buffer.
  void SaveBuffer() { FOldBuffer = FBuffer; }
  // Replace the value by its compressed / decompressed form when the field is compressed and the
  // value is not empty (15001 / 15002 on failure, with the table name given).
  void CompressBuffer(const std::string& tableName);
  void DecompressBuffer(const std::string& tableName);

private:
  bool FIsDirty = false;
  int32_t FSignature = 0;
  const TFieldDefinition* FFieldDefinition = nullptr;
  int32_t FBlockNumber = 0;
  int32_t FRecordNumber = 0;
  std::vector<uint8_t> FBuffer;
  std::vector<uint8_t> FOldBuffer;
  uint8_t FOpenMode = 0;
  uint16_t FUseCount = 0;
  bool FEngineAllocated = false;
  int32_t FRemoteID = 0;
};

} // namespace qorvan
