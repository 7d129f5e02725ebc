// Lookups that leave the tree alone, the checks used by table repair, and freeing a whole tree.

#include "engine/index/page_tree.h"
#include "engine/index/page_tree_walk.h"
#include "engine/runtime/engine_error.h"

#include <cstring>

namespace qorvan {

// Answers whether a key is in the index, checks a whole tree and frees one. Both lookups descend
// from the root by floor search and settle the match on all KeySize bytes, leaving the path kept
// by FindInsertPath alone. They let engine errors through, where the whole-tree check turns them
// into false.
bool TIndexPageTree::IndexKeyExists(const uint8_t* key) {
  if (FFile.GetRootPageNumber(FIndexPos) == 0)
    return false;
  TPageRef page = GetRootPage();
  for (int level = 1; page->IsRootOrInternal(); ++level) {
    if (level > kMaxIndexLevels)
      FFile.BufferCorruptError();
    page = GetChildPage(*page, FloorSearch(*page, key, false));
  }
  const int keyCounter = FloorSearch(*page, key, false);
  return std::memcmp(page->GetKey(keyCounter), key, FKey.KeySize) == 0;
}

bool TIndexPageTree::IndexKeyExistsForRecord(const uint8_t* key, int32_t recordNumber) {
  if (FFile.GetRootPageNumber(FIndexPos) == 0)
    return false;
  TPageRef page = GetRootPage();
  for (int level = 1; page->IsRootOrInternal(); ++level) {
    // Damaged child numbers can form a loop; the level limit ends the descent.
    if (level > kMaxIndexLevels)
      FFile.BufferCorruptError();
    const int keyCounter = FloorSearch(*page, key, false);
    TPageRef child = GetChildPage(*page, keyCounter);
    // A parent entry must repeat its child's first key byte for byte, so a stale one answers false
    // even if the leaf holds the key.
    if (std::memcmp(child->GetKey(1), page->GetKey(keyCounter), FKey.KeySize) != 0)
      return false;
    page = std::move(child);
  }
  const int keyCounter = FloorSearch(*page, key, false);
  return std::memcmp(page->GetKey(keyCounter), key, FKey.KeySize) == 0 &&
         page->GetRecordNumber(keyCounter) == recordNumber;
}

// Engine errors raised by the file while pages are read make the answer false; verification is used
// on tables that may well be damaged.
bool TIndexPageTree::VerifyIndexPages(int32_t pageNumber, const uint8_t* firstKey, int32_t expectedCount,
                                      int32_t recordsUsed) {
  try {
    TCheckedWalk walk(*this, pageNumber, firstKey, expectedCount, recordsUsed);
    while (walk.Next()) {
    }
    return walk.Sound();
  } catch (const EQORVANEngineError&) {
    return false;
  }
}

void TIndexPageTree::FreeIndexPages(int32_t pageNumber) {
  // The kept insert path may name pages freed here; depth 0 makes the next insertion search
  // afresh.
  FPathDepth = 0;
  std::set<int32_t> seen;
  FreeSubtree(pageNumber, 1, seen);
}

void TIndexPageTree::FreeSubtree(int32_t pageNumber, int depth, std::set<int32_t>& seen) {
  // A page reached twice, through a loop or two parents, raises an error before a second free.
  if (depth > kMaxIndexLevels || !seen.insert(pageNumber).second)
    FFile.BufferCorruptError();
  TPageRef page = GetPage(pageNumber);
  if (page->IsRootOrInternal())
    for (int k = 1; k <= page->NumberOfKeys(); ++k)
      FreeSubtree(page->GetRecordNumber(k), depth + 1, seen);
  // Freed last, as the child numbers are read from it.
  FreePage(*page);
}

} // namespace qorvan
