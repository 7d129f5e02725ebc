/*
 * Stores BLOB data in fixed-size blocks, each a small header followed by BufferSize bytes of data.
 * TBlock holds one block in memory and converts it to and from its raw, possibly encrypted, form;
 * its setters mark it dirty when something changes. TBlobFile plugs these blocks into the
 * buffering of TBufferedFile and keeps the file header, where NextEndingBlock is one past the last
 * block and NextFreeBlock is a free block or 0. Opening reads and checks the header before buffers
 * are set up. TBlobBuffer holds a whole BLOB value and compresses or expands it according to its
 * field definition.
 */
#include "engine/storage/blob_file.h"

#include "engine/os/error_codes.h"
#include "engine/storage/data_file.h"
#include "engine/storage/lock_layout.h"
#include "engine/storage/storage_environment.h"
#include "engine/storage/table_file_header.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

// ---- TBlock ----

TBlock::TBlock(TBlobFile& owner) : TBuffer(owner), FBlobFile(owner) {
}

void TBlock::Copy(const TBuffer& toCopy) {
  TBuffer::Copy(toCopy);
  // The pointer form of the cast gives null for a buffer that is not a block, and the present
  // header then stays as it is.
  if (const auto* block = dynamic_cast<const TBlock*>(&toCopy))
    FHeader = block->FHeader;
}

void TBlock::Initialize(int32_t definitionPos) {
  TBuffer::Initialize(definitionPos);
  FHeader = TBlockHeader();
  SetSize(FBlobFile.BufferSize());
}

void TBlock::Read(uint8_t* readBuffer) {
  if (!MayRefresh())
    return;
  // Decryption covers the whole block, header included, so it has to come before the header is
  // decoded. It works in place and changes the caller's readBuffer.
  if (FBlobFile.DataTable().Encrypted())
    FBlobFile.DataTable().DecryptBuffer(readBuffer, FBlobFile.IOBlockSize());
  FHeader = DecodeBlockHeader(readBuffer);
  std::memcpy(Buffer(), readBuffer + block_header::kSize, FBlobFile.BufferSize());
  // The stored Length may be damaged, so the size is capped at what the block can hold; FHeader
  // keeps the value as read.
  SetSize(std::min<int32_t>(FHeader.Length, FBlobFile.BufferSize()));
  SetDirty(false);
}

void TBlock::Write(uint8_t* writeBuffer) {
  EncodeBlockHeader(FHeader, writeBuffer);
  std::memcpy(writeBuffer + block_header::kSize, Buffer(), FBlobFile.BufferSize());
  // Encryption comes last, once header and data are both in writeBuffer, mirroring the order in
  // Read.
  if (FBlobFile.DataTable().Encrypted())
    FBlobFile.DataTable().EncryptBuffer(writeBuffer, FBlobFile.IOBlockSize());
  ClearWriteState();
}

void TBlock::SetPrevNumber(int32_t value) {
  // Setting the value already held leaves the block clean, so it causes no needless write; the
  // other header setters follow the same rule.
  if (FHeader.PrevNumber != value) {
    FHeader.PrevNumber = value;
    SetDirty();
  }
}

void TBlock::SetNextNumber(int32_t value) {
  if (FHeader.NextNumber != value) {
    FHeader.NextNumber = value;
    SetDirty();
  }
}

void TBlock::SetLength(uint16_t value) {
  if (FHeader.Length != value) {
    FHeader.Length = value;
    SetDirty();
  }
  SetSize(value); // the allocation never shrinks below BufferSize
}

void TBlock::SetSignature(int32_t value) {
  if (FHeader.Signature != value) {
    FHeader.Signature = value;
    SetDirty();
  }
}

void TBlock::SetTotalLength(int32_t value) {
  if (FHeader.TotalLength != value) {
    FHeader.TotalLength = value;
    SetDirty();
  }
}

// Bad arguments raise, but a request that runs past the block is shortened, so callers need the
// returned count: offset 400 and length 100 in a block with 448 data bytes give at most 48.
uint16_t TBlock::GetBlockData(int32_t offset, int32_t lengthToGet, uint8_t* blobBuffer) {
  const int32_t bufferSize = FBlobFile.BufferSize();
  if (lengthToGet > bufferSize || lengthToGet < 0 || offset < 0 || offset > bufferSize)
    FBlobFile.RaiseInvalidBlobLength();
  int32_t count = std::min<int32_t>(lengthToGet, FHeader.Length);
  count = std::min(count, bufferSize - offset); // a damaged Length never reads past the block
  count = std::max(count, 0);
  std::memcpy(blobBuffer, Buffer() + offset, count);
  return static_cast<uint16_t>(count);
}

uint16_t TBlock::PutBlockData(int32_t offset, int32_t lengthToSet, const uint8_t* blobBuffer) {
  const int32_t bufferSize = FBlobFile.BufferSize();
  if (lengthToSet > bufferSize || lengthToSet < 0 || offset < 0 || offset + lengthToSet > bufferSize)
    FBlobFile.RaiseInvalidBlobLength();
  // The block now ends where this write ends, even if it was longer before: 10 bytes at offset 20
  // make Length 30. Blocks are therefore filled front to back.
  SetLength(static_cast<uint16_t>(offset + lengthToSet));
  std::memcpy(Buffer() + offset, blobBuffer, lengthToSet);
  // SetLength marks the block dirty only when the length changes, so overwriting data at the same
  // length needs this call.
  SetDirty();
  return static_cast<uint16_t>(lengthToSet);
}

