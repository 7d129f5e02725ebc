#pragma once

// The tree of index pages of one index: insertion with page splits, deletion with merging and
// redistribution of internal pages, exact lower-key counts on every internal entry (unless the index
// keeps no key statistics), the free page chain, and the checks used by table repair.
//
// Shape: one root (type 3 alone, else type 0 over internal pages of type 1 and leaves of type 2), all
// leaves at one depth, each level linked left and right in key order. An internal entry holds the
// first key of its child's subtree, the child's page number and the number of leaf entries below it.
//
// The tree holds no page between calls: every operation takes pages from the file and gives them
// back before it returns, also when it raises. The cursor owns one tree for its selected index and
// delegates to it; the file and the comparison must outlive the tree. One thread at a time.

#include "engine/index/index_page.h"
#include "engine/index/index_page_file.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qorvan {

// Compares two keys of the index over its whole key size: negative, 0 or positive.
using TKeyCompare = std::function<int(const uint8_t* first, const uint8_t* second)>;

inline constexpr int kMaxIndexLevels = 64;

// A rank summed from lower-key counts read from the file. A table holds at most 10^9 records (below
// 2^30); a damaged count can put the sum anywhere. Held inside +-2^30, the steps and differences taken
// from a rank later cannot overflow.
inline int32_t ClampedRank(int64_t rank) {
  constexpr int64_t kLimit = int64_t(1) << 30;
  return static_cast<int32_t>(rank < -kLimit ? -kLimit : rank > kLimit ? kLimit : rank);
}

// Where an insertion left its entry: the entry's rank in the whole index (0 when the index keeps no
// key statistics) and the leaf page and slot that hold it once any split is done.
struct TInsertedEntry {
  int32_t Rank = 0;
  int32_t LeafPage = 0;
  int LeafPos = 0;
};

// A page taken from the file, given back when the handle goes out of scope.
class TPageRef {
public:
  TPageRef() = default;
  TPageRef(TIndexPageFile& file, TPage& page) : FFile(&file), FPage(&page) {}
  TPageRef(TPageRef&& other) noexcept : FFile(other.FFile), FPage(other.FPage) { other.FPage = nullptr; }
  TPageRef& operator=(TPageRef&& other) noexcept;
  TPageRef(const TPageRef&) = delete;
  TPageRef& operator=(const TPageRef&) = delete;
  ~TPageRef() { Release(); }

  void Release();
  TPage* operator->() const { return FPage; }
  TPage& operator*() const { return *FPage; }
  explicit operator bool() const { return FPage != nullptr; }

private:
  TIndexPageFile* FFile = nullptr;
  TPage* FPage = nullptr;
};

class TIndexPageTree {
public:
  // `indexPos` selects the index's root entry in the file; `key` its key attributes.
  TIndexPageTree(TIndexPageFile& file, uint8_t indexPos, const TPageKeyAttributes& key, TKeyCompare compare);

  uint8_t IndexPos() const { return FIndexPos; }
  const TPageKeyAttributes& KeyAttributes() const { return FKey; }
  bool IndexIsUnique() const { return FKey.KeyUnique; }

  // Inserts one leaf entry for `key` (KeySize bytes) pointing at `recordNumber`, splitting pages as
  // needed. Raises 8965 on a damaged tree, 9479 when a root splits below level 1 or the file is full.
  // Uses the path a FindInsertPath for the same key left when there is one. Says where the entry went,
  // from the insertion's own descent.
  TInsertedEntry InsertIndexKey(const uint8_t* key, int32_t recordNumber);
  // A key to insert and the record it points at.
  struct TKeyEntry {
    const uint8_t* Key;
    int32_t RecordNumber;
  };
  // Inserts `entries` (ascending in the index's order, distinct, none in the tree yet) leaf by leaf:
  // one descent per run of keys that fall in one leaf, each key then counted along the kept path. The
  // tree ends as inserting the keys one at a time in that order leaves it.
  void InsertIndexKeys(const std::vector<TKeyEntry>& entries);
  // The same entries into an index that holds none yet: leaves filled left to right as full as their
  // pages allow, each level above built once. The entries read back as InsertIndexKeys leaves them,
  // in fewer pages. With leaveRoom each leaf keeps a tenth of its room free: an index that later
  // inserts go into would otherwise split nearly every leaf they reach, each split writing three or
  // four pages where one would do. An index that holds keys already takes them through
  // InsertIndexKeys.
  void FillIndexKeys(const std::vector<TKeyEntry>& entries, bool leaveRoom);
  // FillIndexKeys for entries that arrive one at a time (page_tree_filler.h): a sorted stream too
  // large to hold at once.
  class TFiller;
  // Takes the entries of an index that is built after its records are written: they are gathered
  // and put in at the end, in key order, bottom-up (engine/tables/index_bulk_build.h).
  class TKeySink {
  public:
    virtual ~TKeySink() = default;
    virtual void Add(const uint8_t* key, int32_t recordNumber) = 0;
    // Takes back the entry added last when its key equals `key` (a write undone right after it added
    // its keys); false otherwise.
    virtual bool RemoveLast(const uint8_t* key) = 0;
  };
  // While a sink is set, InsertIndexKey hands it the key and record number instead of inserting them
  // and returns an all-zero entry, and DeleteIndexKey takes back the entry added last (8965 when its
  // key differs); nothing else of the tree changes. The index then holds none of those keys, so no
  // unique check may run meanwhile (the build refuses duplicates at its end), and nothing may read the
  // index before the build is done. The tree owns the sink until TakeKeySink gives it back (and ends
  // it); a tree that goes first takes its sink along.
  void SetKeySink(std::unique_ptr<TKeySink> sink) { FKeySink = std::move(sink); }
  std::unique_ptr<TKeySink> TakeKeySink() { return std::move(FKeySink); }
  bool HasKeySink() const { return FKeySink != nullptr; }
  // One descent that serves both the unique check and the insertion of `key`: true when an entry
  // equal to `key` over all KeySize bytes exists (as IndexKeyExists). Otherwise the path to the leaf
  // is kept for the next InsertIndexKey of this key, which then does not descend again. The path is
  // only valid while the tree does not change: the caller inserts right after, through this tree,
  // or calls ForgetInsertPath.
  bool FindInsertPath(const uint8_t* key);
  void ForgetInsertPath() { FPathDepth = 0; }
  // Removes the entry equal to `key`; raises 8965, leaving the tree unchanged, when there is none.
  void DeleteIndexKey(const uint8_t* key);
  // Removes the entries equal to `keys` (ascending in the index's order, distinct) leaf by leaf: one
  // descent per leaf they fall in, the counts on its path lowered once, the entries removed from the
  // last one down so the first key moves up at most once. The tree ends as deleting the keys one at a
  // time in that order leaves it. A key that is not there raises 8965 before its leaf changes; the
  // leaves before it have then lost their keys.
  void DeleteIndexKeys(const std::vector<const uint8_t*>& keys);
  // Deletes `oldKey` and inserts `newKey`; raises 8965 when `oldKey` is not in the index.
  void UpdateIndexKey(const uint8_t* oldKey, const uint8_t* newKey, int32_t recordNumber);
  // True when an entry equal to `key` over all KeySize bytes exists.
  bool IndexKeyExists(const uint8_t* key);
  // True when the entry exists, points at `recordNumber`, and every internal entry on its path holds
  // its child's first key.
  bool IndexKeyExistsForRecord(const uint8_t* key, int32_t recordNumber);

