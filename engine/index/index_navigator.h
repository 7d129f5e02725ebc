#pragma once

// The position of a cursor in the tree of its selected index: a private copy of the leaf page that
// holds the current key, the key's slot in it and its sequence number (its 1-based rank in the whole
// index, from the lower-key counts of the internal entries), the begin and end flags, an optional key
// range with the sequence numbers of its first and last key, and an optional filter bit set of the
// record numbers that may be seen. Record counts and record numbers come from these numbers, never from
// a scan; moves inside the current leaf touch no other page.
//
// The navigator takes pages from the index file and gives each back before it returns, also when it
// raises; between calls it holds none. The file, the key description and the filter bit set are not owned and
// must outlive the navigator (or be replaced first). Raises 8965 (from the file) for a root of the wrong
// type or without keys, an empty page met on the way, or a tree deeper than 64 levels. One thread at a
// time.

#include "engine/index/index_file_format.h"
#include "engine/index/index_keys.h"
#include "engine/index/index_page.h"
#include "engine/index/index_page_file.h"
#include "engine/index/page_tree.h"
#include "engine/runtime/data_bitmap.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qorvan {

// Entries of an index as a walk passes them: KeySize bytes of key and the record for each, in key
// order, at most Most of them.
struct TIndexEntries {
  size_t Most = 0;
  std::vector<uint8_t> Keys;
  std::vector<int32_t> Records;
  void Clear() {
    Keys.clear();
    Records.clear();
  }
};

class TIndexNavigator {
public:
  explicit TIndexNavigator(TIndexPageFile& file);

  // Walks the index at `indexPos` from now on: the position becomes empty and the range is dropped.
  void SelectIndex(uint8_t indexPos, const TPageKeyAttributes& key, const TIndexKeyDescription& keys);
  // Serves the pages from another file (the table's index file after a reopen).
  void SetPageFile(TIndexPageFile& file) {
    FFile = &file;
    FCurrent.Stamp = FWork.Stamp = 0;
  }
  // A stamp that moves when another writer's change was found while pages were read (the file then
  // dropped its cache): a descent during which it moved starts again from the root, a few times at
  // most. None by default.
  void SetChangeStamp(std::function<int32_t()> stamp) { FChangeStamp = std::move(stamp); }
  uint8_t IndexPos() const { return FIndexPos; }
  uint16_t KeySize() const { return FKey.KeySize; }

  // Filters: a bit per record number that passes (null: no filters) and the number of passing records.
  void SetFilter(const TDataBitmap* bitmap, int32_t filterRecordCount);
  bool FiltersActive() const { return FFilterBitmap != nullptr; }
  int32_t FilterRecordCount() const { return FFilterRecordCount; }

  // ---- Position ----
  bool IsBOF() const { return FBOF; }
  bool IsEOF() const { return FEOF; }
  void SetBOF(bool value) { FBOF = value; }
  void SetEOF(bool value) { FEOF = value; }
  bool IsEmpty() const { return FBOF && FEOF; }
  int32_t SequenceNumber() const { return FCurrent.Seq; }
  int32_t BeginSequenceNumber() const { return FBeginSequenceNumber; }
  int32_t EndSequenceNumber() const { return FEndSequenceNumber; }
  // The leaf of the current key, copied from the cache now if the position holds no copy of it.
  const TPage& CurrentPage() {
    ReadPosition();
    if (FCurrent.Detached)
      Resync();
    return FCurrent.Page;
  }
  // The leaf copy the position holds, without reading a page: empty after a seek that landed on its
  // key (for read-ahead decisions made while another file's block is being read).
  const TPage& HeldPage() const { return FCurrent.Page; }
  int CurKeyCounter() const { return FCurrent.Pos; }
  // The key of the current entry, or null when there is none (an unread position is read first).
  const uint8_t* GetCurrentKey();
  // The record number stored with the current entry, 0 when there is none.
  int32_t CurrentEntryRecordNumber();

