/*
 * Opens, edits and stores the BLOBs of a cursor's records. A record's BLOB reference has two
 * meanings: a positive value is the chain's first block and 0 means no chain, while a negative
 * value is the negated handle of a buffer in FBuffers. Open reads the chain into a buffer and puts
 * the handle into the record, Put and Truncate change the buffer, and StoreBlobs writes dirty
 * buffers and restores block numbers. StoreBlobs also gives each changed BLOB a new signature, by
 * which a reader holding an old record notices the rewrite.
 */
#include "engine/tables/cursor_blobs.h"

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/key_encoding.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace qorvan {

namespace {

// A block taken from the BLOB file's cache, given back on scope exit.
class TBlockRef {
public:
  explicit TBlockRef(TBlobFile& file) : FFile(file) {}
  ~TBlockRef() { Release(); }
  TBlockRef(const TBlockRef&) = delete;
  TBlockRef& operator=(const TBlockRef&) = delete;
  // False when the cursor reports the table changed before the read.
  bool Get(TBufferCursor* cursor, int32_t number, int32_t readAhead) {
    // The block held so far goes back first, so walking a chain with one reference holds one block
    // at a time. After a false return the reference is empty and must not be dereferenced.
    Release();
    TBuffer* buffer = nullptr;
    if (!FFile.GetBuffer(cursor, 0, number, readAhead > 1, 1, buffer))
      return false;
    FBlock = static_cast<TBlock*>(buffer);
    return true;
  }
  // Takes over a block the caller already holds, as AllocateBlock returns it, without asking the
  // cache for it again.
  void Take(TBlock* block) {
    Release();
    FBlock = block;
  }
  void Release() {
    if (FBlock)
      FFile.PutBuffer(FBlock);
    FBlock = nullptr;
  }
  TBlock* operator->() const { return FBlock; }
  TBlock* Get() const { return FBlock; }

private:
  TBlobFile& FFile;
  TBlock* FBlock = nullptr;
};

} // namespace

TCursorBlobs::TCursorBlobs(TCursorBlobsHost host) : FHost(std::move(host)) {
}

TCursorBlobs::~TCursorBlobs() = default;

void TCursorBlobs::Raise(uint16_t code) const {
  RaiseError(code, FHost.Context());
}

TBlobFile& TCursorBlobs::File() const {
  TBlobFile* file = FHost.BlobFile();
  if (!file)
    Raise(QORVAN_MEMOCORRUPT);
  return *file;
}

int32_t TCursorBlobs::Count() const {
  int32_t count = 0, handle = 0;
  THandleObject* object = nullptr;
  while (FBuffers.NextObject(handle, object))
    ++count;
  return count;
}

// The pointers are copied out first so that a caller such as FreeAll can remove buffers while it
// walks the list.
std::vector<TBlobBuffer*> TCursorBlobs::Buffers() const {
  std::vector<TBlobBuffer*> buffers;
  int32_t handle = 0;
  THandleObject* object = nullptr;
  while (FBuffers.NextObject(handle, object))
    buffers.push_back(static_cast<TBlobBuffer*>(object));
  return buffers;
}

TBlobBuffer& TCursorBlobs::Find(int32_t handle) {
  THandleObject* object = handle > 0 ? FBuffers.FindObject(handle) : nullptr;
  if (!object)
    Raise(QORVAN_INVALIDBLOBHANDLE);
  return *static_cast<TBlobBuffer*>(object);
}

// The record must hold a handle here; a reference of 0 or more is a block number and raises.
TBlobBuffer& TCursorBlobs::Of(const TFieldDefinition& field, const uint8_t* record) {
  const int32_t value = GetBlobReference(field, record);
  if (value >= 0)
    Raise(QORVAN_INVALIDBLOBHANDLE);
  return Find(NegateInteger(value));
}

bool TCursorBlobs::Valid(const TFieldDefinition& field, const uint8_t* record) {
  const int32_t value = GetBlobReference(field, record);
  return value < 0 && FBuffers.ObjectExists(NegateInteger(value));
}

// Returns false when the table changed or the first block carries another signature, so that Open
// can retry with the record as it now stands. Damage to the chain itself raises.
bool TCursorBlobs::ReadBlobData(TBlobBuffer& buffer) {
  buffer.SetSize(0);
  // Without a chain the buffer stays empty and goes straight to the common ending.
  if (buffer.BlockNumber() != 0) {
    TBlobFile& file = File();
    const int32_t blockData = file.BufferSize();
    const int32_t used = file.IOBlocksUsed();
    if (buffer.BlockNumber() < 0 || buffer.BlockNumber() > used)
      Raise(QORVAN_MEMOCORRUPT);
    TBlockRef block(file);
    if (!block.Get(FHost.Cursor, buffer.BlockNumber(), 1) || block->Signature() != buffer.Signature())
      return false;
    // The total length comes from the file: no more than the file's blocks can hold is allocated.
    const int32_t size = block->TotalLength();
    // With 10 blocks of 500 data bytes a total above 5,000 cannot be true and raises before
    // anything is allocated.
    if (size < 0 || size > static_cast<int64_t>(used) * blockData)
      Raise(QORVAN_MEMOCORRUPT);
    // The chain is collected here and copied into the buffer once it is complete, so a return of
    // false halfway leaves the buffer at size 0.
    std::vector<uint8_t> data(static_cast<size_t>(size));
    int32_t read = 0;
    int32_t walked = 1;
    std::unordered_set<int32_t> seen{buffer.BlockNumber()}; // a chain that loops is corrupt
    while (size > 0) {
      if (block->UseCount() > 1)
        Raise(QORVAN_MEMOCORRUPT);
      const int32_t take = std::min(blockData, size - read);
      read += block->GetBlockData(0, take, data.data() + read);
      const int32_t next = block->NextNumber();
      if (read >= size || next == 0)
        break;
      // The link must lie inside the file, the walk may not exceed the file's block count, and no
      // block may come twice.
      if (next < 1 || next > used || ++walked > used || !seen.insert(next).second)
        Raise(QORVAN_MEMOCORRUPT);
      const int32_t remaining = size - read;
      // The read-ahead is the number of blocks the rest needs, rounded up: 700 bytes in blocks of
      // 500 ask for 2.
      if (!block.Get(FHost.Cursor, next, (remaining + blockData - 1) / blockData))
        return false;
    }
    // A chain that ended before its stated total raises instead of handing out a shortened BLOB.
    if (read != size)
      Raise(QORVAN_ENDOFBLOB);
    buffer.SetSize(size);
    if (size > 0)
      std::memcpy(buffer.Buffer(), data.data(), static_cast<size_t>(size));
  }
  buffer.DecompressBuffer(FHost.Context().TableName);
  // A freshly read buffer counts as unchanged, so StoreBlobs does not write it back.
  buffer.SetIsDirty(false);
  return true;
}

// Opening a field whose record already holds a handle shares that buffer and its unsaved changes;
// otherwise a new buffer is filled from the chain.
int32_t TCursorBlobs::Open(const TFieldDefinition& field, uint8_t* record, uint8_t mode, bool systemBlob) {
  const int32_t value = GetBlobReference(field, record);
  if (value < 0) {
    const int32_t handle = NegateInteger(value);
    if (!FBuffers.ObjectExists(handle))
      Raise(QORVAN_INVALIDBLOBOFFSET);
    TBlobBuffer& buffer = Find(handle);
    // The first read-write open by a caller takes over the engine's own use of the buffer, so the
    // use count stays as it is. With the flag cleared, FreeAll(false) no longer removes the
    // buffer.
    if (mode == kBlobReadWriteMode && buffer.EngineAllocated() && !systemBlob)
      buffer.SetEngineAllocated(false);
    else
      buffer.IncUseCount();
    return buffer.Size();
  }
  auto created = std::make_unique<TBlobBuffer>();
  TBlobBuffer& buffer = *created;
  // The buffer joins the list before it is filled, so the handler below must remove it when
  // reading fails.
  const int32_t handle = FBuffers.AddObject(std::move(created), false);
  try {
    buffer.SetFieldDefinition(&field);
    buffer.SetBlockNumber(value);
    buffer.SetRecordNumber(GetRecordNo(record));
    buffer.SetOpenMode(mode);
    buffer.SetEngineAllocated(systemBlob);
    buffer.SetSignature(GetBlobSignature(field, record));
    if (!ReadBlobData(buffer)) {
      // The chain was rewritten: take the record's present block number and signature and try again.
      std::vector<uint8_t> stored;
      // The retry is allowed only if the record number still holds the same, undeleted record; a
      // record ID that differs means the place was reused.
      if (!FHost.ReadRecord(buffer.RecordNumber(), stored) ||
          GetRecordStatus(stored.data()) == record_layout::kDeleted ||
          GetRecordID(stored.data()) != GetRecordID(record))
        Raise(QORVAN_KEYORRECDELETED);
      PutBlobReference(field, record, GetBlobReference(field, stored.data()));
      PutBlobSignature(field, record, GetBlobSignature(field, stored.data()));
      buffer.SetBlockNumber(GetBlobReference(field, stored.data()));
      buffer.SetSignature(GetBlobSignature(field, stored.data()));
      if (!ReadBlobData(buffer))
        Raise(QORVAN_MEMOCORRUPT);
    }
  } catch (...) {
    FBuffers.RemoveObject(&buffer, false);
    throw;
  }
  buffer.IncUseCount();
  // Runs before a caller can change the data; DirtyMemoTexts later pairs the old buffer with the
  // present one.
  if (FHost.IsTextIndexField && FHost.IsTextIndexField(field.FieldNum))
    buffer.SaveBuffer();
  // The handle replaces the block number last, so a failed open leaves no handle in the record
  // that names a removed buffer.
  PutBlobReference(field, record, NegateInteger(handle));
  SetFieldNotNull(field, record, buffer.Size() != 0);
  return buffer.Size();
}

// The last user's call puts the block number back into the record and drops the buffer without
// writing it; changes not stored by then are lost.
void TCursorBlobs::Free(const TFieldDefinition& field, uint8_t* record, bool systemBlob) {
  (void)systemBlob;
  TBlobBuffer& buffer = Of(field, record);
  buffer.DecUseCount();
  if (buffer.UseCount() > 0)
    return;
  PutBlobReference(field, record, buffer.BlockNumber());
  FBuffers.RemoveObject(&buffer, false);
}

// Overwrites or extends: in a BLOB of 10 bytes, 5 bytes at offset 8 make the size 13, while 3
// bytes at offset 2 leave it at 10. A buffer not opened for read-write, or a negative offset or
// count, is ignored without an error.
void TCursorBlobs::Put(const TFieldDefinition& field, uint8_t* record, int32_t offset, const uint8_t* bytes,
                       int32_t count) {
  TBlobBuffer& buffer = Of(field, record);
  if (buffer.OpenMode() != kBlobReadWriteMode || offset < 0 || count < 0)
    return;
  buffer.SetIsDirty(true);
  // Added in 64 bits, since offset and count can each be valid while their sum passes the 32-bit
  // limit tested below.
  const int64_t end = static_cast<int64_t>(offset) + count;
  if (end > 2147483647)
    Raise(QORVAN_ENDOFBLOB);
  if (end > buffer.Size())
    buffer.SetSize(static_cast<int32_t>(end));
  if (count > 0)
    std::memcpy(buffer.Buffer() + offset, bytes, static_cast<size_t>(count));
  SetFieldNotNull(field, record, buffer.Size() != 0);
}

// A negative size counts as 0. The file stays unchanged until StoreBlobs.
void TCursorBlobs::Truncate(const TFieldDefinition& field, uint8_t* record, int32_t newBytes) {
  TBlobBuffer& buffer = Of(field, record);
  if (buffer.OpenMode() != kBlobReadWriteMode)
    return;
  buffer.SetIsDirty(true);
  buffer.SetSize(std::max(newBytes, 0));
  SetFieldNotNull(field, record, buffer.Size() != 0);
}

// Records are not touched, so a handle left in one becomes stale and Valid then returns false for
// it. StoreBlobs therefore puts block numbers back before it calls this.
void TCursorBlobs::FreeAll(bool forceFree) {
  for (TBlobBuffer* buffer : Buffers())
    if (forceFree || buffer->EngineAllocated())
      FBuffers.RemoveObject(buffer, false);
}

void TCursorBlobs::Release(const std::vector<const TFieldDefinition*>& fields, uint8_t* record) {
  for (const TFieldDefinition* field : fields)
    if (field->DataType == dtBlob && Valid(*field, record))
      Free(*field, record, true);
}

// Leaves one empty, dirty buffer per BLOB field in the list and the caller's record unchanged. The
// emptying reaches the file when StoreBlobs writes those buffers.
void TCursorBlobs::DeleteAllBlobs(const uint8_t* record) {
  // The handles go into a scratch copy: the write matches the buffers by field.
  std::vector<uint8_t> scratch;
  for (const TFieldDefinition* field : FHost.BlobFields()) {
    // The copy reaches to the end of the furthest BLOB field: an offset of 20 and a data size of 8
    // need 29 bytes. The record passed in must be at least that long.
    const size_t end = static_cast<size_t>(field->Offset) + 1 + field->DataSize;
    if (scratch.size() < end)
      scratch.resize(end, 0);
  }
  std::memcpy(scratch.data(), record, scratch.size());
  for (const TFieldDefinition* field : FHost.BlobFields()) {
    Open(*field, scratch.data(), kBlobReadWriteMode, true);
    Truncate(*field, scratch.data(), 0);
  }
}

// Has to run before StoreBlobs, which marks the buffers clean; afterwards no text would be found.
std::vector<std::pair<std::string, std::string>> TCursorBlobs::DirtyMemoTexts(uint16_t fieldNum) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (TBlobBuffer* buffer : Buffers()) {
    if (!buffer->IsDirty() || buffer->OpenMode() == kBlobCopyMode || !buffer->FieldDefinition() ||
        buffer->FieldDefinition()->FieldNum != fieldNum)
      continue;
    texts.emplace_back(std::string(reinterpret_cast<const char*>(buffer->OldBuffer()), buffer->OldSize()),
                       std::string(reinterpret_cast<const char*>(buffer->Buffer()), buffer->Size()));
  }
  return texts;
}

