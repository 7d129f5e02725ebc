#include "engine/index/index_file.h"

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/invariant.h"
#include "engine/storage/data_file.h"
#include "engine/storage/lock_layout.h"
#include "engine/storage/table_file_header.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qorvan {

// ---- TPageBuffer ----

namespace {

// What the heap takes for an allocation of `bytes`: a size word in front, 16-byte granules, 32 at least.
constexpr size_t HeapBytes(size_t bytes) {
  return bytes == 0 ? 0 : std::max<size_t>(32, (bytes + 8 + 15) / 16 * 16);
}

} // namespace

TPageBuffer::TPageBuffer(TIndexFile& owner)
    // The page keeps the block's entries itself: the buffer holds no bytes.
    : TChargedBuffer(owner, 0), FIndexFile(owner), FPage(static_cast<uint32_t>(owner.BufferSize())) {
  FPage.SetCacheBuffer(this);
  FPage.SetUnpackCounter(&owner.FPagesUnpacked);
}

size_t TPageBuffer::MemoryBytes() const {
  return HeapBytes(sizeof(TPageBuffer)) + HeapBytes(FPage.HeldBytes());
}

void TPageBuffer::Copy(const TBuffer& toCopy) {
  TBuffer::Copy(toCopy);
  if (const auto* other = dynamic_cast<const TPageBuffer*>(&toCopy)) {
    FPage.Copy(other->FPage);
    FPage.SetCacheBuffer(this);
    FDamaged = other->FDamaged;
  }
}

void TPageBuffer::Initialize(int32_t definitionPos) {
  TBuffer::Initialize(definitionPos);
  FPage.Initialize(FIndexFile.KeyAttributes(definitionPos));
  FDamaged = false;
}

void TPageBuffer::Read(uint8_t* readBuffer) {
  if (!MayRefresh())
    return;
  const int32_t blockSize = FIndexFile.IOBlockSize();
  if (FIndexFile.DataTable().Encrypted())
    FIndexFile.DataTable().DecryptBuffer(readBuffer, blockSize);
  FPage.SetNumber(Number());
  FDamaged = !FPage.Read(readBuffer, static_cast<size_t>(blockSize));
  // A page changed in a journaled transaction then gives its pre-image without the journal reading
  // the block again. Whether these are the disk's bytes, read whole, is the cache's to say
  // (PreImageRoom asks): a block read by its leading bytes only leaves the rest unknown.
  if (!FDamaged && FIndexFile.DataTable().JournalsFileWrites() && !FIndexFile.DataTable().Encrypted())
    FPage.WatchFirstChangeIfEncoded(readBuffer, static_cast<size_t>(blockSize));
  SetDirty(false);
  if (FDamaged)
    FIndexFile.BufferCorruptError();
  FIndexFile.NoteUpperPageBytes(FPage);
}

void TPageBuffer::Write(uint8_t* writeBuffer) {
  const int32_t blockSize = FIndexFile.IOBlockSize();
  FPage.Write(writeBuffer, static_cast<size_t>(blockSize));
  FIndexFile.NoteUpperPageBytes(FPage);
  if (FIndexFile.DataTable().Encrypted())
    FIndexFile.DataTable().EncryptBuffer(writeBuffer, blockSize);
  ClearWriteState();
}

bool TPageBuffer::WriteInPlace(uint8_t* room, TBlockParts& parts) {
  static_assert(kPageHeaderSize <= kMaxLeadingBytes);
  // The cipher works on whole blocks.
  if (FIndexFile.DataTable().Encrypted())
    return false;
  const int64_t held = FPage.WriteHeader(room, static_cast<size_t>(FIndexFile.IOBlockSize()));
  if (held < 0)
    return false;
  parts = TBlockParts{kPageHeaderSize, std::as_const(FPage).Data(), static_cast<size_t>(held)};
  FIndexFile.NoteUpperPageBytes(FPage);
  ClearWriteState();
  return true;
}

void TPageBuffer::BeforeFirstChange() {
  // The page has not changed since Write put it into the block the disk holds or Read took it from a
  // block that encodes back to the same bytes, and encoding is a function of the page alone (the tail
  // is zeros), so the bytes come out as on disk.
  if (uint8_t* room = FIndexFile.PreImageRoom(*this))
    FPage.Encode(room, static_cast<size_t>(FIndexFile.IOBlockSize()));
}

// ---- TIndexFile: the file and its header ----

TIndexFile::TIndexFile(TSharedFileLists& fileLists, TTableFileHost& dataTable, int32_t indexPageSize)
    : TBufferedFile(fileLists, dataTable), FIndexPageSize(indexPageSize) {
}

