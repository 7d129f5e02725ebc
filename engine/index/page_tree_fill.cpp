// Filling an empty index from keys that arrive sorted: the leaves are filled left to right, each as
// full as its page allows (or to nine tenths, for an index that takes inserts later), and every level
// above is built once from the first keys and entry counts of the level below. No key is searched for
// and no page splits; the tree is one that inserting the keys would give in content, with fewer,
// fuller pages.

#include "engine/index/page_tree.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qorvan {

namespace {

// How far ahead of the key being placed the next keys are brought in.
constexpr size_t kKeysAhead = 24;

// A filled page as its parent names it: first key, page number and leaf entries below it.
struct TFilledPage {
  std::vector<uint8_t> FirstKey;
  int32_t Number = 0;
  int32_t Count = 0;
};

} // namespace

void TIndexPageTree::FillIndexKeys(const std::vector<TKeyEntry>& entries, bool leaveRoom) {
  if (entries.empty())
    return;
  if (FFile.GetRootPageNumber(FIndexPos) != 0) {
    InsertIndexKeys(entries);
    return;
  }
  FPathDepth = 0;
  std::vector<TFilledPage> level;
  // The page of the level being built that takes the next entry; a new one is linked in on its right.
  TPageRef page;
  const auto startPage = [&](uint8_t type) {
    TPageRef next = AllocatePage();
    next->SetPageType(type);
    // A page takes entries until it is full: as many as its size allows, or for compressed leaves
    // about as many as the one before took (plus the one that found it full).
    const size_t before = page && page->PageType() == type ? page->NumberOfKeys() : 0;
    next->ReserveEntries(std::max<size_t>(next->MaximumKeys(), before) + 1);
    if (page) {
      page->SetRightNumber(next->Number());
      next->SetLeftNumber(page->Number());
    }
    page = std::move(next);
  };
  // Puts an entry at the end of the current page; false, with the page as it was, when it does not fit.
  const auto put = [&](const uint8_t* key, int32_t number, int32_t count) {
    if (!page->AppendEntry(key, number, count))
      return false;
    if (page->NumberOfKeys() == 1)
      level.push_back({std::vector<uint8_t>(key, key + FKey.KeySize), page->Number(), 0});
    level.back().Count += count;
    return true;
  };
  // Whether a leaf that takes later inserts has used its share: nine tenths of its entries, or of
  // its packed bytes when compressed.
  const auto leafUsedShare = [&]() {
    if (!leaveRoom || page->NumberOfKeys() == 0)
      return false;
    if (page->KeyCompressionType() != kcNone)
      return page->CompressedSize() >= page->BufferSize() - page->BufferSize() / 10;
    return page->NumberOfKeys() >= page->MaximumKeys() - page->MaximumKeys() / 10;
  };
  // A key larger than an empty page, or an internal page that cannot hold two entries (its level
  // would be no smaller than the one below): only a damaged definition allows either, and an
  // insertion fails on it the same way.
  const auto append = [&](uint8_t type, const uint8_t* key, int32_t number, int32_t count) {
    if (!page || (type == ptInternal && page->NumberOfKeys() >= page->MaximumKeys()) ||
        (type == ptExternal && leafUsedShare()))
      startPage(type);
    if (put(key, number, count))
      return;
    if (page->NumberOfKeys() == 0)
      FFile.BufferCorruptError();
    startPage(type);
    if (!put(key, number, count))
      FFile.BufferCorruptError();
  };

  // Sorted keys lie scattered over the batch they came in: each is asked for a few entries ahead,
  // so that a large batch's keys are at hand when their turn comes instead of one wait each.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + kKeysAhead < entries.size())
      __builtin_prefetch(entries[i + kKeysAhead].Key);
    append(ptExternal, entries[i].Key, entries[i].RecordNumber, 1);
  }
  page = TPageRef();
  int levels = 1;
  while (level.size() > 1) {
    if (++levels > kMaxIndexLevels)
      FFile.TableFullError();
    const std::vector<TFilledPage> children = std::move(level);
    level.clear();
    for (const TFilledPage& child : children) {
      if (page && page->MaximumKeys() < 2)
        FFile.BufferCorruptError();
      append(ptInternal, child.FirstKey.data(), child.Number, child.Count);
    }
    page = TPageRef();
  }
  TPageRef root = GetPage(level.front().Number);
  root->SetPageType(root->IsLeaf() ? ptRootExternal : ptRoot);
  FFile.SetRootPageNumber(FIndexPos, root->Number());
  // The last key went in at the right edge, as ascending insertions leave it.
  FRightEdge = true;
}

} // namespace qorvan