void TBlock::TruncateBlockData(int32_t offset) {
  const int32_t bufferSize = FBlobFile.BufferSize();
  if (offset >= bufferSize || offset < 0)
    FBlobFile.RaiseInvalidBlobLength();
  SetLength(static_cast<uint16_t>(offset));
  // Write copies the full BufferSize whatever the Length, so without this the cut-off bytes would
  // still reach the disk.
  std::memset(Buffer() + offset, 0, bufferSize - offset);
  SetDirty();
}

// ---- TBlobFile ----

TBlobFile::TBlobFile(TSharedFileLists& fileLists, TTableFileHost& dataTable, int32_t blobBlockSize)
    : TBufferedFile(fileLists, dataTable), FBlobBlockSize(blobBlockSize) {
}

void TBlobFile::RaiseInvalidBlobLength() {
  Raise(QORVAN_INVALIDBLOBLEN);
}

void TBlobFile::CreateFile() {
  // Tested before the base class creates anything, so an unusable block size leaves no new file
  // behind.
  if (FBlobBlockSize <= static_cast<int32_t>(block_header::kSize))
    Raise(QORVAN_BLOBLIMIT);
  TBufferedFile::CreateFile();
  StartTableHeader(FHeader);
  FHeader.NextEndingBlock = 1;
}

void TBlobFile::OpenFile() {
  // A block must hold its header and at least one byte; the size comes from the data header.
  if (FBlobBlockSize <= static_cast<int32_t>(block_header::kSize) || FBlobBlockSize > 65535 + 18)
    Raise(QORVAN_HEADERCORRUPT);
  TBufferedFile::OpenFile();
  FHeader = TBlobHeader();
  try {
    ReadHeader();
    if (const uint16_t error = TableHeaderFormatError(FHeader.VersionNum, FHeader.FileSignature))
      Raise(error);
  } catch (...) {
    // A header that can't be read or has the wrong format must not leave the file open; the
    // original error is passed on after closing.
    CloseFile();
    throw;
  }
  InitializeBuffers();
}

void TBlobFile::ReadHeader() {
  uint8_t raw[blob_header::kSize];
  ReadHeaderBytes(raw, sizeof raw, true);
  FHeader = DecodeBlobHeader(raw);
  // The header in memory now equals the one on disk, so there is nothing to write back.
  FHeader.IsDirty = false;
}

bool TBlobFile::WriteHeader(bool forceHeader) {
  return WriteTableHeader(FHeader, forceHeader, blob_header::kSize, true,
                          [](const TBlobHeader& header, uint8_t* raw) { EncodeBlobHeader(header, raw); });
}

void TBlobFile::UpdateHeaderStamp() {
  AdvanceUpdateStamp(FHeader);
  DataTable().MarkWrittenTo();
}

void TBlobFile::ClearHeader() {
  TBufferedFile::ClearHeader();
  FHeader.VersionNum = kTableVersion;
  FHeader.UpdateStamp = 0;
  // An ending block of 1 and a free block of 0 describe a file without blocks, as block numbers
  // start at 1.
  FHeader.NextEndingBlock = 1;
  FHeader.NextFreeBlock = 0;
  FHeader.IsDirty = true;
}

int32_t TBlobFile::GetNextFreeBlockNumber() const {
  // A free block is reused first; without one the answer is the number just past the last block,
  // which means the file has to grow.
  return FHeader.NextFreeBlock != 0 ? FHeader.NextFreeBlock : FHeader.NextEndingBlock;
}

void TBlobFile::SetNextFreeBlockNumber(int32_t value) {
  if (FHeader.NextFreeBlock != value) {
    FHeader.NextFreeBlock = value;
    FHeader.IsDirty = true;
  }
}

bool TBlobFile::NextFreeBlockValid() const {
  // Zero stands for no free block and is valid in any file. Otherwise the pointer must name an
  // existing block, which a file whose NextEndingBlock is 1 does not have.
  if (FHeader.NextFreeBlock == 0)
    return true;
  return FHeader.NextEndingBlock != 1 && FHeader.NextFreeBlock >= 1 &&
         FHeader.NextFreeBlock <= IOBlocksUsed();
}

void TBlobFile::CheckHeader() {
  const int64_t size = GetSize();
  const auto header = static_cast<int64_t>(blob_header::kSize);
  const int64_t blocks = size > header ? (size - header) / FBlobBlockSize : 0;
  // The file may hold more blocks than the header counts, but never fewer. RepairHeader is
  // stricter and wants the two to agree exactly.
  if (FHeader.NextEndingBlock < 1 || FHeader.NextEndingBlock - 1 > blocks || !NextFreeBlockValid())
    Raise(QORVAN_HEADERCORRUPT);
}

