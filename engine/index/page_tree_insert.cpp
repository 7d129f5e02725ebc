// Insertion of a key: one descent that counts the new key on every internal entry it passes, the
// leaf insertion, first-key propagation and page splits that may climb to a new root.

#include "engine/index/page_tree.h"

#include <cstring>

namespace qorvan {

namespace {

// Whether an entry inserted after `keyCounter` of `leaf` becomes the last entry of the whole index.
bool AtRightEdge(const TPage& leaf, int keyCounter) {
  return keyCounter == leaf.NumberOfKeys() && leaf.RightNumber() == 0;
}

} // namespace

bool TIndexPageTree::FindInsertPath(const uint8_t* key) {
  FPathDepth = 0;
  if (FFile.GetRootPageNumber(FIndexPos) == 0)
    return false;
  TPageRef page = GetRootPage();
  int level = 1;
  bool atEdge = FRightEdge;
  while (page->IsRootOrInternal()) {
    if (level >= kMaxIndexLevels)
      FFile.BufferCorruptError();
    const int keyCounter = InsertSearch(*page, key, atEdge);
    FPathPages[level] = page->Number();
    FPathPositions[level] = keyCounter;
    page = GetChildPage(*page, keyCounter);
    ++level;
  }
  const int keyCounter = InsertSearch(*page, key, atEdge);
  if (keyCounter > 0 && std::memcmp(page->GetKey(keyCounter), key, FKey.KeySize) == 0)
    return true;
  FPathPages[level] = page->Number();
  FPathPositions[level] = keyCounter;
  FPathKey.assign(key, key + FKey.KeySize);
  FPathDepth = level;
  return false;
}

TInsertedEntry TIndexPageTree::InsertIndexKey(const uint8_t* key, int32_t recordNumber) {
  if (FKeySink) {
    FKeySink->Add(key, recordNumber);
    return TInsertedEntry{};
  }
  const int pathDepth = FPathDepth;
  FPathDepth = 0;
  // Leaf entries left of the path: the lower-key counts of the entries before each one taken (64-bit,
  // as the counts come from the file and may be damaged).
  int64_t before = 0;
  const auto inserted = [&] {
    TInsertedEntry entry;
    entry.Rank = FKey.NoKeyStatistics ? 0 : ClampedRank(before + FInsertedSlot);
    entry.LeafPage = FInsertedPage;
    entry.LeafPos = FInsertedPos;
    return entry;
  };
  if (pathDepth > 0 && FPathKey.size() == FKey.KeySize &&
      std::memcmp(FPathKey.data(), key, FKey.KeySize) == 0) {
    // The unique check's descent found the leaf: count the key on the way down without searching.
    ClearLevels();
    for (int level = 1; level < pathDepth; ++level) {
      TPageRef page = GetPage(FPathPages[level]);
      if (!page->IsRootOrInternal() || FPathPositions[level] < 1 ||
          FPathPositions[level] > page->NumberOfKeys())
        FFile.BufferCorruptError();
      FIndexKeyCounters[level] = FPathPositions[level];
      before += page->KeyCountBefore(FPathPositions[level]);
      page->IncLowerKeyCount(FPathPositions[level]);
      FParentPages[level + 1] = FPathPages[level];
      LevelDown();
    }
    TPageRef leaf = GetPage(FPathPages[pathDepth]);
    if (!leaf->IsLeaf())
      FFile.BufferCorruptError();
    FIndexKeyCounters[FCurIndexLevel] = FPathPositions[pathDepth];
    FRightEdge = AtRightEdge(*leaf, FPathPositions[pathDepth]);
    PageInsert(*leaf, key, recordNumber, 0);
    return inserted();
  }
  if (FFile.GetRootPageNumber(FIndexPos) == 0) {
    TPageRef page = AllocatePage();
    page->SetPageType(ptRootExternal);
    int keyCounter = 0;
    page->InsertKey(key, keyCounter);
    page->SetRecordNumber(keyCounter, recordNumber);
    page->UpdateCompressedSize(keyCounter, true, false);
    if (page->PageDataOverflowed()) {
      // A key larger than a page: only a damaged definition allows one.
      FreePage(*page);
      FFile.BufferCorruptError();
    }
    FFile.SetRootPageNumber(FIndexPos, page->Number());
    FInsertedSlot = keyCounter;
    FInsertedPage = page->Number();
    FInsertedPos = keyCounter;
    FRightEdge = true;
    return inserted();
  }
  ClearLevels();
  TPageRef page = GetRootPage();
  bool atEdge = FRightEdge;
  while (page->IsRootOrInternal()) {
    const int keyCounter = InsertSearch(*page, key, atEdge);
    FIndexKeyCounters[FCurIndexLevel] = keyCounter;
    before += page->KeyCountBefore(keyCounter);
    page->IncLowerKeyCount(keyCounter);
    TPageRef child = GetChildPage(*page, keyCounter);
    LevelDown();
    FParentPages[FCurIndexLevel] = page->Number();
    page = std::move(child);
  }
  const int keyCounter = InsertSearch(*page, key, atEdge);
  FIndexKeyCounters[FCurIndexLevel] = keyCounter;
  FRightEdge = AtRightEdge(*page, keyCounter);
  PageInsert(*page, key, recordNumber, 0);
  return inserted();
}

int TIndexPageTree::InsertSearch(const TPage& page, const uint8_t* key, bool& atEdge) {
  if (atEdge) {
    const int last = page.NumberOfKeys();
    if (last > 0 && Compare(page.GetKey(last), key) < 0)
      return last;
    atEdge = false;
  }
  return FloorSearch(page, key, true);
}

void TIndexPageTree::UpdateIndexKey(const uint8_t* oldKey, const uint8_t* newKey, int32_t recordNumber) {
  DeleteIndexKey(oldKey);
  InsertIndexKey(newKey, recordNumber);
}

// Inserts an entry after the position stored for the current level of `page`; `number` is the record
// number on a leaf or the child page, `count` the child's lower-key count.
void TIndexPageTree::PageInsert(TPage& page, const uint8_t* key, int32_t number, int32_t count) {
  const int level = FCurIndexLevel;
  const bool leaf = page.IsLeaf();
  int keyCounter = FIndexKeyCounters[level];
  page.InsertKey(key, keyCounter);
  FIndexKeyCounters[level] = keyCounter;
  if (leaf) {
    FInsertedSlot = keyCounter;
    FInsertedPage = page.Number();
    FInsertedPos = keyCounter;
  }
  page.SetRecordNumber(keyCounter, number);
  page.SetLowerKeyCount(keyCounter, count);
  page.UpdateCompressedSize(keyCounter, true, false);
  if (keyCounter == 1 && FParentPages[level] != 0)
    PropagateFirstKey(level, key);
  if (!page.PageDataOverflowed())
    return;

  const bool wasRoot = page.PageType() == ptRoot || page.PageType() == ptRootExternal;
  TPageRef newPage = AllocatePage();
  SplitPage(page, *newPage);
  // The split keeps the entries in order: those past the left half's now sit in the new page.
  if (leaf && FInsertedPos > page.NumberOfKeys()) {
    FInsertedPos -= page.NumberOfKeys();
    FInsertedPage = newPage->Number();
  }
  if (wasRoot) {
    if (level != 1)
      FFile.TableFullError();
    TPageRef root = AllocatePage();
    root->SetPageType(ptRoot);
    int rootCounter = 0;
    for (TPage* child : {&page, &*newPage}) {
      root->InsertKey(child->GetKey(1), rootCounter);
      root->SetRecordNumber(rootCounter, child->Number());
      root->SetLowerKeyCount(rootCounter, child->TotalLowerKeyCount());
      root->UpdateCompressedSize(rootCounter, true, false);
    }
    FFile.SetRootPageNumber(FIndexPos, root->Number());
    FIndexKeyCounters[1] = 2;
    return;
  }
  const int32_t parentNumber = FParentPages[level];
  if (parentNumber == 0)
    FFile.BufferCorruptError();
  TPageRef parent = GetPage(parentNumber);
  FCurIndexLevel = level - 1;
  parent->SetLowerKeyCount(FIndexKeyCounters[level - 1], page.TotalLowerKeyCount());
  PageInsert(*parent, newPage->GetKey(1), newPage->Number(), newPage->TotalLowerKeyCount());
  FCurIndexLevel = level;
}

// Moves the upper half of `page` into the empty `newPage`, links it in on the right, and for a
// compressed leaf shifts entries until both halves fit their packed bytes.
void TIndexPageTree::SplitPage(TPage& page, TPage& newPage) {
  const int n = page.NumberOfKeys();
  // Only a damaged definition (a key larger than a page allows) overflows a page of one entry.
  if (n < 2)
    FFile.BufferCorruptError();
  const int moved = n / 2;
  const uint8_t type = page.IsRootOrInternal() ? ptInternal : ptExternal;
  page.MoveEntriesTo(newPage, n - moved + 1, moved, 0);
  page.SetPageType(type);
  newPage.SetPageType(type);

  const int32_t right = page.RightNumber();
  if (right != 0) {
    TPageRef rightPage = GetPage(right);
    rightPage->SetLeftNumber(newPage.Number());
    newPage.SetRightNumber(right);
  }
  page.SetRightNumber(newPage.Number());
  newPage.SetLeftNumber(page.Number());
  RecalcSplitPair(page, newPage);

  if (!page.IsLeaf() || page.KeyCompressionType() == kcNone) {
    page.ReleaseSpareRoom();
    return;
  }
  const uint32_t room = page.BufferSize();
  if (page.CompressedSize() > room) {
    while (page.CompressedSize() > room && page.NumberOfKeys() > 1) {
      page.MoveEntriesTo(newPage, page.NumberOfKeys(), 1, 0);
      RecalcSplitPair(page, newPage);
    }
  } else {
    while (newPage.CompressedSize() > room && newPage.NumberOfKeys() > 1) {
      newPage.MoveEntriesTo(page, 1, 1, page.NumberOfKeys());
      RecalcSplitPair(page, newPage);
    }
  }
  if (page.CompressedSize() > room || newPage.CompressedSize() > room)
    FFile.BufferCorruptError();
  page.ReleaseSpareRoom();
}

// D and T of the entries at the seam of two neighbouring pages, and both packed sizes.
void TIndexPageTree::RecalcSplitPair(TPage& left, TPage& right) {
  if (left.NumberOfKeys() > 0)
    left.UpdateCompressedSize(left.NumberOfKeys(), true, true);
  left.CalcCompressedSize();
  if (right.NumberOfKeys() > 0)
    right.UpdateCompressedSize(1, true, true);
  right.CalcCompressedSize();
}

} // namespace qorvan
