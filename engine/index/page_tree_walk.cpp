// The checked walk over a subtree's leaf entries (page_tree_walk.h).

#include "engine/index/page_tree_walk.h"

#include <cstring>

namespace qorvan {

TIndexPageTree::TCheckedWalk::TCheckedWalk(TIndexPageTree& tree, int32_t pageNumber, const uint8_t* firstKey,
                                           int32_t expectedCount, int32_t recordsUsed)
    : FTree(tree), FRecordsUsed(recordsUsed) {
  FPath.reserve(kMaxIndexLevels + 1);
  if (!Enter(pageNumber, firstKey, expectedCount, nullptr))
    Fail();
}

// Besides the checks of VerifyIndexPages' contract, a page met twice (a loop or a shared child), a page
// deeper than the tree may be, leaves at different depths and keys out of order fail.
bool TIndexPageTree::TCheckedWalk::Enter(int32_t pageNumber, const uint8_t* firstKey, int32_t expectedCount,
                                         const uint8_t* bound) {
  const int depth = static_cast<int>(FPath.size()) + 1;
  if (depth > kMaxIndexLevels || pageNumber < 1 || pageNumber >= FTree.FFile.GetNextEndingPage() ||
      !FSeen.insert(pageNumber).second)
    return false;
  TPageRef page = FTree.GetPage(pageNumber);
  const int n = page->NumberOfKeys();
  const uint8_t type = page->PageType();
  if (n == 0 || page->KeySize() != FTree.FKey.KeySize)
    return false;
  if (depth == 1 ? (type != ptRoot && type != ptRootExternal) : (type != ptInternal && type != ptExternal))
    return false;
  if (firstKey && std::memcmp(page->GetKey(1), firstKey, FTree.FKey.KeySize) != 0)
    return false;
  for (int k = 2; k <= n; ++k)
    if (FTree.Compare(page->GetKey(k - 1), page->GetKey(k)) >= 0)
      return false;
  TFrame frame{std::move(page), 0, expectedCount, bound, 0};
  if (frame.Page->IsLeaf()) {
    if (FLeafDepth == 0)
      FLeafDepth = depth;
    if (FLeafDepth != depth)
      return false;
    for (int k = 1; k <= n; ++k) {
      const int32_t record = frame.Page->GetRecordNumber(k);
      if (record < 1 || record > FRecordsUsed)
        return false;
    }
    if (!FTree.FKey.NoKeyStatistics && frame.Page->TotalLowerKeyCount() != expectedCount)
      return false;
    // The page's keys ascend, so the entries below the bound are the first ones.
    frame.Reachable = n;
    while (bound && frame.Reachable > 0 && FTree.Compare(frame.Page->GetKey(frame.Reachable), bound) >= 0)
      --frame.Reachable;
  }
  FPath.push_back(std::move(frame));
  return true;
}

bool TIndexPageTree::TCheckedWalk::Next() {
  while (!FPath.empty()) {
    TFrame& top = FPath.back();
    const int n = top.Page->NumberOfKeys();
    if (++top.Position > n) {
      if (!top.Page->IsLeaf() && !FTree.FKey.NoKeyStatistics &&
          top.Page->TotalLowerKeyCount() != top.ExpectedCount)
        return Fail();
      FPath.pop_back();
      continue;
    }
    if (top.Page->IsLeaf())
      return true;
    const int k = top.Position;
    const uint8_t* bound = top.Bound;
    if (k < n && (!bound || FTree.Compare(top.Page->GetKey(k + 1), bound) < 0))
      bound = top.Page->GetKey(k + 1);
    if (!Enter(top.Page->GetRecordNumber(k), top.Page->GetKey(k), top.Page->GetLowerKeyCount(k), bound))
      return Fail();
  }
  return false;
}

} // namespace qorvan