void TIndexFile::CreateFile() {
  if (FIndexPageSize <= static_cast<int32_t>(kPageHeaderSize))
    Raise(QORVAN_INDEXLIMIT);
  TBufferedFile::CreateFile();
  StartTableHeader(FHeader);
  FIndexDefinitions.fill(TIndexDefinition());
  FHeader.NextEndingPage = 1;
}

void TIndexFile::OpenFile() {
  // A page must hold its header and at least three keys of one byte; the size comes from the data
  // header, so a damaged one is a damaged header.
  if (FIndexPageSize < static_cast<int32_t>(kPageHeaderSize) + 15 || FIndexPageSize > 65535)
    Raise(QORVAN_HEADERCORRUPT);
  TBufferedFile::OpenFile();
  FHeader = TIndexHeader();
  FIndexDefinitions.fill(TIndexDefinition());
  try {
    ReadHeader();
    if (const uint16_t error = TableHeaderFormatError(FHeader.VersionNum, FHeader.FileSignature))
      Raise(error);
    if (FHeader.IndexCount > kMaxSecondaryIndexes)
      Raise(QORVAN_HEADERCORRUPT);
    ReadIndexDefinitions();
  } catch (...) {
    CloseFile();
    throw;
  }
  InitializeBuffers();
}

void TIndexFile::CloseFile() {
  if (FWaitingOwner != nullptr)
    ReleaseWaitingEntries(*FWaitingOwner);
  FWaitingMask = 0;
  FWaitingFailure = nullptr;
  FIndexDefinitions.fill(TIndexDefinition());
  FUpperPageBytes.clear();
  TBufferedFile::CloseFile();
}

void TIndexFile::ReadHeader() {
  uint8_t raw[index_header::kSize];
  ReadHeaderBytes(raw, sizeof raw, true);
  FHeader = DecodeIndexHeader(raw);
  FHeader.IsDirty = false;
}

bool TIndexFile::WriteHeader(bool forceHeader) {
  return WriteTableHeader(FHeader, forceHeader, index_header::kSize, true,
                          [](const TIndexHeader& header, uint8_t* raw) { EncodeIndexHeader(header, raw); });
}

void TIndexFile::UpdateHeaderStamp() {
  AdvanceUpdateStamp(FHeader);
  DataTable().MarkWrittenTo();
}

void TIndexFile::ClearHeader() {
  InsertWaitingEntries();
  TBufferedFile::ClearHeader();
  FHeader.VersionNum = kTableVersion;
  FHeader.UpdateStamp = 0;
  FHeader.NextEndingPage = 1;
  FHeader.NextFreePage = 0;
  FHeader.RootPages.fill(0);
  FHeader.DataRootPages.fill(0);
  FHeader.IsDirty = true;
}

void TIndexFile::SetIndexCount(uint8_t value) {
  InsertWaitingEntries();
  if (FHeader.IndexCount != value) {
    FHeader.IndexCount = value;
    FHeader.IsDirty = true;
  }
}

void TIndexFile::ReadIndexDefinitions() {
  FReadBuffer.assign(index_definition::kBlockSize, 0);
  {
    TFileSectionGuard guard(*this);
    Seek(index_header::kSize, 0);
    Read(FReadBuffer.data(), static_cast<int32_t>(index_definition::kBlockSize));
  }
  if (DataTable().Encrypted())
    DataTable().DecryptBuffer(FReadBuffer.data(), FReadBuffer.size());
  FIndexDefinitions.fill(TIndexDefinition());
  const int last = std::min<int>(FHeader.IndexCount, kMaxSecondaryIndexes);
  for (int slot = 0; slot <= last; ++slot)
    FIndexDefinitions[slot] = DecodeIndexDefinition(FReadBuffer.data() + slot * index_definition::kSize);
  FIndexDefinitions[kTextIndexPos] =
      DecodeIndexDefinition(FReadBuffer.data() + kTextIndexPos * index_definition::kSize);
  FReadBuffer.clear();
  FReadBuffer.shrink_to_fit();
  FIndexesAreDirty = false;
}

bool TIndexFile::WriteIndexDefinitions(bool force) {
  if (!force && !FIndexesAreDirty)
    return false;
  std::vector<uint8_t> block(index_definition::kBlockSize, 0);
  const int last = std::min<int>(FHeader.IndexCount, kMaxSecondaryIndexes);
  for (int slot = 0; slot <= last; ++slot)
    EncodeIndexDefinition(FIndexDefinitions[slot], block.data() + slot * index_definition::kSize);
  EncodeIndexDefinition(FIndexDefinitions[kTextIndexPos],
                        block.data() + kTextIndexPos * index_definition::kSize);
  if (DataTable().Encrypted())
    DataTable().EncryptBuffer(block.data(), block.size());
  PrepareWrite(index_header::kSize, static_cast<int64_t>(block.size()));
  {
    TFileSectionGuard guard(*this);
    Seek(index_header::kSize, 0);
    Write(block.data(), static_cast<int32_t>(block.size()));
  }
  DataTable().MarkWrittenTo();
  if (DataTable().ForceBufferFlush() && !Flush())
    Raise(QORVAN_WRITEERR);
  FIndexesAreDirty = false;
  return true;
}

