#pragma once

// The index file of a table (layout in index_file_format.h): a 512-byte header, the block of 32 index
// definitions and numbered index pages of the table's index page size, served through the buffer
// cache. The open table owns one; cursors reach it through the table and run their page trees on it
// (it is the trees' TIndexPageFile).
//
// Errors (with the table and database names): 12035, 12036 and 8961 for the header at open, 8961 from
// CheckHeader, 8965 for damaged pages and cache corruption, 9479 when the file may not grow, 9487,
// 9993, 10010, 10022, 10027 and 12292 when an index definition is refused. Read and write failures
// are the cache's (9217, 9218). One session uses the file at a time.

#include "engine/index/index_definition_rules.h"
#include "engine/index/index_file_format.h"
#include "engine/index/index_page.h"
#include "engine/index/index_page_file.h"
#include "engine/storage/buffered_file.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qorvan {

class TIndexFile;

// Entries a writer holds back from some indexes of a file, to insert them sorted in one pass.
class TWaitingIndexEntries {
public:
  virtual ~TWaitingIndexEntries() = default;
  // Inserts them all; none waits any more once the call starts, whether it succeeds or not.
  virtual void InsertWaitingEntries() = 0;
  // Forgets them all: the transaction that appended their records rolls back.
  virtual void ForgetWaitingEntries() = 0;
};

// The cache's holder of one index page. The page keeps its entries whole in memory; Read unpacks a
// block into it (raising 8965 for a damaged block) and Write packs it. The cache is charged by what
// the page really takes: upper pages of a large tree fill a little more than half their block.
class TPageBuffer : public TChargedBuffer {
public:
  explicit TPageBuffer(TIndexFile& owner);

  // This object and its page's entries as the heap holds them.
  size_t MemoryBytes() const override;

  void Copy(const TBuffer& toCopy) override;
  // Zeroes the page and takes the key attributes of the index at `definitionPos` (none for 128, 255).
  void Initialize(int32_t definitionPos) override;
  void Read(uint8_t* readBuffer) override;
  void Write(uint8_t* writeBuffer) override;
  // A page held as on disk in a table that is not encrypted: its header, then its entries.
  bool WriteInPlace(uint8_t* room, TBlockParts& parts) override;
  // Keeps the block's bytes on disk, as the page encodes them, with the file for the commit's journal.
  void BeforeFirstChange() override;

  TPage& Page() { return FPage; }
  // The last read found the block damaged; the page stays unusable until a read succeeds.
  bool Damaged() const { return FDamaged; }

private:
  TIndexFile& FIndexFile;
  TPage FPage;
  bool FDamaged = false;
};

class TIndexFile : public TBufferedFile, public TIndexPageFile {
public:
  // indexPageSize is the data header's IndexPageSize.
  TIndexFile(TSharedFileLists& fileLists, TTableFileHost& dataTable, int32_t indexPageSize);
  // Waiting entries still held go in first (a failure stays unreported: the table was not closed).
  ~TIndexFile() override;

  // Creates the file: header and definitions zeroed, version 6, the engine's signature, page 1 next.
  void CreateFile() override;
  // Opens and checks version, signature and index count (12035, 12036, 8961), then reads the
  // definitions.
  void OpenFile() override;
  // Zeroes the definitions, then closes.
  void CloseFile() override;

