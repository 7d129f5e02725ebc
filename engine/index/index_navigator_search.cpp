// Descents from the root of the selected index and the positioning operations built on them.

#include "engine/index/index_navigator.h"

#include "engine/index/page_tree.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace qorvan {

namespace {

// The first sizeof(THead) bytes of a key as one number that orders as the bytes do.
template <typename THead> THead KeyHead(const uint8_t* key) {
  THead head;
  std::memcpy(&head, key, sizeof head);
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (sizeof head == 8)
      head = __builtin_bswap64(head);
    else
      head = __builtin_bswap32(head);
  }
  return head;
}

// The slot of the first entry of `page` not below the searched key, by halving; `compare(entry)` is
// below, equal to or above zero as the entry is below, equal to or above it.
template <typename Compare> int SearchPage(const TPage& page, bool& found, const Compare& compare) {
  int low = 1;
  int high = page.NumberOfKeys();
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int result = compare(page.GetKey(middle));
    if (result == 0) {
      found = true;
      return middle;
    }
    if (result < 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return low;
}

// LowerBound's search over keys that order as their bytes: they compare by their first bytes as one
// number, read from the searched key once; only an equal head looks at the rest. The probes are those
// of the comparison through the key description.
template <typename THead>
int LowerBoundByHead(const TPage& page, const uint8_t* key, size_t keySize, bool& found) {
  const THead head = KeyHead<THead>(key);
  const size_t rest = keySize - sizeof(THead);
  return SearchPage(page, found, [&](const uint8_t* entry) {
    const THead entryHead = KeyHead<THead>(entry);
    return entryHead != head ? (entryHead < head ? -1 : 1)
                             : CompareKeyBytes(entry + sizeof(THead), key + sizeof(THead), rest);
  });
}

} // namespace

int TIndexNavigator::LowerBound(const TPage& page, const uint8_t* key, bool& found) const {
  found = false;
  const uint16_t keySize = FKeys->KeySize();
  if (FKeys->OrdersAsBytes() && keySize >= sizeof(uint64_t))
    return LowerBoundByHead<uint64_t>(page, key, keySize, found);
  if (FKeys->OrdersAsBytes() && keySize >= sizeof(uint32_t))
    return LowerBoundByHead<uint32_t>(page, key, keySize, found);
  return SearchPage(page, found, [&](const uint8_t* entry) { return Compare(entry, key); });
}

namespace {

// Takes each page on the way down and checks that it holds entries, that it is a root first and an
// internal page or a leaf below (a data page holds no entries), and that the depth stays sane. The
// root is checked as it is taken for the descent itself: no page is taken twice.
class TDescent {
public:
  // `level`: the depth of the page the descent goes on from (0 for one from the root).
  TDescent(TIndexPageFile& file, uint8_t indexPos, uint16_t keySize, int level = 0)
      : FFile(file), FIndexPos(indexPos), FKeySize(keySize), FLevel(level) {}
  // `keysBelow`: the leaf entries the parent counts under the page (0 for the root or no count).
  TPageRef Take(int32_t number, int32_t keysBelow) {
    if (++FLevel > kMaxIndexLevels)
      FFile.BufferCorruptError();
    TPageRef page(FFile, FLevel == 1 ? FFile.GetPage(FIndexPos, number)
                                     : FFile.GetChildPage(FIndexPos, number, keysBelow));
    const uint8_t type = page->PageType();
    const bool placed =
        FLevel == 1 ? type == ptRoot || type == ptRootExternal : type == ptInternal || type == ptExternal;
    // A page of another index (cached with its key size) reached through a damaged link.
    if (!placed || page->NumberOfKeys() == 0 || page->KeySize() != FKeySize)
      FFile.BufferCorruptError();
    return page;
  }

private:
  TIndexPageFile& FFile;
  uint8_t FIndexPos;
  uint16_t FKeySize;
  int FLevel;
};

} // namespace