// ---- TIndexFile: cache parameters ----

std::unique_ptr<TBuffer> TIndexFile::NewBuffer() {
  return std::make_unique<TPageBuffer>(*this);
}

void TIndexFile::BufferCorruptError() {
  Raise(QORVAN_INDEXCORRUPT);
}

void TIndexFile::TableFullError() {
  Raise(QORVAN_TABLEFULL);
}

void TIndexFile::KeyViolationError(const std::string& indexName) {
  TErrorContext context = ErrorContext();
  context.IndexName = indexName;
  RaiseError(QORVAN_KEYVIOL, context);
}

void TIndexFile::CheckFileLimits() {
  TDataEngine& engine = DataEngine();
  const int64_t maximum = engine.Initialized() ? engine.MaximumFileSize()
                                               : ComputeLockLayout(engine.LargeFileSupport).MaximumFileSize;
  if (GetFileSize() > maximum)
    Raise(QORVAN_TABLEFULL);
}

void TIndexFile::IncIOBlocksUsed() {
  ++FHeader.NextEndingPage;
  FHeader.IsDirty = true;
}

int32_t TIndexFile::GetMaxBufferCount() {
  const TDataEngine& engine = DataEngine();
  if (BufferSize() <= 0)
    return engine.MaxIndexBufferCount;
  // As many pages a quarter full as the bytes hold.
  const int64_t quarterPage = static_cast<int64_t>(HeapBytes(sizeof(TPageBuffer)) + BufferSize() / 4);
  const int64_t count = std::max<int64_t>(engine.MaxIndexBufferSize, 0) / quarterPage;
  return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(count, engine.MaxIndexBufferCount)));
}

int64_t TIndexFile::GetMaxBufferBytes() {
  return BufferSize() > 0 ? std::max(DataEngine().MaxIndexBufferSize, 0) : 0;
}

// ---- TIndexFile: pages for the trees ----

TPageKeyAttributes TIndexFile::KeyAttributes(int32_t indexPos) const {
  if (indexPos < 0 || indexPos >= kIndexSlots)
    return TPageKeyAttributes{};
  const TIndexDefinition& definition = FIndexDefinitions[indexPos];
  // A damaged definition never makes a page stride beyond the largest key.
  const uint16_t keySize = definition.KeySize <= kMaxIndexKeySize ? definition.KeySize : 0;
  return TPageKeyAttributes{keySize, definition.KeyUnique, definition.KeyCompressionType,
                            definition.NoKeyStatistics};
}

bool TIndexFile::PageNumberValid(int32_t pageNumber) const {
  return pageNumber == 0 ||
         (FHeader.NextEndingPage != 1 && pageNumber >= 1 && pageNumber < FHeader.NextEndingPage);
}

// A refused request (the table changed under a cursor that then took its read lock) is asked again:
// the tree works under the table's write lock and does not restart.
TPage& TIndexFile::TakePage(uint8_t indexPos, int32_t pageNumber, int32_t likelyBytes) {
  TBuffer* buffer = nullptr;
  for (int attempt = 0; attempt < 3 && !buffer; ++attempt)
    GetBuffer(FPageCursor, indexPos, pageNumber, false, 0, buffer, likelyBytes);
  if (!buffer)
    BufferCorruptError();
  // Every buffer of this file was made by NewBuffer.
  auto* pageBuffer = static_cast<TPageBuffer*>(buffer);
  if (pageBuffer->Damaged()) {
    PutBuffer(buffer);
    BufferCorruptError();
  }
  TPage& page = pageBuffer->Page();
  QORVAN_INVARIANT(buffer->Number() == pageNumber, "the index cache serves the page asked for");
  QORVAN_INVARIANT(page.ShapeHolds(), "an index page served holds a known type and no more keys than fit");
  page.SetNumber(buffer->Number());
  page.SetCacheBuffer(buffer);
  return page;
}

TPage& TIndexFile::GetPage(uint8_t indexPos, int32_t pageNumber) {
  InsertWaitingEntriesOf(indexPos);
  if (pageNumber < 1 || pageNumber > IOBlocksUsed())
    BufferCorruptError();
  return TakePage(indexPos, pageNumber);
}

