#pragma once

// One page of an index file. Every page but a compressed leaf keeps its entries in memory exactly as
// they lie on disk, at a fixed stride: reads, searches, inserts, deletes and splits work on those
// bytes, so a cache miss copies the block once and an eviction copies it back, with nothing to unpack
// or pack. Compressed leaves have no fixed stride on disk: they are unpacked when read into whole
// entries that also carry their D and T bytes, and packed again when written.
//
// Page on disk (IndexPageSize bytes):
//   header: page type (1), number of keys (2), left page (4), right page (4), compressed size (2)
//   then the entries in order, no gaps; the rest of the block is not significant (written as zeros).
//
// Entry of a leaf without compression, or of an internal page without key statistics (KeySize + 4):
//   key (KeySize), record or child number (4)
// Entry of an internal page with key statistics (KeySize + 8):
//   key (KeySize), child number (4), lower-key count (4)
// Entry of a compressed leaf in memory (KeySize + 10):
//   key (KeySize), record number (4), unused (4), D (1), T (1)
// where D is the number of leading key bytes shared with the previous entry and T the number of zero
// bytes at the end of the key (before the 4-byte record ID of a non-unique key).

#include "engine/runtime/coding.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorvan {

class TBuffer;

inline constexpr uint32_t kPageHeaderSize = 13;
inline constexpr uint32_t kPageTypeOffset = 0;
inline constexpr uint32_t kPageNumberOfKeysOffset = 1;
inline constexpr uint32_t kPageLeftNumberOffset = 3;
inline constexpr uint32_t kPageRightNumberOffset = 7;
inline constexpr uint32_t kPageCompressedSizeOffset = 11;
static_assert(kPageCompressedSizeOffset + 2 == kPageHeaderSize);

// Extra bytes of a compressed leaf's in-memory entry after its key: record number, unused, D, T.
inline constexpr uint32_t kPageEntryExtra = 10;

// The largest key a non-unique index can have: 4,106 bytes of key fields plus the record ID.
inline constexpr uint32_t kMaxIndexKeySize = 4110;
// D and T are stored in one byte each and never exceed this.
inline constexpr uint32_t kMaxCompressionCount = 254;

enum TPageType : uint8_t {
  ptRoot = 0,
  ptInternal = 1,
  ptExternal = 2,
  ptRootExternal = 3,
  ptData = 4,
};

enum TKeyCompressionType : uint8_t {
  kcNone = 0,
  kcDuplicateByte = 1,
  kcTrailingByte = 2,
  kcFull = 3,
};

// The four attributes of the owning index that a page needs to lay out and pack its entries.
struct TPageKeyAttributes {
  uint16_t KeySize = 0;
  bool KeyUnique = false;
  uint8_t KeyCompressionType = kcNone;
  bool NoKeyStatistics = false;
};

struct TPageHeader {
  uint8_t PageType = ptRoot;
  uint16_t NumberOfKeys = 0;
  int32_t LeftNumber = 0;
  int32_t RightNumber = 0;
  uint16_t CompressedSize = 0;
};

// An index page: its header, its entries (or the raw bytes of a data page) and the key attributes of
// the index that owns it. Positions (`KeyCounter`) count from 1. The page owns its memory; who holds a
// page and when it is written is decided by the file that serves it. Nothing here raises: `Read`
// reports a damaged block by returning false and the caller raises the file's corruption error.
class TPage {
public:
  // `bufferSize` is the page size less its 13-byte header.
  explicit TPage(uint32_t bufferSize);

  // Zeroes the header and drops every entry; takes the key attributes of the owning index (all zero
  // for a page of no index). The page is clean afterwards.
  void Initialize(const TPageKeyAttributes& attributes);
  // Makes this page a copy of `other`: header, key attributes, entries, number and dirty flag.
  void Copy(const TPage& other);

