// Deletion of many keys at once: the keys arrive sorted, so the keys of one leaf are removed under a
// single descent instead of one descent each.

#include "engine/index/page_tree.h"

#include <cstdint>
#include <vector>

namespace qorvan {

void TIndexPageTree::DeleteIndexKeys(const std::vector<const uint8_t*>& keys) {
  std::vector<int> positions;
  size_t next = 0;
  while (next < keys.size()) {
    TPageRef leaf = DescendForDelete(keys[next]);
    const int leafLevel = FCurIndexLevel;
    if (leaf->NumberOfKeys() == 0)
      FFile.BufferCorruptError();
    // Every key up to the leaf's last one belongs to this leaf and must be in it.
    const uint8_t* last = leaf->GetKey(leaf->NumberOfKeys());
    positions.clear();
    do {
      const int keyCounter = FloorSearch(*leaf, keys[next], false);
      // A key missing, or given twice (it would find its own entry gone), is a damaged index.
      if (Compare(leaf->GetKey(keyCounter), keys[next]) != 0 ||
          (!positions.empty() && keyCounter <= positions.back()))
        FFile.BufferCorruptError();
      positions.push_back(keyCounter);
      ++next;
    } while (next < keys.size() && Compare(keys[next], last) <= 0);
    const int32_t removed = static_cast<int32_t>(positions.size());
    if (!FKey.NoKeyStatistics) {
      for (int level = 1; level < leafLevel; ++level) {
        TPageRef parent = GetPage(FParentPages[level + 1]);
        const int position = FIndexKeyCounters[level];
        const uint32_t count = static_cast<uint32_t>(parent->GetLowerKeyCount(position));
        parent->SetLowerKeyCount(position, static_cast<int32_t>(count - static_cast<uint32_t>(removed)));
      }
    }
    // From the last entry down: the entries before each one keep their positions, and only the
    // final removal can touch the first entry or empty the leaf, which restructures the levels above.
    for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
      FCurIndexLevel = leafLevel;
      FIndexKeyCounters[leafLevel] = *position;
      PageDelete(*leaf);
    }
  }
}

} // namespace qorvan
