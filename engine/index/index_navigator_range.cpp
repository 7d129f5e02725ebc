// The key range of a cursor and the helpers that read runs of leaf entries.

#include "engine/index/index_navigator.h"

#include "engine/index/page_tree.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace {

// Puts `key` at the front of a range key buffer whose first `bytesSet` bytes may be other than zero,
// leaving every byte past the key zero as a whole-buffer clear would.
void PlaceRangeKey(std::array<uint8_t, kMaxIndexKeySize>& buffer, uint16_t& bytesSet, const uint8_t* key,
                   uint16_t keySize) {
  if (bytesSet > keySize)
    std::memset(buffer.data() + keySize, 0, bytesSet - keySize);
  std::memcpy(buffer.data(), key, keySize);
  bytesSet = keySize;
}

} // namespace

void TIndexNavigator::SetBeginKey(const uint8_t* key) {
  PlaceRangeKey(FBeginBuffer, FBeginBytesSet, key, FKey.KeySize);
}

void TIndexNavigator::SetEndKey(const uint8_t* key) {
  PlaceRangeKey(FEndBuffer, FEndBytesSet, key, FKey.KeySize);
}

void TIndexNavigator::ZeroRangeKeys() {
  // A cursor without a range clears it on every refresh (an emptied result at each run): only the
  // bytes a key was set in are written.
  std::memset(FBeginBuffer.data(), 0, FBeginBytesSet);
  std::memset(FEndBuffer.data(), 0, FEndBytesSet);
  FBeginBytesSet = 0;
  FEndBytesSet = 0;
}

void TIndexNavigator::ClearRange(int32_t totalRecordCount) {
  ZeroRangeKeys();
  FBeginSequenceNumber = 1;
  FEndSequenceNumber = totalRecordCount;
  FRangeInEffect = false;
}

void TIndexNavigator::CalcRangeSequenceNumbers(int32_t totalRecordCount) {
  if (!FRangeInEffect || FFilterBitmap || FIndexPos == kPhysicalOrderPos || FIndexPos == kNoIndexPos) {
    FBeginSequenceNumber = 1;
    FEndSequenceNumber = totalRecordCount;
    return;
  }
  FBeginSequenceNumber = 0;
  FEndSequenceNumber = 0;
  if (Compare(FBeginBuffer.data(), FEndBuffer.data()) > 0)
    return;
  TLeafSpot spot, endSpot;
  if (!DescendToBounds(FBeginBuffer.data(), FEndBuffer.data(), spot, endSpot))
    return;
  // A lower bound beyond the last entry of the last leaf: nothing is at or above the begin key.
  const int32_t begin = spot.BeyondLast ? 0 : spot.Seq;
  // The end key before the last key of the begin key's leaf: the leaf answers for it.
  const int32_t end = spot.EndInLeaf  ? spot.Seq - spot.Pos + (spot.EndFound ? spot.EndPos : spot.EndPos - 1)
                      : endSpot.Found ? endSpot.Seq
                                      : endSpot.Seq - 1;
  if (begin > 0 && end > 0) {
    FBeginSequenceNumber = begin;
    FEndSequenceNumber = end;
  }
}

int32_t TIndexNavigator::CountAdjacentRecords(const TPage& page, int32_t maxCount, int keyCounter,
                                              bool forward) {
  const int count = page.NumberOfKeys();
  if (maxCount <= 0 || keyCounter < 1 || keyCounter > count)
    return 0;
  int32_t run = 1;
  int32_t previous = page.GetRecordNumber(keyCounter);
  const int step = forward ? 1 : -1;
  for (int k = keyCounter + step; run < maxCount && k >= 1 && k <= count; k += step) {
    const int32_t record = page.GetRecordNumber(k);
    if (static_cast<int64_t>(record) != static_cast<int64_t>(previous) + step)
      break;
    previous = record;
    ++run;
  }
  return run;
}

void TIndexNavigator::MarkKeyRange(const TPage& page, TDataBitmap& bitmap, int keyCounter,
                                   const uint8_t* endKey) {
  FWork.Stamp = 0;
  TPage& leaf = FWork.Page;
  leaf.Copy(page);
  int depth = 0;
  for (;;) {
    const int count = leaf.NumberOfKeys();
    if (keyCounter < 1 || keyCounter > count || Compare(leaf.GetKey(keyCounter), endKey) > 0)
      return;
    bool found = false;
    int last = LowerBound(leaf, endKey, found);
    if (!found)
      --last;
    for (int k = keyCounter; k <= last; ++k) {
      const int32_t record = leaf.GetRecordNumber(k);
      if (record >= 1 && record <= bitmap.GetBitCount())
        bitmap.SetBit(record);
    }
    if (last < count || leaf.RightNumber() == 0)
      return;
    // A chain of right links longer than the file has pages is a loop.
    if (++depth > FFile->GetNextEndingPage())
      FFile->BufferCorruptError();
    CopyPage(leaf.RightNumber(), leaf);
    if (!leaf.IsLeaf())
      FFile->BufferCorruptError();
    keyCounter = 1;
  }
}

} // namespace qorvan