TPage& TIndexFile::GetChildPage(uint8_t indexPos, int32_t pageNumber, int32_t keysBelow) {
  InsertWaitingEntriesOf(indexPos);
  if (pageNumber < 1 || pageNumber > IOBlocksUsed())
    BufferCorruptError();
  // Pages filled by inserts in no order are often half empty: a miss on a leaf reads only the bytes
  // its entries take, as its parent counts them; an upper page (its parent counts more keys below it
  // than a leaf holds) reads what it took when this file last read or wrote it. A page that needs
  // more gets the rest of its block in a second read.
  const size_t leafBytes = TPage::LeafBytesOnDisk(keysBelow, KeyAttributes(indexPos));
  const bool leaf = leafBytes > 0 && leafBytes < static_cast<size_t>(IOBlockSize());
  return TakePage(indexPos, pageNumber, leaf ? static_cast<int32_t>(leafBytes) : kNotedLikelyBytes);
}

int32_t TIndexFile::NotedBlockBytes(int32_t bufferNum) const {
  const auto noted = FUpperPageBytes.find(bufferNum);
  return noted == FUpperPageBytes.end() ? 0 : noted->second;
}

void TIndexFile::NoteUpperPageBytes(const TPage& page) {
  if (page.Number() <= 0 || page.IsLeaf() || !page.Packed() ||
      page.BytesOnDisk() > static_cast<size_t>(IOBlockSize()))
    return;
  // Upper pages are a few hundredth of a tree; a file with more than this many forgets and starts over.
  if (FUpperPageBytes.size() >= kMaxUpperPageNotes && !FUpperPageBytes.contains(page.Number()))
    FUpperPageBytes.clear();
  FUpperPageBytes[page.Number()] = static_cast<uint16_t>(page.BytesOnDisk());
}

int32_t TIndexFile::BlockBytesNeeded(int32_t definitionPos, const uint8_t* start, int32_t available) const {
  const size_t blockSize = static_cast<size_t>(IOBlockSize());
  return static_cast<int32_t>(TPage::BytesRead(start, static_cast<size_t>(std::max(available, 0)), blockSize,
                                               KeyAttributes(definitionPos)));
}

TPage& TIndexFile::AppendPage(uint8_t indexPos) {
  InsertWaitingEntriesOf(indexPos);
  return TakePage(indexPos, IOBlocksUsed() + 1);
}

void TIndexFile::PutPage(TPage& page) {
  TBuffer* buffer = page.CacheBuffer();
  if (!buffer)
    BufferCorruptError();
  if (page.IsDirty())
    buffer->SetDirty(true);
  // Every descent passes the root and the internal pages, a leaf only now and then: a walk over
  // leaves must not push the upper levels out of a small cache.
  buffer->SetKeepLonger(page.IsRootOrInternal() || page.PageType() == ptRootExternal);
  // A search of the page starts at its middle entry.
  const int keys = page.NumberOfKeys();
  SetReadHint(buffer, keys > 0 && page.PageType() < ptData ? page.GetKey((keys + 1) / 2) : nullptr);
  PutBuffer(buffer);
}

void TIndexFile::SetNextFreePage(int32_t value) {
  if (FHeader.NextFreePage != value) {
    FHeader.NextFreePage = value;
    FHeader.IsDirty = true;
  }
}

int32_t TIndexFile::GetNextFreePageNumber() const {
  return FHeader.NextFreePage != 0 ? FHeader.NextFreePage : FHeader.NextEndingPage;
}

int32_t TIndexFile::GetRootPageNumber(uint8_t indexPos) const {
  InsertWaitingEntriesOf(indexPos);
  return indexPos < kIndexSlots ? FHeader.RootPages[indexPos] : 0;
}

void TIndexFile::SetRootPageNumber(uint8_t indexPos, int32_t value) {
  InsertWaitingEntriesOf(indexPos);
  if (indexPos < kIndexSlots && FHeader.RootPages[indexPos] != value) {
    FHeader.RootPages[indexPos] = value;
    FHeader.IsDirty = true;
    NoteContentChange();
  }
}

int32_t TIndexFile::GetDataRootPageNumber(uint8_t indexPos) const {
  return indexPos < kIndexSlots ? FHeader.DataRootPages[indexPos] : 0;
}

void TIndexFile::SetDataRootPageNumber(uint8_t indexPos, int32_t value) {
  if (indexPos < kIndexSlots && FHeader.DataRootPages[indexPos] != value) {
    FHeader.DataRootPages[indexPos] = value;
    FHeader.IsDirty = true;
  }
}

} // namespace qorvan