  // A range change without filters puts the cursor on the range's first or last key, or keeps it on its
  // entry, by rank alone: the position is then unread (no page looked at) until something needs its
  // entry. Flags, sequence and record numbers are known without it. Reading it descends to its rank;
  // should another writer's change have moved that rank out of the range, it goes to the range's nearer
  // edge.
  bool PositionUnread() const { return FCurrent.Unread; }
  void ReadPosition() {
    if (FCurrent.Unread)
      ReadUnreadPosition();
  }
  // For an unread position after the range changed: what SetToKey(its key, true, true) does, still
  // unread. `found` as SetToKey returns it; true when the cursor now stands on a key above the old one
  // (the old one fell below the range).
  bool RepositionUnread(bool& found);
  // True when a range is in effect and `key` lies below its begin key.
  bool BelowRange(const uint8_t* key) const { return !AboveBegin(key); }
  // True when no range is in effect or `key` lies between its keys.
  bool InsideRange(const uint8_t* key) const { return AboveBegin(key) && BelowEnd(key); }
  // No current key: sequence numbers and filter count 0, BOF and EOF set, the page copy emptied.
  void MakeEmpty();

  // With filters their count; else the keys between the range's first and last (0 when either is 0).
  int32_t RecordCount() const;
  // 0 when there are no records or no current key; else the rank of the current key in the range.
  int32_t RecordNumber() const;
  int32_t PhysicalRecordNumber() { return RecordCount() == 0 ? 0 : CurrentEntryRecordNumber(); }

  // ---- Moves (all empty the position when nothing is visible) ----
  // The first (last) visible key of the range, or of the index without one. BOF and EOF cleared.
  void First();
  void Last();
  // Steps n visible keys (n < 0: backward) from the current one, which is looked up again when its page
  // changed. At an edge it stays on the last visible key reached with EOF (BOF) set.
  void MoveBy(int32_t n);
  // Positions on `key` (KeySize bytes); true when found and visible. With `nearest` a missing key leaves
  // the cursor on the next visible key (the last one with EOF set when none follows); without it nothing
  // moves. A key outside an active range goes to the range's first or last key (false). `restoreFlags`
  // brings back the BOF and EOF flags the cursor had before.
  bool SetToKey(const uint8_t* key, bool nearest, bool restoreFlags);
  // What SetToKey(key, true, false) does for the entry an insertion just made (`key` over KeySize bytes,
  // pointing at `record`, where InsertIndexKey says it went), without a descent: true when it then stands
  // on that entry, as a seek landing on its key would. False, leaving the position as it was, when the
  // entry is not visible or its rank is not known (no key statistics).
  bool SetToInsertedKey(const uint8_t* key, int32_t record, const TInsertedEntry& entry);
  // Any entry equal to `key` (a non-unique key's record ID ignored); BOF and EOF cleared. False leaves the
  // position as it was. No visibility test.
  bool SetToExactKey(const uint8_t* key);
  // An entry equal to `key` over the whole key, with its sequence number. False leaves the position.
  bool SetToKeyCounted(const uint8_t* key);
  // The visible key of rank `value` in the range: below the first sets BOF on the first, beyond the last
  // sets EOF on the last.
  void SetToSequenceNumber(int32_t value);

  // ---- Range ----
  // Zero the buffer (room for the largest key, 4,110 bytes), then copy KeySize bytes.
  void SetBeginKey(const uint8_t* key);
  void SetEndKey(const uint8_t* key);
  void ActivateRange() { FRangeInEffect = true; }
  // Zeroes both keys; sequence numbers 1 and `totalRecordCount`; no range.
  void ClearRange(int32_t totalRecordCount);
  bool RangeInEffect() const { return FRangeInEffect; }
  const uint8_t* BeginKey() const { return FBeginBuffer.data(); }
  const uint8_t* EndKey() const { return FEndBuffer.data(); }
  // Sequence numbers of the first key >= begin and the last key <= end by two descents (1 and
  // `totalRecordCount` without a range or with filters; both 0 for an inverted range).
  void CalcRangeSequenceNumbers(int32_t totalRecordCount);

