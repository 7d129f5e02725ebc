// Filling an empty index from keys that arrive sorted (page_tree_filler.h). The tree is one that
// inserting the keys would give in content, with fewer, fuller pages.

#include "engine/index/page_tree_filler.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qorvan {

namespace {

// How far ahead of the key being placed the next keys are brought in.
constexpr size_t kKeysAhead = 24;

} // namespace

TIndexPageTree::TFiller::TFiller(TIndexPageTree& tree, bool leaveRoom) : FTree(tree), FLeaveRoom(leaveRoom) {
  if (FTree.FFile.GetRootPageNumber(FTree.FIndexPos) != 0)
    FTree.FFile.BufferCorruptError();
  FTree.FPathDepth = 0;
}

void TIndexPageTree::TFiller::StartPage(uint8_t type) {
  TPageRef next = FTree.AllocatePage();
  next->SetPageType(type);
  // A page takes entries until it is full: as many as its size allows, or for compressed leaves
  // about as many as the one before took (plus the one that found it full).
  const size_t before = FPage && FPage->PageType() == type ? FPage->NumberOfKeys() : 0;
  next->ReserveEntries(std::max<size_t>(next->MaximumKeys(), before) + 1);
  if (FPage) {
    FPage->SetRightNumber(next->Number());
    next->SetLeftNumber(FPage->Number());
  }
  FPage = std::move(next);
}

// Puts an entry at the end of the current page; false, with the page as it was, when it does not fit.
bool TIndexPageTree::TFiller::Put(const uint8_t* key, int32_t number, int32_t count) {
  if (!FPage->AppendEntry(key, number, count))
    return false;
  if (FPage->NumberOfKeys() == 1)
    FLevel.push_back({std::vector<uint8_t>(key, key + FTree.FKey.KeySize), FPage->Number(), 0});
  FLevel.back().Count += count;
  return true;
}

// Whether a leaf that takes later inserts has used its share: nine tenths of its entries, or of its
// packed bytes when compressed.
bool TIndexPageTree::TFiller::LeafUsedShare() const {
  if (!FLeaveRoom || FPage->NumberOfKeys() == 0)
    return false;
  if (FPage->KeyCompressionType() != kcNone)
    return FPage->CompressedSize() >= FPage->BufferSize() - FPage->BufferSize() / 10;
  return FPage->NumberOfKeys() >= FPage->MaximumKeys() - FPage->MaximumKeys() / 10;
}

// A key larger than an empty page, or an internal page that cannot hold two entries (its level would
// be no smaller than the one below): only a damaged definition allows either, and an insertion fails
// on it the same way.
void TIndexPageTree::TFiller::Append(uint8_t type, const uint8_t* key, int32_t number, int32_t count) {
  if (!FPage || (type == ptInternal && FPage->NumberOfKeys() >= FPage->MaximumKeys()) ||
      (type == ptExternal && LeafUsedShare()))
    StartPage(type);
  if (Put(key, number, count))
    return;
  if (FPage->NumberOfKeys() == 0)
    FTree.FFile.BufferCorruptError();
  StartPage(type);
  if (!Put(key, number, count))
    FTree.FFile.BufferCorruptError();
}

void TIndexPageTree::TFiller::Add(const uint8_t* key, int32_t recordNumber) {
  if (FFinished)
    FTree.FFile.BufferCorruptError();
  Append(ptExternal, key, recordNumber, 1);
}

void TIndexPageTree::TFiller::Finish() {
  if (FFinished)
    return;
  FFinished = true;
  FPage = TPageRef();
  if (FLevel.empty())
    return;
  int levels = 1;
  while (FLevel.size() > 1) {
    if (++levels > kMaxIndexLevels)
      FTree.FFile.TableFullError();
    const std::vector<TFilledPage> children = std::move(FLevel);
    FLevel.clear();
    for (const TFilledPage& child : children) {
      if (FPage && FPage->MaximumKeys() < 2)
        FTree.FFile.BufferCorruptError();
      Append(ptInternal, child.FirstKey.data(), child.Number, child.Count);
    }
    FPage = TPageRef();
  }
  TPageRef root = FTree.GetPage(FLevel.front().Number);
  root->SetPageType(root->IsLeaf() ? ptRootExternal : ptRoot);
  FTree.FFile.SetRootPageNumber(FTree.FIndexPos, root->Number());
  // The last key went in at the right edge, as ascending insertions leave it.
  FTree.FRightEdge = true;
}

void TIndexPageTree::FillIndexKeys(const std::vector<TKeyEntry>& entries, bool leaveRoom) {
  if (entries.empty())
    return;
  if (FFile.GetRootPageNumber(FIndexPos) != 0) {
    InsertIndexKeys(entries);
    return;
  }
  TFiller filler(*this, leaveRoom);
  // Sorted keys lie scattered over the batch they came in: each is asked for a few entries ahead,
  // so that a large batch's keys are at hand when their turn comes instead of one wait each.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + kKeysAhead < entries.size())
      __builtin_prefetch(entries[i + kKeysAhead].Key);
    filler.Add(entries[i].Key, entries[i].RecordNumber);
  }
  filler.Finish();
}

} // namespace qorvan
