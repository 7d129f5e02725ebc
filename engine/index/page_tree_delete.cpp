// Deletion of a key: the descent, the leaf removal, freeing of emptied pages, merging and
// redistribution of internal pages that fall below half, and the collapse of a one-entry root.

#include "engine/index/page_tree.h"

namespace qorvan {

// The key is found before anything changes, so deleting a key that is not there leaves the tree and
// its counts as they were; the counts on the path are lowered once the leaf entry is known.
TPageRef TIndexPageTree::DescendForDelete(const uint8_t* key) {
  FPathDepth = 0;
  if (FFile.GetRootPageNumber(FIndexPos) == 0)
    FFile.BufferCorruptError();
  ClearLevels();
  TPageRef page = GetRootPage();
  while (page->IsRootOrInternal()) {
    const int keyCounter = FloorSearch(*page, key, false);
    FIndexKeyCounters[FCurIndexLevel] = keyCounter;
    TPageRef child = GetChildPage(*page, keyCounter);
    LevelDown();
    FParentPages[FCurIndexLevel] = page->Number();
    page = std::move(child);
  }
  return page;
}

void TIndexPageTree::DeleteIndexKey(const uint8_t* key) {
  if (FKeySink) {
    if (!FKeySink->RemoveLast(key))
      FFile.BufferCorruptError();
    return;
  }
  TPageRef page = DescendForDelete(key);
  const int keyCounter = FloorSearch(*page, key, false);
  if (Compare(page->GetKey(keyCounter), key) != 0)
    FFile.BufferCorruptError();
  FIndexKeyCounters[FCurIndexLevel] = keyCounter;
  if (!FKey.NoKeyStatistics) {
    for (int level = 1; level < FCurIndexLevel; ++level) {
      TPageRef parent = GetPage(FParentPages[level + 1]);
      parent->DecLowerKeyCount(FIndexKeyCounters[level]);
    }
  }
  PageDelete(*page);
}

// Removes the entry at the position stored for the current level of `page`.
void TIndexPageTree::PageDelete(TPage& page) {
  const int level = FCurIndexLevel;
  int keyCounter = FIndexKeyCounters[level];
  if (keyCounter < 1 || keyCounter > page.NumberOfKeys())
    FFile.BufferCorruptError();
  page.UpdateCompressedSize(keyCounter, false, false);
  page.DeleteKey(keyCounter);
  FIndexKeyCounters[level] = keyCounter;
  const bool hasParent = FParentPages[level] != 0;
  if (page.NumberOfKeys() > 0 && keyCounter == 1 && hasParent)
    PropagateFirstKey(level, page.GetKey(1));

  if (page.IsRootOrInternal()) {
    if (!hasParent)
      CollapseRoot(page);
    else if (page.NumberOfKeys() < page.MaximumKeys() / 2 || page.NumberOfKeys() == 0)
      ShrinkInternalPage(page);
    return;
  }
  if (page.NumberOfKeys() > 0)
    return;
  if (hasParent) {
    RemoveEmptyPage(page);
  } else {
    FreePage(page);
    FFile.SetRootPageNumber(FIndexPos, 0);
  }
}

// A root left with one entry hands the root over to its child, as often as that repeats; a root
// with no entry left empties the index.
void TIndexPageTree::CollapseRoot(TPage& root) {
  if (root.NumberOfKeys() == 0) {
    FreePage(root);
    FFile.SetRootPageNumber(FIndexPos, 0);
    return;
  }
  if (root.NumberOfKeys() != 1)
    return;
  TPageRef child = GetChildPage(root, 1);
  child->SetPageType(child->IsLeaf() ? ptRootExternal : ptRoot);
  child->SetLeftNumber(0);
  child->SetRightNumber(0);
  FFile.SetRootPageNumber(FIndexPos, child->Number());
  FreePage(root);
  if (child->IsRootOrInternal())
    CollapseRoot(*child);
}

// Unlinks an empty page from its level, frees it and removes its entry from the parent.
void TIndexPageTree::RemoveEmptyPage(TPage& page) {
  const int level = FCurIndexLevel;
  const int32_t left = page.LeftNumber();
  const int32_t right = page.RightNumber();
  if (left != 0)
    GetPage(left)->SetRightNumber(right);
  if (right != 0)
    GetPage(right)->SetLeftNumber(left);
  FreePage(page);
  TPageRef parent = GetPage(FParentPages[level]);
  if (FIndexKeyCounters[level - 1] == 0)
    FIndexKeyCounters[level - 1] = 1;
  FCurIndexLevel = level - 1;
  PageDelete(*parent);
  FCurIndexLevel = level;
}

// An internal page below half of its capacity takes entries from, or merges into, a sibling under
// the same parent: the left one unless it is the parent's first entry. A page that is its parent's
// only child has no such sibling; it stays as it is unless it is empty, when it is removed.
void TIndexPageTree::ShrinkInternalPage(TPage& page) {
  const int level = FCurIndexLevel;
  TPageRef parent = GetPage(FParentPages[level]);
  int position = FIndexKeyCounters[level - 1];
  if (position == 0)
    position = 1;
  if (position > parent->NumberOfKeys() || parent->GetRecordNumber(position) != page.Number())
    FFile.BufferCorruptError();
  const int maximum = page.MaximumKeys();

  if (parent->NumberOfKeys() < 2) {
    if (page.NumberOfKeys() == 0) {
      parent.Release();
      RemoveEmptyPage(page);
    }
    return;
  }

  if (position > 1) {
    const int32_t leftNumber = page.LeftNumber();
    if (leftNumber == 0 || parent->GetRecordNumber(position - 1) != leftNumber)
      FFile.BufferCorruptError();
    TPageRef left = GetPage(leftNumber);
    const int total = page.NumberOfKeys() + left->NumberOfKeys();
    if (total < maximum) {
      page.MoveEntriesTo(*left, 1, page.NumberOfKeys(), left->NumberOfKeys());
      const int32_t right = page.RightNumber();
      left->SetRightNumber(right);
      if (right != 0)
        GetPage(right)->SetLeftNumber(leftNumber);
      FreePage(page);
      parent->SetLowerKeyCount(position - 1, left->TotalLowerKeyCount());
      left.Release();
      FIndexKeyCounters[level - 1] = position;
      FCurIndexLevel = level - 1;
      PageDelete(*parent);
      FCurIndexLevel = level;
      return;
    }
    const int keepLeft = total - total / 2;
    const int leftCount = left->NumberOfKeys();
    if (leftCount > keepLeft)
      left->MoveEntriesTo(page, keepLeft + 1, leftCount - keepLeft, 0);
    else if (leftCount < keepLeft)
      page.MoveEntriesTo(*left, 1, keepLeft - leftCount, leftCount);
    parent->UpdateKey(page.GetKey(1), position);
    parent->SetLowerKeyCount(position, page.TotalLowerKeyCount());
    parent->SetLowerKeyCount(position - 1, left->TotalLowerKeyCount());
    return;
  }

  const int32_t rightNumber = page.RightNumber();
  if (rightNumber == 0 || parent->GetRecordNumber(position + 1) != rightNumber)
    FFile.BufferCorruptError();
  TPageRef right = GetPage(rightNumber);
  const int total = page.NumberOfKeys() + right->NumberOfKeys();
  if (total < maximum) {
    page.MoveEntriesTo(*right, 1, page.NumberOfKeys(), 0);
    const int32_t left = page.LeftNumber();
    right->SetLeftNumber(left);
    if (left != 0)
      GetPage(left)->SetRightNumber(rightNumber);
    FreePage(page);
    parent->UpdateKey(right->GetKey(1), position + 1);
    parent->SetLowerKeyCount(position + 1, right->TotalLowerKeyCount());
    right.Release();
    FIndexKeyCounters[level - 1] = position;
    FCurIndexLevel = level - 1;
    PageDelete(*parent);
    FCurIndexLevel = level;
    return;
  }
  const int keepPage = total / 2;
  const int pageCount = page.NumberOfKeys();
  if (pageCount < keepPage)
    right->MoveEntriesTo(page, 1, keepPage - pageCount, pageCount);
  else if (pageCount > keepPage)
    page.MoveEntriesTo(*right, keepPage + 1, pageCount - keepPage, 0);
  parent->UpdateKey(right->GetKey(1), position + 1);
  parent->SetLowerKeyCount(position + 1, right->TotalLowerKeyCount());
  parent->UpdateKey(page.GetKey(1), position);
  parent->SetLowerKeyCount(position, page.TotalLowerKeyCount());
  parent.Release();
  FCurIndexLevel = level - 1;
  PropagateFirstKey(level - 1, page.GetKey(1));
  FCurIndexLevel = level;
}

} // namespace qorvan