// Works on a copy so that the caller's record keeps its reference. If that reference is already a
// handle, the text is the open buffer's present content, and Free merely takes back the use that
// Open added.
std::string TCursorBlobs::StoredText(const TFieldDefinition& field, const uint8_t* record) {
  std::vector<uint8_t> scratch(record, record + static_cast<size_t>(field.Offset) + 1 + field.DataSize);
  Open(field, scratch.data(), kBlobReadMode, true);
  TBlobBuffer& buffer = Of(field, scratch.data());
  std::string text(reinterpret_cast<const char*>(buffer.Buffer()), static_cast<size_t>(buffer.Size()));
  Free(field, scratch.data(), true);
  return text;
}

void TCursorBlobs::UpdateBlobBlocks(uint8_t* record, bool reuseBlockNumbers) {
  for (TBlobBuffer* buffer : Buffers()) {
    if (buffer->OpenMode() == kBlobCopyMode || !buffer->IsDirty() || !buffer->FieldDefinition())
      continue;
    const TFieldDefinition& field = *buffer->FieldDefinition();
    // With reuse, a buffer without a chain adopts the block number the record already holds:
    // buffer 0 and record 37 make the buffer 37, and WriteBlob then writes over that chain. In the
    // other cases the buffer's number goes into the record.
    if (!reuseBlockNumbers || buffer->BlockNumber() != 0)
      PutBlobReference(field, record, buffer->BlockNumber());
    else if (GetBlobReference(field, record) > 0)
      buffer->SetBlockNumber(GetBlobReference(field, record));
  }
}