template <typename Descend> bool TIndexNavigator::Restarting(const Descend& descend) {
  for (int attempt = 1;; ++attempt) {
    const int32_t before = FChangeStamp ? FChangeStamp() : 0;
    bool result;
    try {
      result = descend();
    } catch (const EQORVANEngineError& error) {
      // A page read on the way down may have taken the table's read lock and found another writer's
      // change: the pages taken before it (the root number among them) are then from before that
      // change, and a page that does not fit is no damage. Descend again, now under the lock.
      if (error.ErrorCode() != QORVAN_INDEXCORRUPT || !FChangeStamp || FChangeStamp() == before ||
          attempt >= kMaxDescentRestarts)
        throw;
      continue;
    }
    if (!FChangeStamp || FChangeStamp() == before || attempt >= kMaxDescentRestarts)
      return result;
  }
}

template <typename Visit, typename Pass>
void TIndexNavigator::VisitLeafFrom(TDescentStart start, const uint8_t* key, const Visit& visit,
                                    const Pass& pass) {
  TDescent descent(*FFile, FIndexPos, FKey.KeySize, start.Level);
  int32_t number = start.Number;
  int64_t seq = start.Seq; // 64-bit: the counts come from the file and may be damaged
  int32_t keysBelow = start.KeysBelow;
  for (int level = start.Level + 1;; ++level) {
    TPageRef page = descent.Take(number, keysBelow);
    bool found = false;
    int pos = LowerBound(*page, key, found);
    if (page->IsLeaf()) {
      visit(*page, pos, ClampedRank(seq + pos - 1), found);
      return;
    }
    // The child whose subtree may hold the key: the last entry not above it.
    if (!found)
      pos = std::max(1, pos - 1);
    const int32_t before = page->GetPageKeyCount(pos);
    pass(*page, pos, seq, before, level);
    seq += before;
    keysBelow = page->GetLowerKeyCount(pos);
    number = page->GetRecordNumber(pos);
  }
}

template <typename Visit> bool TIndexNavigator::VisitLeafOfKeyOnce(const uint8_t* key, const Visit& visit) {
  const int32_t root = FFile->GetRootPageNumber(FIndexPos);
  if (root == 0)
    return false;
  VisitLeafFrom(TDescentStart{root, 0, 1, 0}, key, visit, [](const TPage&, int, int64_t, int32_t, int) {});
  return true;
}

bool TIndexNavigator::DescendToKeyOnce(const uint8_t* key, TLeaf& leaf, bool& found) {
  found = false;
  return VisitLeafOfKeyOnce(key, [&](const TPage& page, int pos, int32_t seq, bool foundHere) {
    leaf.Page.Copy(page);
    leaf.Detached = false;
    leaf.Hops = 0;
    leaf.Pos = pos;
    leaf.Seq = seq;
    found = foundHere;
  });
}

bool TIndexNavigator::DescendToEdgeOnce(bool last, TLeaf& leaf) {
  int32_t number = FFile->GetRootPageNumber(FIndexPos);
  if (number == 0)
    return false;
  TDescent descent(*FFile, FIndexPos, FKey.KeySize);
  int64_t seq = 1; // 64-bit: the counts come from the file and may be damaged
  int32_t keysBelow = 0;
  for (;;) {
    TPageRef page = descent.Take(number, keysBelow);
    const int pos = last ? page->NumberOfKeys() : 1;
    if (page->IsLeaf()) {
      leaf.Page.Copy(*page);
      leaf.Detached = false;
      leaf.Hops = 0;
      leaf.Pos = pos;
      leaf.Seq = ClampedRank(seq + pos - 1);
      return true;
    }
    seq += page->GetPageKeyCount(pos);
    keysBelow = page->GetLowerKeyCount(pos);
    number = page->GetRecordNumber(pos);
  }
}