// Returns true when nothing was wrong on entry, so a successful repair still returns false. The
// steps build on each other: the tail is trimmed before blocks are counted, and the count is
// corrected before the free pointer is tested against it.
bool TBlobFile::RepairHeader(std::vector<std::string>& log, bool verifyOnly) {
  bool clean = true;
  auto report = [&](const std::string& text) {
    clean = false;
    log.push_back(verifyOnly ? text : text + ", error fixed");
  };
  int64_t size = GetSize();
  const int64_t header = blob_header::kSize;
  if (size > header && (size - header) % FBlobBlockSize != 0) {
    report("BLOB blocks not aligned on even block size boundaries");
    if (!verifyOnly) {
      // With 512-byte blocks and 1300 bytes after the header, the remainder is 276; cutting it
      // leaves 1024 bytes, two blocks, and a NextEndingBlock of 3.
      const int64_t remainder = (size - header) % FBlobBlockSize;
      PrepareWrite(size - remainder, remainder);
      {
        TFileSectionGuard guard(*this);
        // Seeks back from the end of the file to the last block boundary, where the zero-length
        // write cuts off the rest.
        Seek(-remainder, 2);
        Write(nullptr, 0);
      }
      if (DataTable().ForceBufferFlush() && !Flush())
        Raise(QORVAN_WRITEERR);
      size -= remainder;
    }
  }
  const int64_t blocks = size > header ? (size - header) / FBlobBlockSize : 0;
  if (FHeader.NextEndingBlock != blocks + 1) {
    report("Physical BLOB block count not correct");
    if (!verifyOnly)
      FHeader.NextEndingBlock = static_cast<int32_t>(blocks + 1);
  }
  if (!NextFreeBlockValid()) {
    report("Invalid free BLOB block pointer in header");
    if (!verifyOnly)
      FHeader.NextFreeBlock = 0;
  }
  if (!verifyOnly) {
    FHeader.VersionNum = kTableVersion;
    FHeader.IsDirty = true;
  }
  return clean;
}

std::unique_ptr<TBuffer> TBlobFile::NewBuffer() {
  return std::make_unique<TBlock>(*this);
}

void TBlobFile::BufferCorruptError() {
  Raise(QORVAN_MEMOCORRUPT);
}

void TBlobFile::CheckFileLimits() {
  const int64_t maximum = StorageEnvironment().FileLimits().MaximumFileSize;
  if (GetFileSize() > maximum)
    Raise(QORVAN_TABLEFULL);
}

void TBlobFile::IncIOBlocksUsed() {
  ++FHeader.NextEndingBlock;
  FHeader.IsDirty = true;
}

int32_t TBlobFile::GetMaxBufferCount() {
  const TStorageBufferLimits limits = StorageEnvironment().BufferLimits();
  // The memory limit is shared out at BufferSize plus 64 bytes per block: a limit of 65536 with
  // 448 data bytes gives 65536 / 512 = 128 buffers, then capped by the count limit. At least one
  // buffer is granted, however small the limits.
  const int32_t count = limits.MaxBlobBufferSize / (BufferSize() + 64);
  return std::max(1, std::min(count, limits.MaxBlobBufferCount));
}

int32_t TBlobFile::GetReadAheadBlocks(TBufferCursor* dataCursor, int, int32_t allowance) {
  // Without a cursor there is no read-ahead setting to follow, so a single block is read.
  return dataCursor ? std::min(allowance, dataCursor->BlobReadAhead()) : 1;
}

// ---- TBlobBuffer ----

void TBlobBuffer::SetSize(int32_t value) {
  if (value < 0)
    value = 0;
  if (value != Size()) {
    FIsDirty = true;
    // Growing fills the new bytes with zeros, and shrinking keeps the leading bytes.
    FBuffer.resize(value, 0);
  }
}

void TBlobBuffer::CompressBuffer(const std::string& tableName) {
  if (!FFieldDefinition || FFieldDefinition->Compression == 0 || FBuffer.empty())
    return;
  try {
    // The buffer is replaced only after compression succeeds; on an engine error it keeps its old
    // bytes, and the error is raised anew with the table's name.
    FBuffer =
        StorageEnvironment().CompressBlock(FBuffer.data(), FBuffer.size(), FFieldDefinition->Compression);
  } catch (const EQORVANEngineError&) {
    TErrorContext context;
    context.TableName = tableName;
    RaiseError(QORVAN_COMPRESS, context);
  }
}

void TBlobBuffer::DecompressBuffer(const std::string& tableName) {
  if (!FFieldDefinition || FFieldDefinition->Compression == 0 || FBuffer.empty())
    return;
  try {
    // The same conditions as in CompressBuffer decide whether to expand, so the field's
    // Compression setting must be the one the data was stored with.
    FBuffer = StorageEnvironment().DecompressBlock(FBuffer.data(), FBuffer.size(), INT32_MAX);
  } catch (const EQORVANEngineError&) {
    TErrorContext context;
    context.TableName = tableName;
    RaiseError(QORVAN_UNCOMPRESS, context);
  }
}

} // namespace qorvan