  // Takes the page from a block of `blockSize` bytes (at least the page size). False when a count, an
  // offset, a D or T byte or the compressed size does not fit the block or the key size; the page is
  // then left empty. A read page is clean.
  bool Read(const uint8_t* block, size_t blockSize);
  // Right after Read took the page from `block`: when Encode gives back exactly those bytes (a page
  // held as on disk whose block ends in zeros), its first change lets its cache buffer keep them, as
  // after Write. The buffer knows whether they are the disk's block (read whole) and keeps them only
  // then. Read, Copy and Initialize forget this.
  void WatchFirstChangeIfEncoded(const uint8_t* block, size_t blockSize);
  // How many leading bytes of a `blockSize` block Read looks at for a page laid out by `key`, told
  // from the block's first `available` bytes: the header and the entries of a page held as on disk,
  // the whole block for anything else (a compressed leaf, a data page, a header not in view yet, a
  // count the block cannot hold).
  static size_t BytesRead(const uint8_t* block, size_t available, size_t blockSize,
                          const TPageKeyAttributes& key);
  // The bytes a leaf of `keys` entries laid out by `key` takes on disk; 0 when its entries have no
  // fixed size (compressed leaves) or there are none.
  static size_t LeafBytesOnDisk(int32_t keys, const TPageKeyAttributes& key);
  // Puts the page into `block` (page size bytes, the tail zero-filled) and marks it clean. Until the
  // page is read, copied or initialized again, its first change first lets its cache buffer keep what
  // it wrote (TBuffer::BeforeFirstChange): the same state puts the same bytes into a block.
  void Write(uint8_t* block, size_t blockSize);
  // The same bytes without copying the entries, for a page held in its on-disk form: puts the header
  // into `header` (kPageHeaderSize bytes) and returns how many bytes of Data() follow it, the rest of
  // the block being zeros; marks the page clean. -1 (nothing done) for a page only Write produces.
  int64_t WriteHeader(uint8_t* header, size_t blockSize);
  // The bytes Write puts into `block`, changing nothing.
  void Encode(uint8_t* block, size_t blockSize) const;

  int32_t Number() const { return FNumber; }
  void SetNumber(int32_t number) {
    if (number != FNumber)
      DropCountSum();
    FNumber = number;
  }
  bool IsDirty() const { return FIsDirty; }
  void MarkDirty() { FIsDirty = true; }
  void ClearDirty() { FIsDirty = false; }
  // The cache buffer that holds this page, if a cache serves it (not owned).
  TBuffer* CacheBuffer() const { return FCacheBuffer; }
  void SetCacheBuffer(TBuffer* buffer) { FCacheBuffer = buffer; }

  uint32_t BufferSize() const { return FBufferSize; }
  const TPageHeader& Header() const { return FHeader; }
  uint8_t PageType() const { return FHeader.PageType; }
  void SetPageType(uint8_t value);
  uint16_t NumberOfKeys() const { return FHeader.NumberOfKeys; }
  void SetNumberOfKeys(uint16_t value);
  int32_t LeftNumber() const { return FHeader.LeftNumber; }
  void SetLeftNumber(int32_t value);
  int32_t RightNumber() const { return FHeader.RightNumber; }
  void SetRightNumber(int32_t value);
  uint16_t CompressedSize() const { return FHeader.CompressedSize; }

  const TPageKeyAttributes& KeyAttributes() const { return FKey; }
  uint16_t KeySize() const { return FKey.KeySize; }
  bool KeyUnique() const { return FKey.KeyUnique; }
  uint8_t KeyCompressionType() const { return FKey.KeyCompressionType; }
  bool NoKeyStatistics() const { return FKey.NoKeyStatistics; }

  bool IsLeaf() const { return FHeader.PageType == ptExternal || FHeader.PageType == ptRootExternal; }
  bool IsRootOrInternal() const { return FHeader.PageType == ptRoot || FHeader.PageType == ptInternal; }