void TCursorBlobs::UpdateBlobSignatures(uint8_t* record) {
  for (TBlobBuffer* buffer : Buffers()) {
    if (buffer->OpenMode() == kBlobCopyMode || !buffer->IsDirty() || !buffer->FieldDefinition())
      continue;
    // Buffer and record get the same new signature; WriteBlob copies the buffer's to the first
    // block, and ReadBlobData compares the two.
    buffer->SetSignature(FHost.NextBlobSignature());
    PutBlobSignature(*buffer->FieldDefinition(), record, buffer->Signature());
  }
}

// Takes the head of the free chain, or a new block when that chain is empty. The block is returned
// held, and the caller must give it back, here through TBlockRef.
int32_t TCursorBlobs::AllocateBlock(TBlock*& block) {
  TBlobFile& file = File();
  const int32_t number = file.GetNextFreeBlockNumber();
  const bool fromChain = file.GetHeader().NextFreeBlock != 0;
  // A number from the free chain must name a block the file already has; without a free chain the
  // number may lie past the end.
  if (fromChain && number > file.IOBlocksUsed())
    Raise(QORVAN_MEMOCORRUPT);
  TBuffer* buffer = nullptr;
  file.GetBuffer(nullptr, 0, number, false, 0, buffer);
  block = static_cast<TBlock*>(buffer);
  // The free chain moves on to this block's successor, which has to be read before the link is
  // cleared below.
  if (fromChain)
    file.SetNextFreeBlockNumber(block->NextNumber());
  block->SetPrevNumber(0);
  block->SetNextNumber(0);
  block->SetSignature(0);
  block->SetTotalLength(0);
  block->SetLength(0);
  return number;
}