int32_t TIndexNavigator::FirstLeafNumber() {
  int32_t leafNumber = 0;
  Restarting([&] {
    leafNumber = 0;
    int32_t number = FFile->GetRootPageNumber(FIndexPos);
    if (number == 0)
      return false;
    TDescent descent(*FFile, FIndexPos, FKey.KeySize);
    int32_t keysBelow = 0;
    for (;;) {
      TPageRef page = descent.Take(number, keysBelow);
      if (page->IsLeaf()) {
        leafNumber = number;
        return true;
      }
      keysBelow = page->GetLowerKeyCount(1);
      number = page->GetRecordNumber(1);
    }
  });
  return leafNumber;
}

bool TIndexNavigator::DescendToRankOnce(int32_t rank, TLeaf& leaf) {
  int32_t number = FFile->GetRootPageNumber(FIndexPos);
  if (number == 0)
    return false;
  TDescent descent(*FFile, FIndexPos, FKey.KeySize);
  // Leaf entries left of the path; 64-bit because the counts come from the file and may be damaged.
  int64_t before = 0;
  int32_t keysBelow = 0;
  for (;;) {
    TPageRef page = descent.Take(number, keysBelow);
    const int count = page->NumberOfKeys();
    if (page->IsLeaf()) {
      leaf.Page.Copy(*page);
      leaf.Detached = false;
      leaf.Hops = 0;
      leaf.Pos = static_cast<int>(std::clamp<int64_t>(rank - before, 1, count));
      leaf.Seq = ClampedRank(before + leaf.Pos);
      return true;
    }
    int pos = 1;
    while (pos < count && before + page->GetLowerKeyCount(pos) < rank) {
      before += page->GetLowerKeyCount(pos);
      ++pos;
    }
    keysBelow = page->GetLowerKeyCount(pos);
    number = page->GetRecordNumber(pos);
  }
}

void TIndexNavigator::FillSpot(const TPage& leaf, int pos, int32_t seq, bool found, const uint8_t* endKey,
                               TLeafSpot& spot) const {
  const int keys = leaf.NumberOfKeys();
  spot = TLeafSpot{};
  spot.Page = leaf.Number();
  spot.Pos = pos;
  spot.Seq = seq;
  spot.Found = found;
  spot.BeyondLast = pos > keys && leaf.RightNumber() == 0;
  if (endKey && !spot.BeyondLast && keys > 0 && pos <= keys && Compare(leaf.GetKey(keys), endKey) > 0) {
    spot.EndInLeaf = true;
    spot.EndPos = LowerBound(leaf, endKey, spot.EndFound);
  }
}

bool TIndexNavigator::DescendToSpot(const uint8_t* key, TLeafSpot& spot) {
  return Restarting([&] {
    return VisitLeafOfKeyOnce(key, [&](const TPage& leaf, int pos, int32_t seq, bool found) {
      FillSpot(leaf, pos, seq, found, nullptr, spot);
    });
  });
}