  // Checks the subtree at `pageNumber`: pages exist and hold entries in order, the first key equals
  // `firstKey` (unless null), record numbers lie in 1 .. `recordsUsed`, every child verifies with its
  // entry's key and count, and the leaf entries below add up to `expectedCount` (unless the index keeps
  // no statistics). Never raises for a damaged tree: any failure gives false.
  bool VerifyIndexPages(int32_t pageNumber, const uint8_t* firstKey, int32_t expectedCount,
                        int32_t recordsUsed);
  // The same checks made page by page while the leaf entries are given out in order
  // (page_tree_walk.h).
  class TCheckedWalk;

  // Raises 9729 for a duplicate key in the index named `indexName` ("Primary" when it has none).
  [[noreturn]] void RaiseKeyViolation(const std::string& indexName);

  // Returns the subtree at `pageNumber` to the free page chain, children first.
  void FreeIndexPages(int32_t pageNumber);

private:
  TPageRef GetPage(int32_t pageNumber);
  TPageRef GetRootPage();
  TPageRef GetChildPage(const TPage& parent, int keyCounter);
  TPageRef AllocatePage();
  void FreePage(TPage& page);

  int Compare(const uint8_t* first, const uint8_t* second) const { return FCompare(first, second); }
  // Ends on the entry whose subtree may hold `key`: the last key not greater than it (the first equal
  // key met stops the search); for a key below every key, position 1, or 0 when `insertOnLeaf`.
  int FloorSearch(const TPage& page, const uint8_t* key, bool insertOnLeaf);
  // FloorSearch for an insertion, trying the page's last entry first while `atEdge` holds: a key above
  // it goes after it without a search. A key that is not above it clears `atEdge` and is searched.
  int InsertSearch(const TPage& page, const uint8_t* key, bool& atEdge);
  void ClearLevels();
  void LevelDown();

  void PageInsert(TPage& page, const uint8_t* key, int32_t number, int32_t count);
  void PropagateFirstKey(int level, const uint8_t* key);
  void SplitPage(TPage& page, TPage& newPage);
  void RecalcSplitPair(TPage& left, TPage& right);

  // Descends to the leaf whose range holds `key`, noting pages and positions by level; returns it.
  TPageRef DescendForDelete(const uint8_t* key);
  void PageDelete(TPage& page);
  void ShrinkInternalPage(TPage& page);
  void CollapseRoot(TPage& root);
  void RemoveEmptyPage(TPage& page);

  void FreeSubtree(int32_t pageNumber, int depth, std::set<int32_t>& seen);

  TIndexPageFile& FFile;
  uint8_t FIndexPos;
  TPageKeyAttributes FKey;
  TKeyCompare FCompare;

  // Scratch of one insertion or deletion, indexed by level (1 = root).
  int FCurIndexLevel = 0;
  std::array<int32_t, kMaxIndexLevels + 2> FParentPages{};
  std::array<int32_t, kMaxIndexLevels + 2> FIndexKeyCounters{};
  // The entry of the running insertion (set by PageInsert on a leaf): its slot in the leaf it went
  // into, and the leaf page and slot that hold it once a split is done.
  int FInsertedSlot = 0;
  int32_t FInsertedPage = 0;
  int FInsertedPos = 0;
  // The last insertion through this tree went after the last entry of the rightmost leaf. Keys that
  // grow with every insertion (a result's row order, an auto-increment) then go there again, so the
  // next insertion tries each page's last entry before searching it. Only a guess: every page on the
  // way still checks the key against its last entry, so a change made elsewhere cannot mislead it.
  bool FRightEdge = false;
  std::unique_ptr<TKeySink> FKeySink;

  // The path FindInsertPath left: pages and positions by level (1 = root) down to the leaf at
  // FPathDepth (0: none), and the key it was found for.
  int FPathDepth = 0;
  std::array<int32_t, kMaxIndexLevels + 2> FPathPages{};
  std::array<int, kMaxIndexLevels + 2> FPathPositions{};
  std::vector<uint8_t> FPathKey;
};

} // namespace qorvan
