// Insertion of many keys at once: the keys arrive sorted, so after one descent every following key
// that still belongs to the same leaf is counted along the kept path and placed without searching
// the levels above again. The tree ends as inserting the keys one at a time in that order leaves it.

#include "engine/index/page_tree.h"

#include <array>
#include <cstring>
#include <vector>

namespace qorvan {

void TIndexPageTree::InsertIndexKeys(const std::vector<TKeyEntry>& entries) {
  FPathDepth = 0;
  if (FKey.KeySize > kMaxIndexKeySize)
    FFile.BufferCorruptError();
  std::array<uint8_t, kMaxIndexKeySize> bound;
  // The pages of the current run's path by level (1 = root, up to depth), held for the whole run: the
  // keys of one leaf take no page from the file again.
  std::array<TPageRef, kMaxIndexLevels + 2> path;
  int depth = 0;
  std::array<int, kMaxIndexLevels + 2> positions{};
  size_t next = 0;
  while (next < entries.size()) {
    if (FFile.GetRootPageNumber(FIndexPos) == 0) {
      InsertIndexKey(entries[next].Key, entries[next].RecordNumber);
      ++next;
      continue;
    }
    // The descent notes the path and the first key of the subtree right of it at the lowest level
    // that has one: the keys below that bound land in the same leaf, as a descent of their own would
    // find.
    const uint8_t* first = entries[next].Key;
    bool bounded = false;
    depth = 1;
    path[1] = GetRootPage();
    while (path[depth]->IsRootOrInternal()) {
      const int level = depth;
      if (level >= kMaxIndexLevels)
        FFile.BufferCorruptError();
      TPage& page = *path[depth];
      const int keyCounter = FloorSearch(page, first, true);
      if (keyCounter < page.NumberOfKeys()) {
        std::memcpy(bound.data(), page.GetKey(keyCounter + 1), FKey.KeySize);
        bounded = true;
      }
      positions[level] = keyCounter;
      path[++depth] = GetChildPage(page, keyCounter);
    }
    const int leafLevel = depth;
    TPage& leaf = *path[depth];
    do {
      const TKeyEntry& entry = entries[next];
      ClearLevels();
      for (int level = 1; level < leafLevel; ++level) {
        FIndexKeyCounters[level] = positions[level];
        path[level]->IncLowerKeyCount(positions[level]);
        FParentPages[level + 1] = path[level]->Number();
        LevelDown();
      }
      const int before = leaf.NumberOfKeys();
      // Past the leaf's last key (keys ascend, so mostly) the place needs no search.
      FIndexKeyCounters[FCurIndexLevel] =
          Compare(entry.Key, leaf.GetKey(before)) > 0 ? before : FloorSearch(leaf, entry.Key, true);
      PageInsert(leaf, entry.Key, entry.RecordNumber, 0);
      ++next;
      // A split moved entries and changed the levels above: the next key descends again.
      if (leaf.NumberOfKeys() != before + 1)
        break;
    } while (next < entries.size() && (!bounded || Compare(entries[next].Key, bound.data()) < 0));
    // Given back leaf first, as a descent gives its pages back.
    while (depth > 0)
      path[depth--].Release();
  }
}

} // namespace qorvan