  // Entries (positions from 1, no range check, as the tree only asks for positions it holds). A key
  // pointer stays valid until the page changes.
  const uint8_t* GetKey(int keyCounter) const { return Entry(keyCounter); }
  // Inserts a key after position `keyCounter` (0 = in front) and moves `keyCounter` onto it. The
  // rest of the new entry is zero.
  void InsertKey(const uint8_t* newKey, int& keyCounter);
  // Puts an entry after the last: the key, its record or child number and, on an internal page that
  // keeps them, its lower-key count, with the D and T bytes and packed size of a compressed leaf. The
  // page then is what InsertKey at the end, the setters and UpdateCompressedSize make of it. False,
  // with the page unchanged, when the entry would overflow it (PageDataOverflowed).
  bool AppendEntry(const uint8_t* key, int32_t number, int32_t lowerKeyCount);
  void UpdateKey(const uint8_t* newKey, int keyCounter);
  // Removes entry `keyCounter`; afterwards `keyCounter` is at most the new number of keys.
  void DeleteKey(int& keyCounter);

  // Inline: a walk over a leaf's entries asks it of every entry.
  int32_t GetRecordNumber(int keyCounter) const {
    if (FHeader.NumberOfKeys == 0)
      return 0;
    return GetInt32(Entry(keyCounter) + FKey.KeySize + kRecordOffset);
  }
  void SetRecordNumber(int keyCounter, int32_t value);
  int32_t GetLowerKeyCount(int keyCounter) const;
  void SetLowerKeyCount(int keyCounter, int32_t value);
  void IncLowerKeyCount(int keyCounter);
  void DecLowerKeyCount(int keyCounter);
  int32_t TotalLowerKeyCount() const;
  // Leaf entries under this page before entry `keyCounter`.
  int32_t GetPageKeyCount(int keyCounter) const;
  // The same for the writer that holds the page: the sum is kept for the next call at the same
  // position (insertions at the right end of an index ask for the last entry every time), and any
  // change to the entries before that position drops it.
  int32_t KeyCountBefore(int keyCounter);

  uint16_t MaximumKeys() const;
  bool PageDataOverflowed() const;
  // Whether the page has the shape every reader of a served page assumes (Read leaves no other): a
  // known type and, for an index page, one entry held per key and no more keys than its block holds
  // (the packed bytes of a compressed leaf fit it).
  bool ShapeHolds() const;

  // D and T bytes of an entry as kept in memory.
  uint8_t GetDuplicateCount(int keyCounter) const;
  uint8_t GetTrailingCount(int keyCounter) const;
  // Recomputes D, T and the compressed size around entry `keyCounter`: after it was inserted
  // (`inserting`) or before it is deleted. With `bytesOnly` the compressed size is left alone.
  void UpdateCompressedSize(int keyCounter, bool inserting, bool bytesOnly);
  // Sums the packed size of every entry from the D and T bytes kept in memory.
  void CalcCompressedSize();

  // Gives back the memory of entries no longer held (after a split moved half of them away).
  void ReleaseSpareRoom();
  // Makes room for `count` entries at once: a page filled entry by entry up to a size known ahead
  // then grows its entry list once.
  void ReserveEntries(size_t count);
  // Moves `count` whole entries starting at `first` into `target` after its position `afterPos`.
  // D, T and compressed sizes of both pages are the caller's to recompute. Both pages get dirty.
  void MoveEntriesTo(TPage& target, int first, int count, int afterPos);

  // Data pages: the raw bytes, `BufferSize` of them.
  void AllocateBuffer();
  uint8_t* Data() {
    BeforeChange();
    DropCountSum();
    return FBuffer.data();
  }
  const uint8_t* Data() const { return FBuffer.data(); }