  // ---- Helpers for read-ahead and the filter optimiser ----
  // Entries from `keyCounter` on (forward or backward) whose record numbers rise (fall) by exactly 1,
  // the first included, at most `maxCount`.
  static int32_t CountAdjacentRecords(const TPage& page, int32_t maxCount, int keyCounter, bool forward);
  // Sets the bit of the record of every entry from `keyCounter` of `page` on, across right neighbours,
  // up to the last key <= `endKey`.
  void MarkKeyRange(const TPage& page, TDataBitmap& bitmap, int keyCounter, const uint8_t* endKey);
  // Keys between `begin` and `end` (each bound left out when its flag says so) from the lower-key
  // counts of two descents; 0 for an empty or inverted interval. Reads no record and walks no keys.
  int32_t CountKeys(const uint8_t* begin, bool beginExclusive, const uint8_t* end, bool endExclusive);
  // Sets the bit of the record of every key between the two bounds (as for CountKeys); records
  // beyond the bit count are ignored. The position and the range are left alone.
  void MarkKeys(const uint8_t* begin, bool beginExclusive, const uint8_t* end, bool endExclusive,
                TDataBitmap& bitmap);
  // Appends to `into` the records of the keys between the two bounds, in key order, while it holds
  // fewer than `limit`; false (with `limit` records in it) when the interval holds more. With `after`
  // (cleared first), also the entries that follow the interval in the leaf the walk ends in, up to
  // after->Most of them: no page beyond the ones the walk reads anyway.
  bool CollectRecordNumbers(const uint8_t* begin, bool beginExclusive, const uint8_t* end, bool endExclusive,
                            size_t limit, std::vector<int32_t>& into, TIndexEntries* after = nullptr);
  // Appends to `into` the least record number of each run of entries whose first `prefixLength` key
  // bytes are equal, in key order, and to `keys` that entry's whole key (KeySize bytes), while `into`
  // holds fewer than `limit`; false (with `limit` records in it) when the index holds more runs. The
  // range and the filters are not applied.
  bool CollectLeastRecordsOfPrefixRuns(uint16_t prefixLength, size_t limit, std::vector<int32_t>& into,
                                       std::vector<uint8_t>& keys);
  // Gives `visit` the record of every entry of the index in key order, leaf after leaf, until it answers
  // false. The range and the filters are not applied. A leaf stays held while `visit` runs: nothing
  // may change the index meanwhile.
  void WalkRecords(const std::function<bool(int32_t record)>& visit);

private:
  struct TLeaf {
    explicit TLeaf(uint32_t bufferSize) : Page(bufferSize), Key(kMaxIndexKeySize) {}
    // Without a copy of the page (Detached) the leaf holds the entry at Pos only: Page is empty but
    // for its number, Key and Record are the entry's. A seek that lands on its key then copies no
    // page; the next move looks the page up again as it always does.
    TPage Page;
    bool Detached = false;
    std::vector<uint8_t> Key;
    int32_t Record = 0;
    int Pos = 0;     // 1 .. NumberOfKeys, or NumberOfKeys + 1 just after a lower-bound descent
    int32_t Seq = 0; // rank of the entry at Pos
    // Leaf changes made one way since the position was found by a descent (negative: backward). More
    // than the file has pages means the leaf chain loops.
    int32_t Hops = 0;
    // Only Seq is known: the entry of that rank, not looked up yet (Page empty, Pos 0).
    bool Unread = false;
    // The file's content stamp just after Page was copied from the cache (0: unknown). While the file
    // still shows it, Page is what the cache holds and a step inside it needs no fresh copy. On a
    // detached leaf: the stamp when its entry was known to stand at rank Seq.
    uint64_t Stamp = 0;
  };