bool TIndexNavigator::DescendToBounds(const uint8_t* begin, const uint8_t* end, TLeafSpot& spot,
                                      TLeafSpot& endSpot) {
  return Restarting([&] {
    const int32_t root = FFile->GetRootPageNumber(FIndexPos);
    if (root == 0)
      return false;
    // Where the end key's descent leaves the begin key's path (Number 0 while it has not): the pages
    // above are taken once, and the end's rank in them is the begin's plus the counts between.
    TDescentStart apart;
    int64_t leafStart = 1;
    const auto pass = [&](const TPage& page, int pos, int64_t seq, int32_t before, int level) {
      leafStart = seq + before;
      if (apart.Number != 0 || pos >= page.NumberOfKeys() || Compare(page.GetKey(pos + 1), end) > 0)
        return;
      bool endFound = false;
      int endPos = LowerBound(page, end, endFound);
      if (!endFound)
        endPos = std::max(1, endPos - 1);
      // Wrapping as the page's own sum does, so a damaged count gives the rank a descent would.
      uint32_t sum = static_cast<uint32_t>(before);
      if (endPos > pos) {
        for (int k = pos; k < endPos; ++k)
          sum += static_cast<uint32_t>(page.GetLowerKeyCount(k));
      } else {
        sum = static_cast<uint32_t>(page.GetPageKeyCount(endPos));
      }
      apart = TDescentStart{page.GetRecordNumber(endPos), level, seq + static_cast<int32_t>(sum),
                            page.GetLowerKeyCount(endPos)};
    };
    VisitLeafFrom(
        TDescentStart{root, 0, 1, 0}, begin,
        [&](const TPage& leaf, int pos, int32_t seq, bool found) {
          FillSpot(leaf, pos, seq, found, end, spot);
          if (spot.EndInLeaf || apart.Number != 0)
            return;
          // Both keys take the same children all the way down: the end key's descent ends here too.
          bool endFound = false;
          const int endPos = LowerBound(leaf, end, endFound);
          FillSpot(leaf, endPos, ClampedRank(leafStart + endPos - 1), endFound, nullptr, endSpot);
        },
        pass);
    if (!spot.EndInLeaf && apart.Number != 0)
      VisitLeafFrom(
          apart, end,
          [&](const TPage& leaf, int pos, int32_t seq, bool found) {
            FillSpot(leaf, pos, seq, found, nullptr, endSpot);
          },
          [](const TPage&, int, int64_t, int32_t, int) {});
    return true;
  });
}

// The leaf copy a descent leaves is stamped once every page on the way has been given back.
bool TIndexNavigator::DescendToKey(const uint8_t* key, TLeaf& leaf, bool& found) {
  leaf.Stamp = 0;
  const bool descended = Restarting([&] { return DescendToKeyOnce(key, leaf, found); });
  if (descended)
    leaf.Stamp = FFile->ContentStamp();
  return descended;
}

bool TIndexNavigator::DescendToKeyOrLast(const uint8_t* key, TLeaf& leaf, bool& pastLast) {
  bool found = false;
  if (!DescendToKey(key, leaf, found))
    return false;
  pastLast = leaf.Pos > leaf.Page.NumberOfKeys();
  if (pastLast) {
    leaf.Pos = leaf.Page.NumberOfKeys();
    --leaf.Seq;
  }
  return true;
}

bool TIndexNavigator::DescendToEdge(bool last, TLeaf& leaf) {
  leaf.Stamp = 0;
  const bool descended = Restarting([&] { return DescendToEdgeOnce(last, leaf); });
  if (descended)
    leaf.Stamp = FFile->ContentStamp();
  return descended;
}

bool TIndexNavigator::DescendToRank(int32_t rank, TLeaf& leaf) {
  leaf.Stamp = 0;
  const bool descended = Restarting([&] { return DescendToRankOnce(rank, leaf); });
  if (descended)
    leaf.Stamp = FFile->ContentStamp();
  return descended;
}