  int32_t IndexPageSize() const { return FIndexPageSize; }
  int32_t GetIOBlockSize() const override { return FIndexPageSize; }
  int32_t GetBufferSize() const override { return FIndexPageSize - static_cast<int32_t>(kPageHeaderSize); }
  int64_t GetHeaderSize() const override { return kIndexFileHeaderSize; }
  // A damaged NextEndingPage below 1 counts as no pages (the header check reports it).
  int32_t GetIOBlocksUsed() const final { return std::max(FHeader.NextEndingPage, 1) - 1; }
  int32_t GetLastUpdateStamp() const final { return FHeader.UpdateStamp; }
  std::unique_ptr<TBuffer> NewBuffer() override;
  [[noreturn]] void BufferCorruptError() override;
  void CheckFileLimits() override;
  void IncIOBlocksUsed() override;
  // The index cache's bytes; the count only bounds a cache of nearly empty pages.
  int32_t GetMaxBufferCount() override;
  int64_t GetMaxBufferBytes() override;
  int32_t GetReadAheadCount() override { return 1; }
  uint8_t GetBufferExpand() const override { return 4; }
  // Every insert of a long transaction descends each index tree to a leaf picked by its key, so index
  // pages come back at random while data blocks are mostly reached once: an index file holds twice
  // the floor before its pages spill, and each page it keeps saves a read back and a rewrite.
  int32_t GetSpillFloorShare() const override { return 2; }
  // A page's block is a function of the page alone (the tail is zeros), so one the cache wrote and
  // nobody changed since comes out as written again; the cipher works on whole blocks and is left out.
  bool RewritesBlocksAsWritten() const override { return !DataTable().Encrypted(); }
  void ReadHeader() override;
  bool WriteHeader(bool forceHeader) override;
  void UpdateHeaderStamp() override;
  // Truncates after the definitions and empties the page area; definitions and IndexCount stay.
  void ClearHeader() override;
  // Raises 8961 when the page count is below 1 or counts pages the file does not hold, or when a page
  // pointer, a name, a key field or a key size of a definition is invalid.
  void CheckHeader() override;
  // Logs each header problem and, unless verifyOnly, fixes it; true when none was found.
  bool RepairHeader(std::vector<std::string>& log, bool verifyOnly) override;

  const TIndexHeader& GetHeader() const { return FHeader; }
  // Fills the header from a server's table description (remote tables).
  void SetHeader(const TIndexHeader& header) { FHeader = header; }
  bool HeaderIsDirty() const { return FHeader.IsDirty; }
  bool HeaderPending() const override { return FHeader.IsDirty || FIndexesAreDirty; }
  int64_t PendingHeaderBytes() const override {
    return FIndexesAreDirty ? GetHeaderSize() : static_cast<int64_t>(index_header::kSize);
  }
  uint8_t IndexCount() const { return FHeader.IndexCount; }
  void SetIndexCount(uint8_t value);
  // True when slot 0 is the automatic primary index (its first key field is RecordID).
  bool AutoPrimaryIndex() const { return FIndexDefinitions[0].KeyFields[0] == kRecordIDField; }

  // How the definitions' key field numbers are looked up among the table's fields (the data file's
  // GetFieldDefinitionByNumber); without it every field number is unknown.
  void SetFieldLookup(TFieldLookup lookup) { FFieldLookup = std::move(lookup); }
  // The cursor on whose behalf pages are read (may be null).
  void SetPageCursor(TBufferCursor* cursor) { FPageCursor = cursor; }
  // Entries of the indexes in `indexMask` (a bit per position) wait in `owner`: they are inserted before
  // anything takes a page or the root of one of those indexes, changes a definition, or commits.
  // Another owner's waiting entries are inserted first: the file knows one owner at a time.
  void NoteWaitingEntries(TWaitingIndexEntries& owner, uint32_t indexMask);
  // Inserts whatever waits. When an insert fails, the indexes that waited lack keys of records the data
  // file holds: this call and every use of those indexes raise the same failure again until
  // ForgetWaitingEntries (the rollback) runs.
  void InsertWaitingEntries() const;
  void ForgetWaitingEntries();
  // `owner` goes away: what it holds is inserted now, a failure kept for the next use to raise.
  void ReleaseWaitingEntries(TWaitingIndexEntries& owner) noexcept;
  bool EntriesWait() const { return FWaitingMask != 0; }
  // Cached pages unpacked since the file was made: compressed leaves read, and pages changed after
  // they were read (searches and reads of other pages work on the bytes as read).
  int64_t PagesUnpacked() const { return FPagesUnpacked; }

  // Reads slots 0 to IndexCount and slot 31 of the definition block; the others stay zero.
  void ReadIndexDefinitions();
  // Writes the definition block when forced or changed; true when written.
  bool WriteIndexDefinitions(bool force);
  bool IndexesAreDirty() const { return FIndexesAreDirty; }