// Writes over the chain the buffer already has and adds blocks when it is too short. Returns true
// when this call is what made the file header dirty.
bool TCursorBlobs::WriteBlob(TBlobBuffer& buffer) {
  TBlobFile& file = File();
  const bool headerWasDirty = file.HeaderIsDirty();
  TBlockRef block(file);
  // An emptied BLOB keeps its first block with a total of 0 and the new signature, and the
  // following blocks stay linked for a later write. Without a chain nothing is allocated.
  if (buffer.Size() <= 0) {
    if (buffer.BlockNumber() > 0 && buffer.BlockNumber() <= file.IOBlocksUsed()) {
      block.Get(nullptr, buffer.BlockNumber(), 1);
      block->SetTotalLength(0);
      block->SetSignature(buffer.Signature());
    }
    buffer.SetIsDirty(false);
    return file.HeaderIsDirty() && !headerWasDirty;
  }
  // The stored form; the buffer keeps the plain data for whoever still reads it.
  std::vector<uint8_t> data(buffer.Buffer(), buffer.Buffer() + buffer.Size());
  const TFieldDefinition* field = buffer.FieldDefinition();
  if (field && field->Compression != 0) {
    try {
      data = DataEngine().Hooks().Compress(data.data(), data.size(), field->Compression);
    } catch (const EQORVANEngineError&) {
      Raise(QORVAN_COMPRESS);
    }
  }
  const int32_t size = static_cast<int32_t>(data.size());
  const int32_t blockData = file.BufferSize();
  const int32_t used = file.IOBlocksUsed();
  if (buffer.BlockNumber() > 0 && buffer.BlockNumber() <= used) {
    block.Get(nullptr, buffer.BlockNumber(), 1);
  } else {
    TBlock* fresh = nullptr;
    buffer.SetBlockNumber(AllocateBlock(fresh));
    block.Take(fresh);
  }
  block->SetSignature(buffer.Signature());
  block->SetTotalLength(size);
  int32_t written = 0;
  int32_t walked = 1;
  std::unordered_set<int32_t> seen{block->Number()}; // a chain that loops is corrupt
  for (;;) {
    const int32_t take = std::min(blockData, size - written);
    written += block->PutBlockData(0, take, data.data() + written);
    // When the new data is shorter, the surplus blocks stay linked behind the last one written;
    // the total length tells readers where to stop.
    if (written >= size)
      break;
    const int32_t next = block->NextNumber();
    // Noted while the block is still held, because taking the new block releases this one.
    const int32_t previous = block->Number();
    // A usable link is followed and its block overwritten. At the end of the chain, or where the
    // link leaves the file, a fresh block is linked in instead.
    if (next != 0 && next >= 1 && next <= file.IOBlocksUsed() && ++walked <= file.IOBlocksUsed()) {
      if (!seen.insert(next).second)
        Raise(QORVAN_MEMOCORRUPT);
      block.Get(nullptr, next, 1);
      if (block->UseCount() > 1)
        Raise(QORVAN_MEMOCORRUPT);
    } else {
      TBlock* fresh = nullptr;
      const int32_t number = AllocateBlock(fresh);
      // The link is set before Take, which gives the current block back to the cache.
      block->SetNextNumber(number);
      block.Take(fresh);
      block->SetPrevNumber(previous);
    }
  }
  if (written != size)
    Raise(QORVAN_ENDOFBLOB);
  buffer.SetIsDirty(false);
  return file.HeaderIsDirty() && !headerWasDirty;
}

