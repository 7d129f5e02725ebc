// Counting and marking the keys of an interval of an index, for the filter optimiser.

#include "engine/index/index_navigator.h"

namespace qorvan {

int32_t TIndexNavigator::CountKeys(const uint8_t* begin, bool beginExclusive, const uint8_t* end,
                                   bool endExclusive) {
  if (FKeys == nullptr || Compare(begin, end) > 0)
    return 0;
  TLeafSpot spot;
  if (!DescendToSpot(begin, nullptr, spot))
    return 0;
  // A lower bound beyond the last entry of the last leaf: nothing is at or above the begin key.
  if (spot.BeyondLast)
    return 0;
  const int64_t first = static_cast<int64_t>(spot.Seq) + (spot.Found && beginExclusive ? 1 : 0);
  if (!DescendToSpot(end, nullptr, spot))
    return 0;
  const int64_t last = static_cast<int64_t>(spot.Seq) - (spot.Found && !endExclusive ? 0 : 1);
  return last >= first ? static_cast<int32_t>(last - first + 1) : 0;
}

void TIndexNavigator::MarkKeys(const uint8_t* begin, bool beginExclusive, const uint8_t* end,
                               bool endExclusive, TDataBitmap& bitmap) {
  if (FKeys == nullptr || Compare(begin, end) > 0)
    return;
  bool found = false;
  if (!DescendToKey(begin, FWork, found))
    return;
  TPage& leaf = FWork.Page;
  int pos = FWork.Pos + (found && beginExclusive ? 1 : 0);
  int hops = 0;
  for (;;) {
    const int count = leaf.NumberOfKeys();
    for (; pos <= count; ++pos) {
      const int outcome = Compare(leaf.GetKey(pos), end);
      if (outcome > 0 || (outcome == 0 && endExclusive))
        return;
      const int32_t record = leaf.GetRecordNumber(pos);
      if (record >= 1 && record <= bitmap.GetBitCount())
        bitmap.SetBit(record);
    }
    if (leaf.RightNumber() == 0)
      return;
    // A chain of right links longer than the file has pages is a loop.
    if (++hops > FFile->GetNextEndingPage())
      FFile->BufferCorruptError();
    CopyPage(leaf.RightNumber(), leaf);
    if (!leaf.IsLeaf())
      FFile->BufferCorruptError();
    pos = 1;
  }
}

} // namespace qorvan