  const TIndexDefinition& GetIndexDefinition(uint8_t indexPos) const { return FIndexDefinitions[indexPos]; }
  // Copies name, key layout and flags into the slot, clears IndexChanged, empties the index's root.
  void SetIndexDefinition(uint8_t indexPos, const TIndexDefinition& definition);
  // Copies only the name, key fields and descending flags.
  void UpdateIndexDefinition(uint8_t indexPos, const TIndexDefinition& definition);
  // Sets slot 0 (replacing the automatic primary index); 9993 when one is defined, 9487, 12292.
  void AddPrimaryIndex(const TIndexDefinition& definition);
  // Appends a secondary index; 9487, 10010, 10022, 10027, 12292 as its checks fail.
  void AddSecondaryIndex(const TIndexDefinition& definition);
  // Removes a secondary slot (closing the gap) or empties an index; the caller freed its pages.
  void DeleteIndex(uint8_t indexPos, bool adjustIndexDefinitions);
  // True when slot 0 .. IndexCount has this name, without regard to case.
  bool IndexExists(const std::string& newName) const;
  // The key attributes pages of the index at `indexPos` are laid out with.
  TPageKeyAttributes KeyAttributes(int32_t indexPos) const;

  // TIndexPageFile: pages through the cache, the free chain head and the root pages.
  uint32_t PageBufferSize() const override { return static_cast<uint32_t>(GetBufferSize()); }
  TPage& GetPage(uint8_t indexPos, int32_t pageNumber) override;
  TPage& GetChildPage(uint8_t indexPos, int32_t pageNumber, int32_t keysBelow) override;
  // A page reads its header and the entries it holds; the unused room behind them is never looked at.
  int32_t BlockBytesNeeded(int32_t definitionPos, const uint8_t* start, int32_t available) const override;
  // What an upper page took when this file last read or wrote it (0 when not noted).
  int32_t NotedBlockBytes(int32_t bufferNum) const override;
  TPage& AppendPage(uint8_t indexPos) override;
  void PutPage(TPage& page) override;
  uint64_t ContentStamp() const override { return TBufferedFile::ContentStamp(); }
  int32_t GetNextFreePage() const override { return FHeader.NextFreePage; }
  void SetNextFreePage(int32_t value) override;
  int32_t GetNextEndingPage() const override { return FHeader.NextEndingPage; }
  int32_t GetRootPageNumber(uint8_t indexPos) const override;
  void SetRootPageNumber(uint8_t indexPos, int32_t value) override;
  [[noreturn]] void TableFullError() override;
  [[noreturn]] void KeyViolationError(const std::string& indexName) override;
  // NextFreePage, or NextEndingPage when the chain is empty.
  int32_t GetNextFreePageNumber() const;
  int32_t GetDataRootPageNumber(uint8_t indexPos) const;
  void SetDataRootPageNumber(uint8_t indexPos, int32_t value);

private:
  TPage& TakePage(uint8_t indexPos, int32_t pageNumber, int32_t likelyBytes = 0);
  void InsertWaitingEntriesOf(uint8_t indexPos) const {
    if (indexPos < kIndexSlots && (FWaitingMask & (uint32_t(1) << indexPos)) != 0)
      InsertWaitingEntries();
  }
  bool PageNumberValid(int32_t pageNumber) const;
  void CheckDefinition(int indexPos);
  std::string BlobKeyField(const TIndexDefinition& definition) const;
  void RepairDefinition(int indexPos, std::vector<std::string>& log, bool verifyOnly, bool& clean);
  void RepairKeyFields(int indexPos, std::vector<std::string>& log, bool verifyOnly, bool& clean, int& bytes,
                       int& walked);

  int32_t FIndexPageSize;
  TIndexHeader FHeader;
  bool FIndexesAreDirty = false;
  std::array<TIndexDefinition, kIndexSlots> FIndexDefinitions{};
  TFieldLookup FFieldLookup;
  TBufferCursor* FPageCursor = nullptr;
  int64_t FPagesUnpacked = 0;
  // Who holds entries back from the indexes of FWaitingMask, and the failure of an insert of them that
  // went wrong (the mask then stays, with no owner, until the rollback forgets it).
  mutable TWaitingIndexEntries* FWaitingOwner = nullptr;
  mutable uint32_t FWaitingMask = 0;
  mutable std::exception_ptr FWaitingFailure;
  // The bytes each upper page (root or internal) took when it last came from or went to the file:
  // the next miss on it reads that much first. Only a guess: a page that grew since gets the rest of
  // its block in a second read.
  std::unordered_map<int32_t, uint16_t> FUpperPageBytes;
  static constexpr size_t kMaxUpperPageNotes = 16384;
  void NoteUpperPageBytes(const TPage& page);

  friend class TPageBuffer;
};

} // namespace qorvan