  int Compare(const uint8_t* a, const uint8_t* b, uint16_t length = 0) const {
    return FKeys->CompareKeys(a, b, length);
  }
  // First position whose key is not below `key` (1 .. N + 1); `found` when that key equals it.
  int LowerBound(const TPage& page, const uint8_t* key, bool& found) const;
  // Copies page `number` from the cache; returns the file's content stamp after giving it back.
  uint64_t CopyPage(int32_t number, TPage& into);
  // Counted descents into `leaf`; false for an empty index. Each restarts while the change stamp moves.
  bool DescendToKey(const uint8_t* key, TLeaf& leaf, bool& found);
  // As DescendToKey, but a key above every entry of its leaf leaves `leaf` on the leaf's last entry
  // with `pastLast` set (the caller decides whether to step on).
  bool DescendToKeyOrLast(const uint8_t* key, TLeaf& leaf, bool& pastLast);
  bool DescendToEdge(bool last, TLeaf& leaf);
  bool DescendToRank(int32_t rank, TLeaf& leaf);
  bool DescendToKeyOnce(const uint8_t* key, TLeaf& leaf, bool& found);
  // Runs `visit(leaf, pos, seq, found)` on the leaf a descent to `key` ends in, while the cached page
  // is held (pos and seq as a TLeaf would have them). False for an empty index.
  template <typename Visit> bool VisitLeafOfKeyOnce(const uint8_t* key, const Visit& visit);
  // Where a descent goes on from: the page, the depth of the page above it (0 for the root), the rank
  // of the page's first leaf entry and the leaf entries its parent counts under it.
  struct TDescentStart {
    int32_t Number = 0;
    int Level = 0;
    int64_t Seq = 1;
    int32_t KeysBelow = 0;
  };
  // The descent to `key` from `start`: `pass(page, pos, seq, before, level)` on each upper page once
  // its child at `pos` is chosen (`seq`: the page's rank, `before`: the leaf entries left of the
  // child), then `visit` as VisitLeafOfKeyOnce does.
  template <typename Visit, typename Pass>
  void VisitLeafFrom(TDescentStart start, const uint8_t* key, const Visit& visit, const Pass& pass);
  // What a count needs of the leaf a descent to `key` ends in, read in the cache without copying the
  // leaf: the lower bound's slot and rank and whether it is the key; with `endKey`, also whether the
  // leaf's last key lies above it and the end key's own lower bound in the leaf.
  struct TLeafSpot {
    int32_t Page = 0; // the leaf's page number
    int Pos = 0;
    int32_t Seq = 0;
    bool Found = false;
    bool BeyondLast = false; // past the last entry of the last leaf
    bool EndInLeaf = false;  // the leaf holds a key above `endKey` (and Pos is on an entry)
    int EndPos = 0;
    bool EndFound = false;
  };
  bool DescendToSpot(const uint8_t* key, TLeafSpot& spot);
  // The spot of `begin`, told whether its leaf answers for `end` too, and unless it does the spot of
  // `end`, whose descent starts below the last page both keys pass through.
  bool DescendToBounds(const uint8_t* begin, const uint8_t* end, TLeafSpot& spot, TLeafSpot& endSpot);
  // The spot of entry `pos` of `leaf` at rank `seq`; with `endKey`, whether the leaf answers for it.
  void FillSpot(const TPage& leaf, int pos, int32_t seq, bool found, const uint8_t* endKey,
                TLeafSpot& spot) const;
  bool DescendToEdgeOnce(bool last, TLeaf& leaf);
  bool DescendToRankOnce(int32_t rank, TLeaf& leaf);
  // A template rather than a std::function: a descent per seek allocates nothing.
  template <typename Descend> bool Restarting(const Descend& descend);
  // The number of the leftmost leaf; 0 for an empty index.
  int32_t FirstLeafNumber();
  // Hands `visit(key, record)` every entry from slot `pos` of leaf `number` on, across right
  // neighbours, while it returns true; not past the end of a leaf once `*leafOnly` is true.
  template <typename Visit>
  void WalkLeaves(int32_t number, int pos, const Visit& visit, const bool* leafOnly = nullptr);
  // Hands `visit` the record of every key between the two bounds in key order while it returns true;
  // then `beyond(key, record)` the entries after them in the leaf the walk ends in, while it returns
  // true.
  template <typename Visit, typename Beyond>
  void WalkKeys(const uint8_t* begin, bool beginExclusive, const uint8_t* end, bool endExclusive,
                const Visit& visit, const Beyond& beyond);
  template <typename Visit>
  void WalkKeys(const uint8_t* begin, bool beginExclusive, const uint8_t* end, bool endExclusive,
                const Visit& visit) {
    WalkKeys(begin, beginExclusive, end, endExclusive, visit, [](const uint8_t*, int32_t) { return false; });
  }
  // The current leaf's page is a copy of what the cache holds now: nothing changed the file since.
  bool HeldLeafUnchanged() const {
    return FCurrent.Stamp != 0 && !FCurrent.Detached && FCurrent.Stamp == FFile->ContentStamp();
  }
  // MoveBy's steps when they all stay on the held leaf and the cache holds that leaf unchanged: the
  // position moves in place, no page is taken. False, leaving everything as it was, otherwise.
  bool MoveInHeldLeaf(int32_t n);
  // MoveInHeldLeaf's walk at the held leaf's end: when no leaf lies beyond and the entry reached at
  // `pos` (rank `seq`) is visible, the position stands there at the index's edge, as MoveBy leaves it.
  bool StopAtHeldEdge(bool forward, int pos, int32_t seq);
  // First's answer from the held leaf when it is the leftmost one, the cache holds it unchanged, no
  // range is set and one of its entries passes; false, leaving everything as it was, otherwise.
  bool FirstInHeldLeaf();
  // Without a range or filters every entry is visible and ranks run 1 .. RecordCount(): a detached
  // entry whose rank is known and whose file has not changed since is then the first entry when its
  // rank is the first, and the last when it is the last, with no page to look at.
  bool DetachedRankHolds() const {
    return FCurrent.Detached && FCurrent.Stamp != 0 && FCurrent.Stamp == FFile->ContentStamp() &&
           !FRangeInEffect && FFilterBitmap == nullptr && !FKey.NoKeyStatistics;
  }
  // MoveBy from such an entry at the edge it moves towards: it stays there with EOF (BOF) set, as
  // MoveBy's own steps leave it. False, leaving everything as it was, otherwise.
  bool StayAtDetachedEdge(bool forward);
  // Plain steps to the neighbouring entry; false (unmoved) at the index's edge.
  bool StepNext(TLeaf& leaf);
  bool StepPrior(TLeaf& leaf);
  bool AboveBegin(const uint8_t* key) const;
  bool BelowEnd(const uint8_t* key) const;
  bool Passes(const TLeaf& leaf) const { return PassesRecord(leaf.Page.GetRecordNumber(leaf.Pos)); }
  bool PassesRecord(int32_t record) const;
  // Makes `leaf` hold entry `pos` of `page` (rank `seq`) without copying the page.
  void Detach(TLeaf& leaf, const TPage& page, int pos, int32_t seq) {
    DetachAt(leaf, page.Number(), page.GetKey(pos), page.GetRecordNumber(pos), pos, seq);
  }
  void DetachAt(TLeaf& leaf, int32_t pageNumber, const uint8_t* key, int32_t record, int pos, int32_t seq);
  bool Visible(const TLeaf& leaf) const;
  // Steps to the next (prior) entry that is inside the range and passes the filters; false when the
  // range's edge or the index's edge comes first (the leaf may then have moved).
  bool NextVisible(TLeaf& leaf);
  bool PriorVisible(TLeaf& leaf);
  // After a failed forward search: keeps a visible entry, else steps back to the prior visible one;
  // false when there is none.
  bool FallBack(TLeaf& leaf) { return Visible(leaf) || PriorVisible(leaf); }
  // Makes `FWork` the position.
  void Take(bool eof);
  // Leaves the position unread on the range's first (last) key; false when that cannot be known
  // without reading (filters, no key statistics).
  bool DeferToRangeEdge(bool last);
  void MakeUnread(int32_t seq);
  // The flags SetToKey's restoring moves leave on an unread position.
  void RestoreFlagsUnread(bool wasBOF, bool wasEOF);
  void ReadUnreadPosition();
  // The first (last) visible entry into FWork; false when there is none.
  bool FindFirst();
  bool FindLast();
  // Brings the page copy up to date; looks the current key up again when it moved.
  void Resync();
  // What Resync makes of the position, built in `into` (not FCurrent) from a fresh copy of the current
  // leaf; false when the current key is gone and nothing took its place.
  bool FreshLeaf(TLeaf& into);

  static constexpr int kMaxDescentRestarts = 4;
  TIndexPageFile* FFile;
  std::function<int32_t()> FChangeStamp;
  uint8_t FIndexPos = kNoIndexPos;
  TPageKeyAttributes FKey;
  const TIndexKeyDescription* FKeys = nullptr;
  const TDataBitmap* FFilterBitmap = nullptr;
  int32_t FFilterRecordCount = 0;
  TLeaf FCurrent;
  TLeaf FWork;
  bool FBOF = true;
  bool FEOF = true;
  int32_t FBeginSequenceNumber = 0;
  int32_t FEndSequenceNumber = 0;
  bool FRangeInEffect = false;
  std::array<uint8_t, kMaxIndexKeySize> FBeginBuffer{};
  std::array<uint8_t, kMaxIndexKeySize> FEndBuffer{};
  // How many leading bytes of each range key may be other than zero: every byte past them is zero,
  // so setting or clearing a key writes only those and the key's own bytes, not the whole buffer.
  uint16_t FBeginBytesSet = 0;
  uint16_t FEndBytesSet = 0;

  void ZeroRangeKeys();
};

} // namespace qorvan