  // The memory the entries take (what the page allocated for them).
  size_t HeldBytes() const { return FBuffer.capacity(); }
  // Whether the entries are held in their on-disk form (every index page but a compressed leaf).
  bool Packed() const { return FHeader.PageType < ptData && !CompressedLeaf(); }
  // The bytes a page held in its on-disk form takes in its block: the header and the entries.
  size_t BytesOnDisk() const { return kPageHeaderSize + size_t(FHeader.NumberOfKeys) * FStride; }
  // Counts every unpacking of this page (a read of a compressed leaf) into `*counter`; null stops
  // counting. The counter must outlive the page.
  void SetUnpackCounter(int64_t* counter) { FUnpackCounter = counter; }

private:
  static constexpr uint32_t kRecordOffset = 0; // of an entry's record or child number, after the key
  // The header's fields into the block's first kPageHeaderSize bytes.
  void PutHeader(uint8_t* block) const;
  // The bytes of Data() a page held in its on-disk form writes: whole entries that fit the page.
  size_t HeldEntryBytes() const;
  // The stride of the entries a page of type `type` holds: on-disk for all but compressed leaves.
  uint32_t StrideFor(uint8_t type) const { return StrideOf(type, FKey); }
  static uint32_t StrideOf(uint8_t type, const TPageKeyAttributes& key);
  // Whether the entries carry a lower-key count (internal pages with statistics) or D and T bytes
  // (compressed leaves).
  bool HasCountSlot() const { return FStride >= FKey.KeySize + 8u; }
  bool HasCompressionCounts() const { return FStride == FKey.KeySize + kPageEntryExtra; }
  uint8_t* Entry(int keyCounter) { return FBuffer.data() + (keyCounter - 1) * size_t(FStride); }
  const uint8_t* Entry(int keyCounter) const { return FBuffer.data() + (keyCounter - 1) * size_t(FStride); }
  // Lays the held entries out at `stride` (a page changing between leaf and internal, or taking
  // entries of another layout): key, record number and, where both layouts have it, the count.
  void Relayout(uint32_t stride);
  static void CopyEntry(uint8_t* to, uint32_t toStride, const uint8_t* from, uint32_t fromStride,
                        uint32_t keySize);
  void CountUnpack() {
    if (FUnpackCounter)
      ++*FUnpackCounter;
  }
  bool CompressedLeaf() const { return IsLeaf() && FKey.KeyCompressionType != kcNone; }
  uint32_t EntryDiskSize(int keyCounter) const;
  uint8_t CommonPrefix(int first, int second) const;
  uint8_t CommonPrefix(const uint8_t* first, const uint8_t* second) const;
  uint8_t TrailingZeros(int keyCounter, uint32_t duplicates) const;
  uint8_t TrailingZeros(const uint8_t* key, uint32_t duplicates) const;
  // The bytes a compressed leaf's entry of those D and T takes on disk.
  uint32_t LeafEntryDiskSize(uint8_t duplicates, uint8_t trailing) const;
  void SetCounts(int keyCounter, uint8_t duplicates, uint8_t trailing);
  void ResizeEntries(uint16_t count);
  // Room in FBuffer for one more entry, grown the same way by every insert.
  void ReserveOneMoreEntry();
  void DropCountSum() { FSumPosition = 0; }
  // Every change of what Encode would put into a block passes here before it is made.
  void BeforeChange() {
    if (FWatchFirstChange)
      NoteFirstChange();
  }
  void NoteFirstChange();
  bool Unpack(const uint8_t* data, size_t size);
  size_t Pack(uint8_t* data) const;

  TPageHeader FHeader;
  TPageKeyAttributes FKey;
  uint32_t FBufferSize;
  // NumberOfKeys x FStride bytes of entries, or the raw bytes of a data page.
  std::vector<uint8_t> FBuffer;
  uint32_t FStride = 4;
  int32_t FNumber = 0;
  bool FIsDirty = false;
  // Encode gives the block's bytes on disk (Write put them there, or WatchFirstChangeIfEncoded
  // proved them) and the page has not changed since: the first change tells the cache buffer.
  bool FWatchFirstChange = false;
  TBuffer* FCacheBuffer = nullptr;
  int64_t* FUnpackCounter = nullptr;
  // KeyCountBefore's kept sum: the entries' counts before entry FSumPosition (0: none kept).
  int FSumPosition = 0;
  int32_t FSumBefore = 0;
};

} // namespace qorvan