// The order matters: block numbers are settled first, then signatures, because WriteBlob puts both
// to use, and the record gets its final references after the chains are written.
bool TCursorBlobs::StoreBlobs(uint8_t* record, TBlobWriteKind kind) {
  std::vector<TBlobBuffer*> dirty;
  int32_t recordNumber = 0;
  // The dirty buffers are listed up front because WriteBlob clears the flag that selects them.
  for (TBlobBuffer* buffer : Buffers())
    if (buffer->IsDirty() && buffer->OpenMode() != kBlobCopyMode) {
      // Except for an insert, all changed buffers must belong to one record, since their
      // references go into the single record passed in.
      if (!dirty.empty() && buffer->RecordNumber() != recordNumber && kind != TBlobWriteKind::Insert)
        Raise(QORVAN_MEMOCORRUPT);
      recordNumber = buffer->RecordNumber();
      dirty.push_back(buffer);
    }
  if (kind == TBlobWriteKind::Insert)
    UpdateBlobBlocks(record, true);
  UpdateBlobSignatures(record);
  bool headerChanged = false;
  for (TBlobBuffer* buffer : dirty)
    if (WriteBlob(*buffer))
      headerChanged = true;
  // The record takes the chains' block numbers (the buffers are clean now: match them by field).
  for (TBlobBuffer* buffer : dirty)
    if (buffer->FieldDefinition())
      PutBlobReference(*buffer->FieldDefinition(), record, buffer->BlockNumber());
  // A field still holding a handle names a buffer opened but left unchanged: it keeps that chain. Its
  // handle must never reach the file, where it would read as a block number.
  for (const TFieldDefinition* field : FHost.BlobFields())
    if (Valid(*field, record))
      PutBlobReference(*field, record, Of(*field, record).BlockNumber());
  // Removes the buffers the engine opened for itself; those a caller opened stay in the list.
  FreeAll(false);
  return headerChanged;
}

} // namespace qorvan