bool TIndexNavigator::SetToKey(const uint8_t* key, bool nearest, bool restoreFlags) {
  if (RecordCount() == 0) {
    MakeEmpty();
    return false;
  }
  const bool wasBOF = FBOF;
  const bool wasEOF = FEOF;
  bool result = false;
  if (!AboveBegin(key)) {
    if (!DeferToRangeEdge(false))
      First();
  } else if (!BelowEnd(key)) {
    if (!DeferToRangeEdge(true))
      Last();
  } else {
    // A key that is there and passes the filters becomes the position without a copy of its leaf;
    // anything else needs the leaf to look around in.
    bool found = false, exact = false;
    FWork.Stamp = 0;
    const bool descended = Restarting([&] {
      return VisitLeafOfKeyOnce(key, [&](const TPage& page, int pos, int32_t seq, bool here) {
        found = here;
        exact = here && PassesRecord(page.GetRecordNumber(pos));
        if (exact) {
          Detach(FWork, page, pos, seq);
          return;
        }
        FWork.Page.Copy(page);
        FWork.Detached = false;
        FWork.Hops = 0;
        FWork.Pos = pos;
        FWork.Seq = seq;
      });
    });
    if (!descended) {
      MakeEmpty();
      return false;
    }
    if (!exact)
      FWork.Stamp = FFile->ContentStamp();
    if (exact) {
      Take(false);
      result = true;
    } else if (!nearest) {
      return false;
    } else {
      bool eof = false;
      bool below = false;
      if (FWork.Pos > FWork.Page.NumberOfKeys()) {
        FWork.Pos = FWork.Page.NumberOfKeys();
        --FWork.Seq;
        below = true;
      }
      if ((below || !Visible(FWork)) && !NextVisible(FWork)) {
        eof = true;
        if (!FallBack(FWork)) {
          MakeEmpty();
          return false;
        }
      }
      Take(eof);
    }
  }
  if (IsEmpty() || !restoreFlags)
    return result;
  if (FCurrent.Unread) {
    RestoreFlagsUnread(wasBOF, wasEOF);
    return result;
  }
  if (wasBOF) {
    MoveBy(-1);
    if (!FBOF)
      MoveBy(1);
  } else {
    FBOF = false;
  }
  if (wasEOF) {
    MoveBy(1);
    if (!FEOF)
      MoveBy(-1);
  } else {
    FEOF = false;
  }
  return result;
}

bool TIndexNavigator::SetToInsertedKey(const uint8_t* key, int32_t record, const TInsertedEntry& entry) {
  // A seek to the new key would find it where the insertion put it, at the rank the insertion counted.
  if (entry.Rank <= 0 || entry.LeafPage == 0 || entry.LeafPos < 1 || FKey.NoKeyStatistics ||
      RecordCount() == 0 || !AboveBegin(key) || !BelowEnd(key) || !PassesRecord(record))
    return false;
  DetachAt(FCurrent, entry.LeafPage, key, record, entry.LeafPos, entry.Rank);
  // The insertion has given its pages back: the rank holds while the file shows this stamp.
  FCurrent.Stamp = FFile->ContentStamp();
  FBOF = false;
  FEOF = false;
  return true;
}

bool TIndexNavigator::SetToExactKey(const uint8_t* key) {
  const int length = FKey.KeyUnique ? FKey.KeySize : std::max(0, FKey.KeySize - 4);
  std::vector<uint8_t> search(key, key + FKey.KeySize);
  std::fill(search.begin() + length, search.end(), 0);
  bool pastLast = false;
  if (!DescendToKeyOrLast(search.data(), FWork, pastLast) || (pastLast && !StepNext(FWork)))
    return false;
  if (Compare(FWork.Page.GetKey(FWork.Pos), key, static_cast<uint16_t>(length)) != 0)
    return false;
  Take(false);
  return true;
}

bool TIndexNavigator::SetToKeyCounted(const uint8_t* key) {
  bool found = false;
  if (!DescendToKey(key, FWork, found) || !found)
    return false;
  Take(false);
  return true;
}

void TIndexNavigator::SetToSequenceNumber(int32_t value) {
  if (RecordCount() == 0)
    return MakeEmpty();
  First();
  if (IsEmpty())
    return;
  if (value < RecordNumber()) {
    FBOF = true;
    FEOF = false;
    return;
  }
  Last();
  if (IsEmpty())
    return;
  if (value > RecordNumber()) {
    FEOF = true;
    FBOF = false;
    return;
  }
  const int32_t wanted = FBeginSequenceNumber + value - 1;
  if (!DescendToRank(wanted, FWork))
    return MakeEmpty();
  bool eof = false;
  if ((FWork.Seq < wanted || !Visible(FWork)) && !NextVisible(FWork)) {
    eof = true;
    if (!FallBack(FWork))
      return MakeEmpty();
  }
  Take(eof);
}

} // namespace qorvan
